// The recording source on a real recording file: the column map, reads beyond the recording,
// the row count that only grows, and the live store that takes its rows over.
#include "core/WTRecordFile.h"
#include "plugin/framework/WTPlugFifoSrc.h"
#include "plugin/framework/WTPlugRecSrc.h"
#include "plugin/framework/WTValueList.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace ovk;
using ovk::test::WTScriptedController;

namespace {

class PlugRecSrcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp ? tmp : "/tmp") + "/recsrc-" + std::to_string(getpid()) + ".wtr";
        // Columns: 0 date, 1 time, 2 Urms1, 3..12 HU1 (0:9), 13 P1.
        ASSERT_TRUE(WTScriptedController::WriteRecording(
            m_path,
            {WTScriptedController::MakeRequest("Urms", 1), WTScriptedController::MakeRequest("HU", 1, 0, 9),
             WTScriptedController::MakeRequest("P", 1)},
            40));
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    static double Value(int row, int column) { return double(float(WTScriptedController::RecordedValue(row, column))); }

    std::string m_path;
};

} // namespace

TEST_F(PlugRecSrcTest, ValuesMapOntoTheirRecordingColumns)
{
    WTValueList values;
    values.SetRequests({WTScriptedController::MakeRequest("P", 1),
                        WTScriptedController::MakeRequest("HU", 1, 2, 4),
                        WTScriptedController::MakeRequest("Irms", 1),  // not recorded
                        WTScriptedController::MakeRequest("HU", 1, 8, 12)}); // reaches past HU
    WTPlugRecSrc src(values);
    ASSERT_TRUE(src.Open(m_path));
    EXPECT_EQ(src.GetCount(), 40);
    const int expected[] = {13, 5, 6, 7, 0, 11, 12, 13, -1, -1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(src.GetColumnOf(i), expected[i]) << i;
    EXPECT_EQ(src.GetValue(7, 0), Value(7, 13));
    EXPECT_EQ(src.GetValue(7, 1), Value(7, 5));
    EXPECT_EQ(src.GetValue(39, 3), Value(39, 7));
    // Beyond the recording's columns, rows or the value list: NaN, never a foreign byte.
    EXPECT_TRUE(std::isnan(src.GetValue(7, 8)));
    EXPECT_TRUE(std::isnan(src.GetValue(7, 10)));
    EXPECT_TRUE(std::isnan(src.GetValue(40, 0)));
    EXPECT_TRUE(std::isnan(src.GetValue(-1, 0)));

    std::vector<double> row(10);
    ASSERT_TRUE(src.GetRecord(3, row.data()));
    EXPECT_EQ(row[2], Value(3, 6));
    EXPECT_TRUE(std::isnan(row[9]));
    EXPECT_FALSE(src.GetRecord(40, row.data()));
    EXPECT_EQ(src.GetStamp(2), WTScriptedController::kFirstStamp + 200);
    EXPECT_EQ(src.GetValueCount(5), 10);
    EXPECT_EQ(src.GetValueText(7, 1), values.Format(1, Value(7, 5)));
}

TEST_F(PlugRecSrcTest, NoRowsWithoutValuesAndTheCountNeverGoesBack)
{
    WTValueList values;
    WTPlugRecSrc src(values);
    ASSERT_TRUE(src.Open(m_path));
    EXPECT_EQ(src.GetCount(), 0);
    values.SetRequests({WTScriptedController::MakeRequest("Urms", 1)});
    src.MapColumns();
    EXPECT_EQ(src.GetCount(), 40);
    src.AddRows(5);
    src.AddRows(-30);
    src.AddRows(0);
    EXPECT_EQ(src.GetCount(), 45);
    // Rows the counter announces before they reach the disk read as NaN.
    EXPECT_TRUE(std::isnan(src.GetValue(44, 0)));

    WTPlugRecSrc missing(values);
    EXPECT_FALSE(missing.Open(m_path + ".none"));
    EXPECT_EQ(missing.GetCount(), 0);
    EXPECT_TRUE(std::isnan(missing.GetValue(0, 0)));
}

// Back to the live values after a recording, the live store starts with every row the window
// showed from the recording, as it showed them, and the live cycles follow them.
TEST_F(PlugRecSrcTest, TheLiveStoreTakesOverTheRowsShownAndGoesOnAfterThem)
{
    WTValueList values;
    values.SetRequests({WTScriptedController::MakeRequest("P", 1), WTScriptedController::MakeRequest("HU", 1, 2, 4)});
    WTPlugRecSrc src(values);
    ASSERT_TRUE(src.Open(m_path));
    src.AddRows(3); // announced, not yet on disk: not shown, not taken
    WTPlugFifoSrc live(values);
    EXPECT_EQ(live.AppendAll(src), 40);
    ASSERT_EQ(live.GetCount(), 40);
    for (int r = 0; r < 40; ++r) {
        ASSERT_EQ(live.GetStamp(r), src.GetStamp(r)) << r;
        ASSERT_EQ(live.GetValueCount(r), 4) << r;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(live.GetValue(r, i), src.GetValue(r, i)) << r << " " << i;
    }
    const double cycle[] = {1, 2, 3, 4};
    EXPECT_EQ(live.Append(WTScriptedController::kFirstStamp + 100000, cycle, 4), 40);
    EXPECT_EQ(live.GetValue(40, 3), 4.0);

    WTValueList none;
    WTPlugRecSrc empty(none);
    ASSERT_TRUE(empty.Open(m_path));
    WTPlugFifoSrc nothing(none);
    EXPECT_EQ(nothing.AppendAll(empty), 0) << "a window without values showed no rows";
}
