// The live source keeps every cycle flat: records of different value counts, reads beyond a
// record, and the memory a long run takes.
#include "plugin/framework/WTPlugFifoSrc.h"
#include "plugin/framework/WTValueList.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ovk;
using ovk::test::WTScriptedController;

TEST(PlugFifoSrc, RecordsKeepTheirOwnValueCount)
{
    WTValueList values;
    values.SetRequests({WTScriptedController::MakeRequest("U", 1, 0, 2)});
    WTPlugFifoSrc src(values);
    // Enough records to cross several chunks, with the value count changing between them.
    const int n = int(WTPlugFifoSrc::kChunkBytes / 16) + 50;
    for (int i = 0; i < n; ++i) {
        const int count = i < n / 2 ? 2 : 3;
        const double v[3] = {i + 0.25, i + 0.5, i + 0.75};
        ASSERT_EQ(src.Append(1000 + i, v, count), i);
    }
    ASSERT_EQ(src.GetCount(), n);
    for (int i : {0, n / 2 - 1, n / 2, n - 1, 4097, 16400}) {
        const int count = i < n / 2 ? 2 : 3;
        EXPECT_EQ(src.GetValueCount(i), count) << i;
        EXPECT_EQ(src.GetStamp(i), 1000 + i);
        EXPECT_EQ(src.GetValue(i, 1), i + 0.5);
        std::vector<double> out(3, -1);
        ASSERT_TRUE(src.GetRecord(i, out.data()));
        EXPECT_EQ(out[count - 1], i + 0.25 * count);
    }
    // Beyond a record, beyond the source: NaN and empty cells, nothing else.
    EXPECT_TRUE(std::isnan(src.GetValue(0, 2)));
    EXPECT_TRUE(std::isnan(src.GetValue(n, 0)));
    EXPECT_TRUE(std::isnan(src.GetValue(-1, 0)));
    EXPECT_EQ(src.GetValueCount(n), 0);
    EXPECT_TRUE(src.GetValueText(0, 2).empty() || src.GetValueText(0, 2) == "----");
    EXPECT_TRUE(src.GetValueText(0, 7).empty());

    std::vector<double> range(5);
    EXPECT_EQ(src.GetRecords(n / 2 - 1, n / 2, range.data()), 5);
    EXPECT_EQ(range[2], n / 2 + 0.25);

    src.Clear();
    EXPECT_EQ(src.GetCount(), 0);
    EXPECT_EQ(src.GetStamp(0), 0);
}

TEST(PlugFifoSrc, MemoryStaysNearTheRawSizeOfTheValues)
{
    WTValueList values;
    WTPlugFifoSrc src(values);
    const int records = 200000;
    const int count = 20;
    std::vector<double> v(count, 1.5);
    for (int i = 0; i < records; ++i)
        src.Append(i, v.data(), count);
    const double raw = double(records) * (8 + 8 * count);
    const double held = double(src.GetStorageBytes());
    EXPECT_GE(held, raw);
    EXPECT_LT(held, raw * 1.01) << "held " << held << " for " << raw << " bytes of values";
}
