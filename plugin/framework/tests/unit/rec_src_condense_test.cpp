// The plot's condensation over a recording source: read in short bulk column reads (what the
// plot does) it must give exactly what reading the same rows one by one gives, for any
// column width, at the file's end, and while the recording still grows.
#include "core/WTRecordFile.h"
#include "plugin/framework/WTPlugRecSrc.h"
#include "plugin/framework/WTValueList.h"
#include "plugin/plotwidgets/model/wxPlotterCondenser.h"
#include "plugin/plotwidgets/model/wxPlotterSource.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

using namespace ovk;
using ovk::test::WTScriptedController;

namespace {

// A plot source over value `index` of a recording source, read in ranges (the plot's way)
// or value by value through whole rows.
class RecPlot : public wxPlotterSource
{
public:
    RecPlot(WTPlugRecSrc& src, int index, bool ranges) : m_src(src), m_index(index), m_ranges(ranges) {}
    double GetY(unsigned int i) override
    {
        std::vector<double> row(size_t(m_src.GetColumnCount()));
        return m_src.GetRecord(int(i), row.data()) ? row[size_t(m_index)] : std::nan("");
    }
    const char* GetLabel(unsigned int) override { return ""; }
    bool GetYRange(unsigned int first, unsigned int n, double* out) override
    {
        if (!m_ranges)
            return false;
        m_src.GetValues(int(first), int(n), m_index, out);
        return true;
    }
    bool IsAppendOnly() const override { return true; }

private:
    WTPlugRecSrc& m_src;
    int m_index;
    bool m_ranges;
};

class RecSrcCondenseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp ? tmp : "/tmp") + "/recsrc-condense-" + std::to_string(getpid()) + ".wtr";
        for (int c = 1; c <= 4; ++c)
            m_requests.push_back(WTScriptedController::MakeRequest("Urms", c));
        m_values.SetRequests(m_requests);
        m_writer = std::make_unique<WTRecordFile>(
            WTRecordFile::TypeValues, WTRecordFile::CreateHeader(WTScriptedController::WithTimeColumns(m_requests)));
        ASSERT_TRUE(m_writer->Create(wxString::FromUTF8(m_path)));
    }
    void TearDown() override
    {
        m_writer.reset();
        std::filesystem::remove(m_path);
    }

    // Noise with spikes and gaps (NaN), so that extremes lie anywhere.
    void Append(int rows)
    {
        std::normal_distribution<double> noise(230.0, 5.0);
        std::vector<double> row(6);
        for (int i = 0; i < rows; ++i, ++m_rows) {
            row[0] = 1.7e9;
            row[1] = 3.6e7;
            for (int c = 2; c < 6; ++c)
                row[size_t(c)] = m_rng() % 97 == 0 ? std::nan("") : noise(m_rng) * (m_rng() % 1000 == 0 ? 3 : 1);
            ASSERT_TRUE(m_writer->AppendRow(WTScriptedController::kFirstStamp + m_rows, row));
        }
        ASSERT_TRUE(m_writer->Flush());
    }

    static void ExpectSame(wxPlotterCondenser& a, RecPlot& pa, wxPlotterCondenser& b, RecPlot& pb,
                           std::uint64_t first, unsigned k, const char* what)
    {
        std::vector<wxPlotterColumn> ca(1000), cb(1000);
        const unsigned na = a.Fill(pa, first, 1000, k, ca.data());
        const unsigned nb = b.Fill(pb, first, 1000, k, cb.data());
        ASSERT_EQ(na, nb) << what;
        for (unsigned c = 0; c < na; ++c) {
            ASSERT_EQ(ca[c].empty, cb[c].empty) << what << " k " << k << " first " << first << " column " << c;
            if (!ca[c].empty) {
                ASSERT_EQ(ca[c].min, cb[c].min) << what << " k " << k << " first " << first << " column " << c;
                ASSERT_EQ(ca[c].max, cb[c].max) << what << " k " << k << " first " << first << " column " << c;
            }
        }
    }

    std::string m_path;
    std::vector<WTRequest> m_requests;
    WTValueList m_values;
    std::unique_ptr<WTRecordFile> m_writer;
    std::mt19937 m_rng{35};
    int m_rows = 0;
};

} // namespace

// 100,003 rows of 32 bytes: several read-ahead windows, a last partial window and a last
// partial block of 16.
TEST_F(RecSrcCondenseTest, BulkReadsCondenseAsRowByRowReads)
{
    Append(100003);
    WTPlugRecSrc bulk(m_values), rows(m_values);
    ASSERT_TRUE(bulk.Open(wxString::FromUTF8(m_path)));
    ASSERT_TRUE(rows.Open(wxString::FromUTF8(m_path)));
    bulk.AddRows(m_rows - bulk.GetRowCount());
    rows.AddRows(m_rows - rows.GetRowCount());
    for (int index : {0, 3}) {
        RecPlot pa(bulk, index, true), pb(rows, index, false);
        pa.count = pb.count = unsigned(m_rows);
        for (unsigned k : {1u, 16u, 101u, 4096u, 100003u / 1000 + 1}) {
            for (std::uint64_t first : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t(m_rows - 1000)}) {
                wxPlotterCondenser a, b;
                ExpectSame(a, pa, b, pb, first, k, "fresh");
            }
        }
    }
}

// The writer keeps appending while the plot reads: rows flushed after a read (into the
// window already read, and beyond it) condense as the rows read one by one.
TEST_F(RecSrcCondenseTest, GrowingRecordingCondensesAsRowByRowReads)
{
    Append(5000);
    WTPlugRecSrc bulk(m_values);
    ASSERT_TRUE(bulk.Open(wxString::FromUTF8(m_path)));
    bulk.AddRows(m_rows - bulk.GetRowCount());
    RecPlot pa(bulk, 1, true);
    wxPlotterCondenser a;
    for (int step : {1, 7, 16, 300, 40000, 3}) {
        Append(step);
        bulk.AddRows(step);
        pa.count = unsigned(m_rows);
        WTPlugRecSrc rows(m_values);
        ASSERT_TRUE(rows.Open(wxString::FromUTF8(m_path)));
        rows.AddRows(m_rows - rows.GetRowCount());
        RecPlot pb(rows, 1, false);
        pb.count = unsigned(m_rows);
        wxPlotterCondenser b;
        const unsigned k = unsigned(m_rows / 1000 + 1);
        ExpectSame(a, pa, b, pb, 0, k, "after an append");
        wxPlotterCondenser fresh, b2;
        ExpectSame(fresh, pa, b2, pb, std::uint64_t(m_rows) - std::min(m_rows, 2000), 2, "the end, narrow");
    }
    // Rows counted before they are on disk read as missing on both paths.
    bulk.AddRows(10);
    std::vector<double> out(20, 0.0);
    bulk.GetValues(m_rows - 10, 20, 1, out.data());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[size_t(i)], bulk.GetValue(m_rows - 10 + i, 1)) << i;
    for (int i = 10; i < 20; ++i)
        EXPECT_TRUE(std::isnan(out[size_t(i)])) << i;
}
