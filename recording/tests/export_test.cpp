// The export engine end to end: recordings of each kind made by the project's writer, run
// through the engine with settings as the export dialog builds them, the files read back
// byte for byte.
#include "recording/export/WTExportBase.h"
#include "recording/export/WTExportContOn.h"
#include "recording/export/WTExportProgress.h"
#include "recording/export/WTExportWave.h"

#include "RecordFixtures.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using namespace ovk;
using wttest::ReadFile;
using Attrs = std::vector<std::pair<const char*, const char*>>;

class FakeProgress : public WTExportProgress
{
public:
    explicit FakeProgress(int cancelAtCall = -1) : m_cancelAt(cancelAtCall) {}
    bool Update(int percent, const wxString&) override
    {
        percents.push_back(percent);
        return static_cast<int>(percents.size()) != m_cancelAt;
    }
    std::vector<int> percents;

private:
    int m_cancelAt;
};

const std::string kHeader = "Device: ;KMX;KMX8;SN: 12345;FW: 1.20\n"
                            "Date: ;2026/12/15;Time: ;10:00:00\n"
                            "Comment: test run\n";

std::string ValueRow(int i, bool withTime = true)
{
    // U = 230.456789 + i, I0 = 1.5 + i, I1 = -0.5 + i in six significant digits.
    static const char* u[] = {"230.457", "231.457", "232.457", "233.457", "234.457",
                              "235.457", "236.457", "237.457", "238.457", "239.457"};
    static const char* i0[] = {"1.50000", "2.50000", "3.50000", "4.50000", "5.50000",
                               "6.50000", "7.50000", "8.50000", "9.50000", "10.5000"};
    static const char* i1[] = {"-500.000E-3", "500.000E-3", "1.50000", "2.50000", "3.50000",
                               "4.50000", "5.50000", "6.50000", "7.50000", "8.50000"};
    std::string s = withTime ? std::to_string(100 * i) + ";" : std::string();
    return s + u[i] + ";" + i0[i] + ";" + i1[i] + "\n";
}

const std::string kValueColumns = "TIMESTAMP (ms);U1 (V);I (:0) (A);I (:1) (A)\n";

class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wttest::UseUtc();
        dir = wttest::MakeTempDir();
    }

    std::unique_ptr<WTExportBase> Engine(const std::string& recording, int type)
    {
        std::unique_ptr<WTExportBase> e(WTExportBase::Create(type));
        EXPECT_TRUE(e->Open(recording));
        return e;
    }

    // Settings as the export dialog makes them: the engine's own element, then the choices.
    std::unique_ptr<TiXmlElement> Settings(const WTExportBase& engine, const std::string& file,
                                           const Attrs& extra)
    {
        auto e = std::make_unique<TiXmlElement>("exportsettings");
        engine.WriteXml(*e);
        e->SetAttribute("filename", file.c_str());
        for (const auto& [k, v] : extra)
            if (v)
                e->SetAttribute(k, v);
            else
                e->RemoveAttribute(k);
        return e;
    }

    int Run(WTExportBase& e, const Attrs& extra, const std::string& name = "out.csv",
            int cancelAt = -1)
    {
        auto s = Settings(e, dir + "/" + name, extra);
        FakeProgress p(cancelAt);
        const int r = e.Run(*s, p);
        percents = p.percents;
        return r;
    }

    std::string dir;
    std::vector<int> percents;
};

TEST_F(ExportTest, ValuesRecordingByteExact)
{
    auto e = Engine(wttest::MakeValuesRecording(dir + "/v.wtr", 10), 0);
    e->SetSelectedColumns({-1, 2, 3, 4});
    ASSERT_EQ(Run(*e, {}), WTExportBase::kOk) << e->GetError();
    std::string want = kHeader + kValueColumns;
    for (int i = 0; i < 10; ++i)
        want += ValueRow(i);
    EXPECT_EQ(ReadFile(dir + "/out.csv"), want);
    EXPECT_EQ(e->GetRowsWritten(), 10u);
    EXPECT_EQ(e->GetResultMessage(WTExportBase::kOk), "Export complete");
    EXPECT_EQ(percents, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(wttest::ListDir(dir), (std::vector<std::string>{"out.csv", "v.wtr"}));
}

TEST_F(ExportTest, SeparatorsOrderAndRepeatedColumns)
{
    auto e = Engine(wttest::MakeValuesRecording(dir + "/v.wtr", 2), 0);
    e->SetSelectedColumns({4, -1, 2, 2, 0, 1});
    ASSERT_EQ(Run(*e, {{"decimalseparator", ","}, {"csvseparator", "\t"}, {"writeheader", "0"},
                       {"writecolumheaders", "0"}}), 0);
    EXPECT_EQ(ReadFile(dir + "/out.csv"),
              "-500,000E-3\t0\t230,457\t230,457\t2026/12/15\t10:00:00.000\n"
              "500,000E-3\t100\t231,457\t231,457\t2026/12/15\t10:00:00.100\n");
}

TEST_F(ExportTest, RangesAndEveryNthRow)
{
    const std::string rec = wttest::MakeValuesRecording(dir + "/v.wtr", 10);
    struct Case { const char* start; const char* end; const char* nth; std::vector<int> rows; };
    const Case cases[] = {
        {"0", "9", "3", {0, 3, 6, 9}},
        {"0", "9", "4", {0, 4, 8}},
        {"5", "9", "1", {5, 6, 7, 8, 9}},          // stamps count from row 0, not row 5
        {"7", "3", "1", {}},                       // start beyond end: header only
        {"-1", "9", "1", {}},
        {"8", "4000000000", "1", {8, 9}},          // an end beyond the recording stops at it
        {"2", "9", "0", {2, 3, 4, 5, 6, 7, 8, 9}}, // a step of 0 would never advance
        {"9", "9", "4294967295", {9}},
    };
    for (const Case& c : cases)
    {
        auto e = Engine(rec, 0);
        e->SetSelectedColumns({-1, 2, 3, 4});
        ASSERT_EQ(Run(*e, {{"startidx", c.start}, {"endidx", c.end}, {"nthvalue", c.nth}}), 0)
            << c.start << ".." << c.end;
        std::string want = kHeader + kValueColumns;
        for (int r : c.rows)
            want += ValueRow(r);
        EXPECT_EQ(ReadFile(dir + "/out.csv"), want) << c.start << ".." << c.end << " / " << c.nth;
    }
}

TEST_F(ExportTest, SetRangeAndSetTimeRange)
{
    auto e = Engine(wttest::MakeValuesRecording(dir + "/v.wtr", 10), 0);
    auto& c = static_cast<WTExportContOn&>(*e);
    EXPECT_EQ(c.GetStartIndex(), 0u);
    EXPECT_EQ(c.GetEndIndex(), 9u);
    EXPECT_EQ(c.SetRange(5, 3), 0u);
    EXPECT_EQ(c.SetRange(3, 10), 0u);
    EXPECT_EQ(c.GetEndIndex(), 9u);
    EXPECT_EQ(c.SetRange(3, 5), 3u);
    const wxDateTime row2(static_cast<wxLongLong>(wttest::kStartSeconds * 1000 + 200));
    const wxDateTime between7and8(static_cast<wxLongLong>(wttest::kStartSeconds * 1000 + 750));
    EXPECT_EQ(c.SetTimeRange(row2, between7and8), 7u);
    EXPECT_EQ(c.GetStartIndex(), 2u);
    EXPECT_EQ(c.GetEndIndex(), 8u);
    EXPECT_EQ(c.SetTimeRange(between7and8, row2), 1u);    // "to" before "from"
    EXPECT_EQ(c.GetStartIndex(), 8u);
    EXPECT_EQ(c.GetEndIndex(), 8u);
    const wxDateTime late(static_cast<wxLongLong>(wttest::kStartSeconds * 1000 + 99999));
    EXPECT_EQ(c.SetTimeRange(late, late), 1u);            // the last row is taken
    EXPECT_EQ(c.GetStartIndex(), 9u);
}

// A recording whose date and time columns stop rising with its stamps (a clock step or a
// repaired file): 4000 rows, stamps 50 ms apart. The whole recording by rows exports every
// row; a range of times taken from its first to its last row ends where the times stop
// rising, and the run says how many rows it left out instead of ending as complete.
TEST_F(ExportTest, RowTimesThatDoNotRiseWithTheStamps)
{
    const char* root = std::getenv("WT_SOURCE_DIR");
    const std::string fixture = std::string(root ? root : ".") + "/recording/tests/data/export-time-columns-disagree.wtr";
    const std::string path = dir + "/disagree.wtr";
    {
        std::ifstream in(fixture, std::ios::binary);
        ASSERT_TRUE(in.good()) << fixture;
        std::ofstream(path, std::ios::binary) << in.rdbuf();
    }
    auto e = Engine(path, 0);
    auto& c = static_cast<WTExportContOn&>(*e);
    ASSERT_EQ(c.GetRecord().GetRowCount(), 4000);
    for (int row = 1; row < 4000; ++row)
        ASSERT_EQ(c.GetRecord().GetStamp(row) - c.GetRecord().GetStamp(row - 1), 50) << row;

    ASSERT_EQ(c.SetRange(c.GetFirstIndex(), c.GetLastIndex()), 4000u);
    EXPECT_EQ(Run(c, {}, "whole.csv"), WTExportBase::kOk);
    EXPECT_EQ(c.GetRowsWritten(), 4000u);
    EXPECT_EQ(c.GetResultMessage(WTExportBase::kOk), "Export complete");

    // The row times run from row 0 to row 75, start again 4 s back at row 76 and so on: the
    // range ends at row 40, the first row later than the last row's time (41 rows, the 41
    // rows the dialog's defaults gave before), and 1828 later rows lie between the two times,
    // the first of them row 80.
    const unsigned taken = c.SetTimeRange(c.GetRecord().GetRowTime(0), c.GetRecord().GetRowTime(3999));
    EXPECT_EQ(taken, 41u);
    EXPECT_EQ(c.GetEndIndex(), 40u);
    EXPECT_EQ(c.GetRowsLeftOut(), 1828u);
    EXPECT_EQ(c.GetFirstRowLeftOut(), 80u);
    const int result = Run(c, {}, "times.csv");
    EXPECT_EQ(result, WTExportBase::kRowsLeftOut);
    EXPECT_EQ(c.GetRowsWritten(), taken);
    const wxString message = c.GetResultMessage(result);
    EXPECT_TRUE(message.StartsWith("Export incomplete")) << message;
    EXPECT_TRUE(message.Contains(wxString::Format("%u later rows", c.GetRowsLeftOut()))) << message;

    // A range by rows again is complete.
    ASSERT_EQ(c.SetRange(10, 20), 11u);
    EXPECT_EQ(c.GetRowsLeftOut(), 0u);
    EXPECT_EQ(Run(c, {}, "rows.csv"), WTExportBase::kOk);
}

TEST_F(ExportTest, WaveAndSpectrumTimestamps)
{
    WTWaveformParams params;
    params.recordrate = 10000;
    std::vector<float> u(300), i(300);
    for (int k = 0; k < 300; ++k)
    {
        u[k] = 0.5f * k;
        i[k] = -0.25f * k;
    }
    auto wave = Engine(wttest::MakeWaveRecording(dir + "/w.wts", params,
                                                 {{'u', 1, 0, 299}, {'i', 1, 0, 299}}, {u, i}), 1);
    EXPECT_EQ(wave->SetRange(100, 102), 3u);
    wave->SetSelectedColumns({-1, 0, 1});
    ASSERT_EQ(Run(*wave, {{"decimalseparator", ","}}), 0) << wave->GetError();
    EXPECT_EQ(ReadFile(dir + "/out.csv"), kHeader + "TIMESTAMP (ms);u1 (V);i1 (A)\n"
                                                    "0,000000;50,0000;-25,0000\n"
                                                    "0,100000;50,5000;-25,2500\n"
                                                    "0,200000;51,0000;-25,5000\n");

    std::vector<float> f = {0, 50, 100}, a = {0.1f, 230, 2.5f};
    auto spec = Engine(wttest::MakeSpectrumRecording(dir + "/s.wth", {{'F', 'F', 0}, {'U', 'A', 1}},
                                                     {f, a}), 2);
    spec->SetSelectedColumns({-1, 0, 1});
    ASSERT_EQ(Run(*spec, {{"startidx", "1"}, {"writeheader", "0"}}), 0) << spec->GetError();
    const std::string text = ReadFile(dir + "/out.csv");
    EXPECT_EQ(text.substr(text.find('\n') + 1), "1;50.0000;230.000\n2;100.000;2.50000\n");
}

TEST_F(ExportTest, SplittingKeepsEveryRowAndTheHeaderPerFile)
{
    const std::string rec = wttest::MakeValuesRecording(dir + "/v.wtr", 10);
    const std::string head = kHeader + kValueColumns;
    struct Case { const char* rows; const char* size; std::vector<std::vector<int>> files; };
    const Case cases[] = {
        // Five lines per file, four of them header: one data row each (10 files).
        {"5", nullptr, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}},
        {"7", nullptr, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9}}},
        // A limit below the header counts the data lines: no row lost, no file per row.
        {"3", nullptr, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9}}},
        {"1", nullptr, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}},
        // Bytes: the header lines take 133 bytes, the rows 28 to 30: four rows fit 260.
        {nullptr, "260", {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}},
        // A size below the header: the data rows are measured alone (2 x 30 <= 70).
        {nullptr, "70", {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}},
        // Smaller than one row: each row still goes out, one per file.
        {nullptr, "5", {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}},
    };
    for (const Case& c : cases)
    {
        const std::string sub = wttest::MakeTempDir();
        auto e = Engine(rec, 0);
        e->SetSelectedColumns({-1, 2, 3, 4});
        auto s = Settings(*e, sub + "/part.csv", {{"maxnumrows", c.rows}, {"maxfilesize", c.size}});
        FakeProgress p;
        ASSERT_EQ(e->Run(*s, p), 0) << e->GetError();
        std::vector<std::string> names;
        for (std::size_t f = 0; f < c.files.size(); ++f)
        {
            char name[32];
            std::snprintf(name, sizeof name, "part_%05zu.csv", f + 1);
            names.push_back(name);
            std::string want = head;
            for (int r : c.files[f])
                want += ValueRow(r);
            EXPECT_EQ(ReadFile(sub + "/" + name), want) << (c.rows ? c.rows : c.size) << " " << name;
        }
        EXPECT_EQ(wttest::ListDir(sub), names) << (c.rows ? c.rows : c.size);
        EXPECT_EQ(e->GetRowsWritten(), 10u);
    }
}

TEST_F(ExportTest, SettingsThatAreRefused)
{
    const std::string rec = wttest::MakeValuesRecording(dir + "/v.wtr", 3);
    struct Case { Attrs attrs; std::string file; bool removeColumns; int want; };
    const std::vector<Case> cases = {
        {{{"exporttype", nullptr}}, "a.csv", false, WTExportBase::kBadSettings},
        {{}, "a.xml", false, WTExportBase::kBadSettings},
        {{}, "a.dat", false, WTExportBase::kBadSettings},
        {{}, "noextension", false, WTExportBase::kBadSettings},
        {{{"exporttype", "2"}}, "a.csv", false, WTExportBase::kBadSettings},
        {{}, "a.csv", true, WTExportBase::kBadSettings},
        {{{"maxfilesize", "99999999999999999999"}}, "a.csv", false, WTExportBase::kBadSettings},
        {{}, "no/such/dir/a.csv", false, WTExportBase::kOpenFailed},
        {{}, "A.CSV", false, WTExportBase::kOk},
        {{{"exporttype", "1"}}, "a.dat", false, WTExportBase::kOk},
    };
    for (const Case& c : cases)
    {
        const std::string sub = wttest::MakeTempDir();
        auto e = Engine(rec, 0);
        e->SetSelectedColumns({-1, 2});
        auto s = Settings(*e, sub + "/" + c.file, c.attrs);
        if (c.removeColumns)
            s->RemoveChild(s->FirstChildElement("selectedcolumns"));
        FakeProgress p;
        const int r = e->Run(*s, p);
        EXPECT_EQ(r, c.want) << c.file;
        if (r < 0)
        {
            EXPECT_TRUE(wttest::ListDir(sub).empty()) << c.file;
            EXPECT_FALSE(e->GetError().empty());
            EXPECT_TRUE(e->GetResultMessage(r).StartsWith("Export failed")) << c.file;
        }
    }
    // A column the recording does not have.
    auto e = Engine(rec, 0);
    e->SetSelectedColumns({-1, 5});
    EXPECT_EQ(Run(*e, {}), WTExportBase::kBadSettings);
}

TEST_F(ExportTest, OddButValidSettings)
{
    const std::string rec = wttest::MakeValuesRecording(dir + "/v.wtr", 3);
    auto e = Engine(rec, 0);
    e->SetSelectedColumns({});
    ASSERT_EQ(Run(*e, {{"writeheader", "true"}}), 0);   // unreadable: the header is written
    EXPECT_EQ(ReadFile(dir + "/out.csv"), kHeader);      // no columns: empty rows are skipped
    auto s = std::make_unique<TiXmlElement>("exportsettings");
    e->WriteXml(*s);
    EXPECT_STREQ(s->Attribute("exporttype"), "1");
    EXPECT_STREQ(s->Attribute("writeheader"), "1");
    EXPECT_STREQ(s->Attribute("maxnumrows"), "4294967295");
}

TEST_F(ExportTest, EmptyRecordingIsRefusedBeforeAnyFile)
{
    for (int type : {0, 1})
    {
        WTWaveformParams params;
        params.recordrate = 1000;
        const std::string sub = wttest::MakeTempDir();
        const std::string rec = type == 0 ? wttest::MakeValuesRecording(sub + "/e.wtr", 0)
                                          : wttest::MakeWaveRecording(sub + "/e.wts", params, {{'u', 1, 0, 0}}, {});
        auto e = Engine(rec, type);
        e->SetSelectedColumns({-1, 0});
        auto s = Settings(*e, sub + "/out.csv", {});
        FakeProgress p;
        const int r = e->Run(*s, p);
        EXPECT_EQ(r, WTExportBase::kNoRows);
        EXPECT_TRUE(e->GetResultMessage(r).StartsWith("Export failed"));
        EXPECT_TRUE(e->GetResultMessage(r).Contains("nothing to export"));
        EXPECT_EQ(wttest::ListDir(sub), std::vector<std::string>{type == 0 ? "e.wtr" : "e.wts"});
        EXPECT_TRUE(p.percents.empty());
    }
}

// Names, units and comments are the user's text: one holding the separator, a quote or a
// line break stays one cell; the numbers around it are untouched.
TEST_F(ExportTest, CellsWithSeparatorQuoteOrLineBreakStayOneCell)
{
    const std::string rec = wttest::MakeValuesRecording(dir + "/v.wtr", 2);
    auto e = Engine(rec, 0);
    e->SetSelectedColumns({-1, 2});
    ASSERT_EQ(Run(*e, {{"writeheader", "0"}, {"decimalseparator", ","}, {"csvseparator", ","}}), 0);
    EXPECT_EQ(ReadFile(dir + "/out.csv"), "TIMESTAMP (ms),U1 (V)\n0,\"230,457\"\n100,\"231,457\"\n");
}

TEST_F(ExportTest, CancelKeepsTheLinesWrittenSoFar)
{
    auto e = Engine(wttest::MakeValuesRecording(dir + "/v.wtr", 10), 0);
    e->SetSelectedColumns({-1, 2, 3, 4});
    const int r = Run(*e, {}, "out.csv", 3);
    EXPECT_EQ(r, WTExportBase::kCancelled);
    EXPECT_EQ(e->GetResultMessage(r), "Export aborted");
    EXPECT_EQ(ReadFile(dir + "/out.csv"), kHeader + kValueColumns + ValueRow(0) + ValueRow(1));
}

// Stamps are read from the file as they stand: a difference to the first row beyond 64 bits
// leaves the time-stamp cell empty instead of printing a wrapped number.
TEST_F(ExportTest, StampDifferenceBeyondSixtyFourBitsGivesAnEmptyCell)
{
    const std::string rec = wttest::MakeValuesRecording(dir + "/x.wtr", 3, INT64_MIN + 1);
    {
        // Row 1 gets the largest stamp: row size 8 + 4 x 5 columns.
        FILE* fp = std::fopen(rec.c_str(), "r+b");
        ASSERT_NE(fp, nullptr);
        const std::int64_t last = INT64_MAX;
        ASSERT_EQ(std::fseek(fp, 30000 + 28, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(&last, 8, 1, fp), 1u);
        std::fclose(fp);
    }
    auto e = Engine(rec, 0);
    e->SetSelectedColumns({-1, 2});
    ASSERT_EQ(Run(*e, {{"writeheader", "0"}, {"writecolumheaders", "0"}}), 0) << e->GetError();
    EXPECT_EQ(ReadFile(dir + "/out.csv"), "0;230.457\n;231.457\n200;232.457\n");
}

TEST_F(ExportTest, WaveWithoutRateRefusesTheTimeColumn)
{
    WTWaveformParams params;   // recordrate 0
    const std::string rec = wttest::MakeWaveRecording(dir + "/w.wts", params, {{'u', 1, 0, 1}},
                                                      {{1.0f, 2.0f}});
    auto e = Engine(rec, 1);
    e->SetSelectedColumns({-1, 0});
    EXPECT_EQ(Run(*e, {}), WTExportBase::kReadFailed);
    e->SetSelectedColumns({0});
    EXPECT_EQ(Run(*e, {}), WTExportBase::kOk);
}

TEST_F(ExportTest, GermanLocaleChangesNothing)
{
    const std::string rec = wttest::MakeValuesRecording(dir + "/v.wtr", 3);
    auto plain = Engine(rec, 0);
    plain->SetSelectedColumns({-1, 2, 3, 4});
    ASSERT_EQ(Run(*plain, {}, "c.csv"), 0);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 not generated";
    auto german = Engine(rec, 0);
    german->SetSelectedColumns({-1, 2, 3, 4});
    const int r = Run(*german, {}, "de.csv");
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(r, 0);
    EXPECT_EQ(ReadFile(dir + "/de.csv"), ReadFile(dir + "/c.csv"));
    EXPECT_EQ(ReadFile(dir + "/de.csv"), kHeader + kValueColumns + ValueRow(0) + ValueRow(1) + ValueRow(2));
}

} // namespace

// The export appends each cell's text straight into its line. Against the plain path (the
// formatter's wxString text of each value, converted to UTF-8 and joined) over many rows of
// every column kind, with a Latin-1 decimal separator, the file holds the same bytes.
TEST_F(ExportTest, CellsEqualTheFormattersPlainText)
{
    const std::string path = dir + "/mixed.wtr";
    {
        const KMXModeSet all = KMXModeSet::FromMask(KMXModeSet::AllModes);
        std::vector<WTRequest> r(5);
        r[0].Set("DATE_MS", "*TST? 20", all, 6, "", -1, -1, -1);
        r[1].Set("TIME_MS", "*TST? 21", all, 7, "", -1, -1, -1);
        r[2].Set("CNT", "CNT?", all, 1, "", 1, -1, -1);
        r[3].Set("BITS", "BITS?", all, 8, "", 1, -1, -1);
        r[4].Set("U", "UTRMS?", all, 2, "V", 1, 0, 3);
        WTRecordFile f(0, WTRecordFile::CreateHeader(r));
        ASSERT_TRUE(f.Create(path));
        std::mt19937 rng(1108);
        std::uniform_real_distribution<double> mantissa(-9.99, 9.99);
        std::uniform_int_distribution<int> exponent(-16, 17);
        const std::int64_t start = wttest::kStartSeconds * 1000;
        for (int i = 0; i < 5000; ++i)
        {
            std::int32_t s = 0, ms = 0;
            const std::int64_t stamp = start + 37 * std::int64_t(i);
            WTRecordFile::ComputeTimeColumns(stamp, s, ms);
            std::vector<double> v = {double(s), double(ms), double(i * 7919 - 20000000), double(i * 2654435761u)};
            for (int k = 0; k < 4; ++k)
                v.push_back(i % 97 == k ? 0.0 : mantissa(rng) * std::pow(10.0, exponent(rng)));
            ASSERT_TRUE(f.AppendRow(stamp, v));
        }
        ASSERT_TRUE(f.Save());
    }
    const std::vector<int> columns = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 4};
    for (const char* separator : {".", ",", "\xE9"})
    {
        auto e = Engine(path, 0);
        e->SetSelectedColumns(columns);
        ASSERT_EQ(Run(*e, {{"decimalseparator", separator}, {"numdigits", "4"}, {"writeheader", "0"},
                           {"writecolumheaders", "0"}}), WTExportBase::kOk) << e->GetError();

        WTRecordFile plain;
        ASSERT_TRUE(plain.Open(path));
        plain.SetFormat(separator[0], 4, false);
        std::string want;
        const std::int64_t first = plain.GetStamp(0);
        for (int row = 0; row < plain.GetRowCount(); ++row)
        {
            for (std::size_t k = 0; k < columns.size(); ++k)
            {
                if (k)
                    want += ';';
                if (columns[k] == -1)
                {
                    want += std::to_string(plain.GetStamp(row) - first);
                    continue;
                }
                const wxScopedCharBuffer text =
                    plain.GetFormatter(columns[k])->Format(plain.GetValue(row, columns[k])).utf8_str();
                want.append(text.data(), text.length());
            }
            want += '\n';
        }
        ASSERT_EQ(ReadFile(dir + "/out.csv"), want) << "separator " << int(static_cast<unsigned char>(separator[0]));
    }
}
