/*
 * Puts WTRecordFile through whole recordings in a scratch directory and checks the result byte by
 * byte or through a second reader. A file is a 30000-byte header area holding NUL-ended text, then
 * rows of an 8-byte stamp and 4 bytes per column, so row n starts at 30000 + n * rowSize. A writer
 * goes through Create, AppendRow, Flush and Save, and appended rows stay in memory until a
 * write-out. The row count in the header can therefore lag behind the rows on disk; CheckRowCount
 * compares the two and Finish mends the header. Crashes and full disks are imitated by cutting
 * files, editing their bytes or lowering the process's file-size limit.
 */
#include "core/WTRecordFile.h"
#include "core/WTRecordHeader.h"
#include "core/WTSpectrumRecordHeader.h"
#include "core/WTVersion.h"
#include "core/WTWaveRecordHeader.h"

#include "tests/support/WTTimeZoneScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using wttest::TimeZoneScope;

using namespace ovk;
namespace fs = std::filesystem;

namespace {

// The list range decides how many columns one request yields: 0 to 9 gives ten, while -1, -1
// stands for a single value and gives one. Datatype 2 is stored as a 4-byte float, and datatype 1
// as a 4-byte integer that drops fractions.
WTRequest Make(const char* value, int minlist, int maxlist, int datatype = 2)
{
    WTRequest r;
    r.Set(value, "Q", KMXModeSet::FromMask(31), datatype, "V", 1, minlist, maxlist);
    return r;
}

// Requests for the date and time columns, with datatypes 6 and 7. Both take 4 bytes in a row and
// hold integers, so the raw reader below treats them like any column that is not datatype 2.
WTRequest Time(const char* value, int datatype)
{
    WTRequest r;
    r.Set(value, "*TST? 20", KMXModeSet::FromMask(31), datatype, "", -1, -1, -1);
    return r;
}

class RecordFileTest : public ::testing::Test
{
protected:
    // The process id and the test's name both go into the directory name, so tests running at once
    // in several processes do not touch each other's files. TearDown removes the whole directory,
    // including journals and anything else a test leaves there.
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = fs::path(tmp ? tmp : "/tmp") /
                ("wtrec-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    wxString Path(const char* name) const { return wxString((m_dir / name).string()); }
    // Asks the file system, not the WTRecordFile, so rows still held in a writer's buffer do not
    // count. The tests use this to tell when a write-out really happened.
    static int64_t Size(const wxString& p) { return int64_t(fs::file_size(p.ToStdString())); }

    // A values recording: date, time, one int column, one float list of `floats` elements.
    static std::vector<WTRequest> Requests(int floats = 2)
    {
        // The columns come out in this order: 0 is the date, 1 the time, 2 the integer CNT and 3
        // onwards the floats. The default of two floats makes five columns and rows of 8 + 4 * 5 =
        // 28 bytes. Tests that read column 2 rely on this order.
        return {Time("DATE_MS", 6), Time("TIME_MS", 7), Make("CNT", -1, -1, 1),
                Make("UHAR", 0, floats - 1, 2)};
    }

    fs::path m_dir;
};

// Returns the child's exit code, or -1 if waiting failed or a signal ended the child, so a crash
// cannot be mistaken for the success code 0.
int Reap(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// Two single values and a list of ten make twelve columns, hence 8 + 4 * 12 = 56 bytes a row.
// Create puts the full 30000-byte header area on disk at once, while the first row shows up in the
// size only after Flush. A row with eleven values is refused whole and does not raise the row
// count.
TEST_F(RecordFileTest, TwelveColumnsMakeFiftySixByteRows)
{
    const wxString p = Path("twelve.wtr");
    WTRecordFile f(WTRecordFile::TypeValues,
                   WTRecordFile::CreateHeader({Make("A", -1, -1), Make("B", -1, -1), Make("C", 0, 9)}));
    ASSERT_TRUE(f.Create(p)) << f.GetLastError();
    EXPECT_EQ(f.GetColumnCount(), 12);
    EXPECT_EQ(f.GetHeader()->GetRowSize(), 56);
    EXPECT_EQ(Size(p), 30000);
    ASSERT_TRUE(f.AppendRow(1, std::vector<double>(12, 1.0)));
    EXPECT_EQ(Size(p), 30000);
    ASSERT_TRUE(f.Flush());
    EXPECT_EQ(Size(p), 30056);
    EXPECT_FALSE(f.AppendRow(2, std::vector<double>(11, 1.0))) << "one value short";
    EXPECT_EQ(f.GetRowCount(), 1);
}

TEST_F(RecordFileTest, BufferIsWrittenOutAfterRow749At40ByteRows)
{
    const wxString p = Path("forty.wtr");
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({Make("A", 0, 7)}));
    ASSERT_TRUE(f.Create(p));
    ASSERT_EQ(f.GetHeader()->GetRowSize(), 40);
    const std::vector<double> row(8, 2.0);
    // 748 rows are 29920 bytes and stay in memory. The next one makes 29960, and since a further
    // 40-byte row would bring that to 30000, the whole buffer goes out with row 749 without a
    // Flush.
    for (int i = 0; i < 748; ++i)
        ASSERT_TRUE(f.AppendRow(i, row));
    EXPECT_EQ(Size(p), 30000);
    ASSERT_TRUE(f.AppendRow(748, row));
    EXPECT_EQ(Size(p), 30000 + 749 * 40);
    ASSERT_TRUE(f.Save());
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    EXPECT_EQ(r.GetRowCount(), 749);
    EXPECT_TRUE(r.CheckRowCount());
}

TEST_F(RecordFileTest, RowsStillBufferedReachTheDiskWhenTheWriterGoes)
{
    // Neither Flush nor Save is called, so the rows depend on the writer's destructor at the end
    // of the block. The check afterwards uses GetRowsOnDisk, because the destructor writes the
    // rows without the header having been saved with their number.
    const wxString p = Path("dropped.wtr");
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({Make("A", 0, 7)}));
        ASSERT_TRUE(f.Create(p));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(f.AppendRow(i, std::vector<double>(8, 1.0 + i)));
        EXPECT_EQ(Size(p), 30000);
    }
    EXPECT_EQ(Size(p), 30000 + 3 * 40);
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    EXPECT_EQ(r.GetRowsOnDisk(), 3);
    EXPECT_DOUBLE_EQ(r.GetValue(2, 0), 3.0);
}

// A write-out that fails half-way (here the file-size limit cuts it inside a row) loses its
// rows, but must not leave a torn row in front of the rows written after it: every later row
// would be read shifted, and the recovery could not mend that.
TEST_F(RecordFileTest, FailedWriteOutLeavesNoTornRowBehind)
{
    const wxString p = Path("torn.wtr");
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({Make("A", 0, 7, 1)}));
    ASSERT_TRUE(f.Create(p));
    // Appends ten rows whose stamp and values all equal the row number, then flushes. Ten rows are
    // 400 bytes, far from filling the buffer, so a failed write-out can only come from the Flush.
    // The equal numbers let the final loop recognise a shifted or lost row.
    auto rows = [&](int from) {
        for (int i = from; i < from + 10; ++i)
            if (!f.AppendRow(i, std::vector<double>(8, double(i))))
                return false;
        return f.Flush();
    };
    ASSERT_TRUE(rows(0));
    ASSERT_EQ(Size(p), 30000 + 10 * 40);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file-size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with an error instead, and that is the path under test.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cut = saved;
    cut.rlim_cur = rlim_t(30000 + 10 * 40 + 5 * 40 + 20); // inside the sixth row of the next ten
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    const bool failed = !rows(10);
    // The limit and the handler are put back before the ASSERT, because a failing ASSERT returns
    // from the test at once and would leave the limit in force for the tests that follow in this
    // process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(failed) << "the write-out over the limit must fail";
    EXPECT_EQ(f.GetRowCount(), 10) << "rows that never reached the disk are not counted";

    ASSERT_TRUE(rows(20));
    ASSERT_TRUE(f.Save());
    EXPECT_EQ((Size(p) - 30000) % 40, 0) << "only whole rows on disk";
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    ASSERT_EQ(r.GetRowsOnDisk(), 20);
    EXPECT_EQ(r.GetRowCount(), 20);
    EXPECT_TRUE(r.CheckRowCount());
    for (int i = 0; i < 20; ++i) {
        // Rows 10 to 19 were lost in the failed write-out, so the file holds 0 to 9 followed
        // directly by 20 to 29. Row 10 read back must therefore carry 20, and row 19 must carry
        // 29.
        const int written = i < 10 ? i : i + 10;
        EXPECT_EQ(r.GetStamp(i), written) << "row " << i;
        EXPECT_EQ(r.GetValue(i, 7), double(written)) << "row " << i;
    }
}

TEST_F(RecordFileTest, IntegerColumnsTruncateFloatColumnsRound)
{
    const wxString p = Path("trunc.wtr");
    WTRecordFile f(WTRecordFile::TypeValues,
                   WTRecordFile::CreateHeader({Make("I", 0, 5, 1), Make("F", 0, 1, 2)}));
    ASSERT_TRUE(f.Create(p));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first six values go to integer columns, the last two to floats. 3.7 and -3.7 are cut
    // towards zero. NaN, infinity and 1e300 have no integer and become kNoIntegerValue. 4294967301
    // is 2^32 + 5, of which the low 32 bits leave 5.
    ASSERT_TRUE(f.AppendRow(7, {3.7, -3.7, nan, inf, 4294967301.0, 1e300, 3.7, -3.7}));
    ASSERT_TRUE(f.Save());
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    EXPECT_EQ(r.GetValue(0, 0), 3.0);
    EXPECT_EQ(r.GetValue(0, 1), -3.0);
    EXPECT_EQ(r.GetValue(0, 2), double(WTRecordFile::kNoIntegerValue));
    EXPECT_EQ(r.GetValue(0, 3), double(WTRecordFile::kNoIntegerValue));
    EXPECT_EQ(r.GetValue(0, 4), 5.0) << "the low 32 bits";
    EXPECT_EQ(r.GetValue(0, 5), double(WTRecordFile::kNoIntegerValue));
    // The expected value is 3.7f widened to double, not 3.7: the file keeps 4 bytes per value, so
    // the nearest float is the closest that can come back.
    EXPECT_EQ(r.GetValue(0, 6), double(3.7f));
    EXPECT_EQ(r.GetValue(0, 7), double(-3.7f));
    EXPECT_EQ(r.GetStamp(0), 7);
    EXPECT_TRUE(std::isnan(r.GetValue(0, 8))) << "no such column";
    EXPECT_TRUE(std::isnan(r.GetValue(1, 0))) << "no such row";
}

TEST_F(RecordFileTest, ExtensionChoosesTheHeaderCaseSensitively)
{
    // The names a.WTS and a.wts differ only in case and must stay two files, so this test needs a
    // file system that tells them apart. Upper-case .WTS opens as values, .wts as a waveform and
    // .wth as a spectrum.
    WTRecordFile v(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
    ASSERT_TRUE(v.Create(Path("a.WTS")));
    ASSERT_TRUE(v.Save());
    WTRecordFile w(WTRecordFile::TypeWaveform, WTRecordFile::CreateWaveHeader({{'u', 1, 0, 9}}));
    ASSERT_TRUE(w.Create(Path("a.wts")));
    ASSERT_TRUE(w.Save());
    WTRecordFile s(WTRecordFile::TypeSpectrum, WTRecordFile::CreateSpectrumHeader({{'U', 'A', 1}}));
    ASSERT_TRUE(s.Create(Path("a.wth")));
    ASSERT_TRUE(s.Save());

    WTRecordFile upper;
    ASSERT_TRUE(upper.Open(Path("a.WTS")));
    EXPECT_EQ(upper.GetType(), WTRecordFile::TypeValues);
    EXPECT_NE(dynamic_cast<WTRecordHeader*>(upper.GetHeader()), nullptr);
    WTRecordFile lower;
    ASSERT_TRUE(lower.Open(Path("a.wts")));
    EXPECT_EQ(lower.GetType(), WTRecordFile::TypeWaveform);
    EXPECT_NE(dynamic_cast<WTWaveRecordHeader*>(lower.GetHeader()), nullptr);
    WTRecordFile spectrum;
    ASSERT_TRUE(spectrum.Open(Path("a.wth")));
    EXPECT_EQ(spectrum.GetType(), WTRecordFile::TypeSpectrum);
    EXPECT_EQ(spectrum.GetRequests()[0].GetName(), "HUAM1");

    // A waveform header read as values has no complete request: a clear failure.
    fs::copy_file((m_dir / "a.wts"), (m_dir / "b.WTS"));
    WTRecordFile wrong;
    EXPECT_FALSE(wrong.Open(Path("b.WTS")));
    EXPECT_EQ(wrong.GetType(), WTRecordFile::TypeValues);
    EXPECT_FALSE(wrong.GetLastError().empty());
    EXPECT_FALSE(wrong.IsOpen());
}

// A recording that never got its start date on disk (its controller ended first) is dated by
// its first row when it is recovered; a date that is there stays.
TEST_F(RecordFileTest, RecoveryDatesARecordingWithoutAStartDateByItsFirstRow)
{
    // Stamps count milliseconds but the header's date counts seconds, so 1797000000250 must become
    // 1797000000 when the stored date is 0. The second pass stores 1796000000, a date other than
    // the first row's, to show that Finish keeps a date it finds.
    const int64_t firstMs = int64_t(1797000000) * 1000 + 250;
    for (const int64_t stored : {int64_t(0), int64_t(1796000000)}) {
        SCOPED_TRACE(stored);
        const wxString p = Path("killed.wtr");
        {
            WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
            ASSERT_TRUE(f.Create(p));
            f.GetHeader()->SetDate(stored);
            ASSERT_TRUE(f.WriteHeader());
            ASSERT_TRUE(f.AppendRow(firstMs, {0, 0, 1, 2, 3}));
            ASSERT_TRUE(f.AppendRow(firstMs + 50, {0, 0, 1, 2, 3}));
            ASSERT_TRUE(f.Flush());
        } // never saved: the header still counts no row
        WTRecordFile r;
        ASSERT_TRUE(r.Open(p));
        // The header still says 0 rows while two were flushed, which is how a reader recognises a
        // recording that was not closed. Finish then writes both the count and, where needed, the
        // date.
        EXPECT_FALSE(r.CheckRowCount());
        ASSERT_TRUE(r.Finish());
        WTRecordFile again;
        ASSERT_TRUE(again.Open(p));
        EXPECT_EQ(again.GetRowCount(), 2);
        EXPECT_EQ(again.GetHeader()->GetDate(), stored ? stored : firstMs / 1000);
    }
}

TEST_F(RecordFileTest, FinishIgnoresAPartialLastRow)
{
    const wxString p = Path("crash.wtr");
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        ASSERT_TRUE(f.AppendRow(1000, {0, 0, 1, 2, 3}));
        ASSERT_TRUE(f.AppendRow(2000, {0, 0, 1, 2, 3}));
        f.GetHeader()->SetRows(5);
        ASSERT_TRUE(f.Save());
    }
    const int r = 8 + 4 * 5;
    // The saved file ends at 30000 + 56, so this makes it longer: 14 zero bytes, half a row,
    // follow the second row. Finish counts whole rows and leaves the tail in place, which is why
    // the size is checked to be unchanged afterwards.
    fs::resize_file(p.ToStdString(), 30000 + 2 * r + r / 2);
    WTRecordFile f;
    ASSERT_TRUE(f.Open(p));
    EXPECT_FALSE(f.CheckRowCount());
    ASSERT_TRUE(f.Finish());
    EXPECT_EQ(f.GetRowCount(), 2);
    EXPECT_TRUE(f.CheckRowCount());
    EXPECT_EQ(Size(p), 30000 + 2 * r + r / 2);
    EXPECT_EQ(f.GetStamp(1), 2000);
    WTRecordFile again;
    ASSERT_TRUE(again.Open(p));
    EXPECT_EQ(again.GetRowCount(), 2);
    EXPECT_EQ(again.GetHeader()->GetVersion(), "1.13");
}

// Cut a saved file at every offset of its header text, a spread of its padding and every
// offset of its last two rows: Open fails cleanly or the check and recovery make it whole.
TEST_F(RecordFileTest, CutAtAnyOffsetNeverCrashes)
{
    const wxString p = Path("whole.wtr");
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(f.AppendRow(1000 * i, {0, 0, double(i), 2, 3}));
        ASSERT_TRUE(f.Save());
    }
    const int64_t full = Size(p);
    const int r = 28;
    size_t textLength = 0;
    {
        std::vector<char> area(30000);
        FILE* fp = std::fopen(p.fn_str(), "rb");
        ASSERT_EQ(std::fread(area.data(), 1, area.size(), fp), area.size());
        std::fclose(fp);
        textLength = std::strlen(area.data());
    }
    // Three groups of cuts: each byte of the header text and just past its NUL, steps of 331
    // through the padding, and each byte of the last two rows, from 30056 to 30112. The text and
    // the row ends are where one byte more or less can change the outcome.
    std::vector<int64_t> cuts;
    for (int64_t c = 0; c <= int64_t(textLength) + 1; ++c)
        cuts.push_back(c);
    for (int64_t c = int64_t(textLength) + 2; c <= 30000; c += 331)
        cuts.push_back(c);
    for (int64_t c = full - 2 * r; c <= full; ++c)
        cuts.push_back(c);
    const wxString cut = Path("cut.wtr");
    for (int64_t c : cuts) {
        fs::copy_file(p.ToStdString(), cut.ToStdString(), fs::copy_options::overwrite_existing);
        fs::resize_file(cut.ToStdString(), uint64_t(c));
        WTRecordFile f;
        const bool opened = f.Open(cut);
        // A file shorter than the header area is refused even if its text is complete, because the
        // rows have to start at 30000.
        if (c < 30000) {
            EXPECT_FALSE(opened) << "cut at " << c;
            continue;
        }
        ASSERT_TRUE(opened) << "cut at " << c;
        // Integer division drops a torn row: a cut at 30111 leaves 111 bytes, and 111 / 28 gives 3
        // whole rows. Only the uncut 30112 gives 4 and agrees with the saved count; with fewer
        // rows the recovery has to run.
        const int64_t whole = (c - 30000) / r;
        EXPECT_EQ(f.CheckRowCount(), whole == 4) << "cut at " << c;
        if (!f.CheckRowCount()) {
            ASSERT_TRUE(f.Finish()) << "cut at " << c;
            EXPECT_TRUE(f.CheckRowCount());
            EXPECT_EQ(f.GetRowCount(), whole);
        }
        for (int i = 0; i < f.GetRowCount(); ++i) {
            EXPECT_EQ(f.GetValue(i, 2), double(i));
        }
    }
}

// The header text ended early at every offset (a NUL where it was cut off): each prefix is
// refused with a reason, the whole text still opens.
TEST_F(RecordFileTest, HeaderTextCutAtAnyOffsetIsRefused)
{
    const wxString p = Path("text.wtr");
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        ASSERT_TRUE(f.AppendRow(5, {0, 0, 1, 2, 3}));
        ASSERT_TRUE(f.Save());
    }
    std::vector<char> original(size_t(Size(p)));
    FILE* fp = std::fopen(p.fn_str(), "rb");
    ASSERT_EQ(std::fread(original.data(), 1, original.size(), fp), original.size());
    std::fclose(fp);
    const size_t length = std::strlen(original.data());
    const wxString cut = Path("textcut.wtr");
    for (size_t c = 0; c <= length; ++c) {
        std::vector<char> bytes = original;
        // From c on the text turns into NULs, while the padding, the row and the file's size stay
        // as they were, so the refusal must come from the text itself. At c == length nothing is
        // cleared and the file is the original.
        std::memset(bytes.data() + c, 0, length - c);
        fp = std::fopen(cut.fn_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), fp);
        std::fclose(fp);
        WTRecordFile f;
        const bool opened = f.Open(cut);
        // Only a cut of the final line feed leaves the root element closed.
        if (c + 1 < length) {
            EXPECT_FALSE(opened) << "cut at " << c;
            EXPECT_FALSE(f.GetLastError().empty()) << "cut at " << c;
        }
        if (opened) {
            EXPECT_EQ(f.GetValue(0, 2), 1.0);
        }
    }
}

TEST_F(RecordFileTest, ReaderProcessSeesOnlyWholeRowsOfAGrowingFile)
{
    const wxString p = Path("live.wtr");
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests(3)));
    ASSERT_TRUE(f.Create(p));
    constexpr int rows = 20000;
    // The child is forked before the first row is written and waits for one byte on the pipe, so
    // both sides start together. Each failure in the child has its own exit code, from 9 to 12,
    // which Reap hands to the final check.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child drops its copy of the write end. Otherwise its read would never see end of
        // file if the parent went away without sending the byte, and the child would wait for
        // good.
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 1)
            _exit(9);
        WTRecordFile r;
        if (!r.Open(p))
            _exit(10);
        int64_t checked = 0;
        std::vector<double> buf(size_t(6) * 4096);
        std::vector<int64_t> stamps(4096);
        const int columns[] = {2, 3, 4, 5};
        // The reader opens the file once and then keeps asking how many rows are on disk, so the
        // count must follow the growing file. The loop ends only when all 20000 rows have been
        // seen, which relies on the parent getting as far as its Save.
        while (checked < rows) {
            const int64_t onDisk = r.GetRowsOnDisk();
            while (checked < onDisk) {
                const int want = int(std::min<int64_t>(4096, onDisk - checked));
                const int got = r.ReadRows(int(checked), want, columns, buf.data(), stamps.data());
                if (got != want)
                    _exit(11);
                for (int i = 0; i < got; ++i) {
                    // Each row was written with its own number as stamp and in column 2, and half
                    // of it in the last column. Four columns are read per row, so index i * 4 is
                    // column 2 and i * 4 + 3 is column 5. A torn or shifted row breaks one of the
                    // three checks. Halves below 10000 are exact as floats, so comparing with !=
                    // is sound.
                    const double k = double(checked + i);
                    if (stamps[size_t(i)] != checked + i || buf[size_t(i) * 4] != k ||
                        buf[size_t(i) * 4 + 3] != float(k * 0.5))
                        _exit(12);
                }
                checked += got;
            }
        }
        // The child leaves with _exit, as it does on its failure paths, so it never returns into
        // the test runner or runs the destructor of the writer it inherited from the parent.
        _exit(0);
    }
    close(go[0]);
    (void)!write(go[1], "x", 1);
    close(go[1]);
    for (int i = 0; i < rows; ++i) {
        ASSERT_TRUE(f.AppendRow(i, {0, 0, double(i), 1, 2, i * 0.5}));
        // Flushing after every seventh row moves the end of the file in small steps while the
        // reader is polling, instead of one full buffer at a time.
        if (i % 7 == 0) {
            ASSERT_TRUE(f.Flush());
        }
    }
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(Reap(pid), 0);
}

TEST_F(RecordFileTest, TimeColumnsFollowTheLocalZone)
{
    const time_t winter = TimeZoneScope::Utc(2008, 1, 10, 21, 20, 0);
    const time_t summer = TimeZoneScope::Utc(2008, 7, 10, 21, 20, 0);
    // The stamp holds the wall clock as if it were UTC. The seconds column is moved back by the
    // zone's offset, the milliseconds column is the time of day and stays the same in all zones.
    // For 21:20:00.123 that is 76800 * 1000 + 123 = 76800123, while the seconds drop by 3600 in a
    // Berlin winter and rise by 18000 in New York.
    const int32_t dayMs = (21 * 3600 + 20 * 60) * 1000 + 123;
    struct Case
    {
        const char* zone;
        time_t t;
        int64_t shift; // seconds the stamp is moved back
    } cases[] = {
        {"Europe/Berlin", winter, 3600},
        {"Europe/Berlin", summer, 7200},
        {"UTC0", summer, 0},
        {"America/New_York", winter, -5 * 3600},
    };
    for (const Case& c : cases) {
        TimeZoneScope tz(c.zone);
        const int64_t stamp = int64_t(c.t) * 1000 + 123;
        int32_t seconds = 0, ms = 0;
        WTRecordFile::ComputeTimeColumns(stamp, seconds, ms);
        EXPECT_EQ(seconds, int64_t(c.t) - c.shift) << c.zone;
        EXPECT_EQ(ms, dayMs) << c.zone;
        EXPECT_EQ(ms, stamp % 86400000) << c.zone;
    }
    // Stamps whose seconds do not fit give the marker -1: here one before 1970, and one at the top
    // of the 32-bit range.
    int32_t seconds = 0, ms = 0;
    WTRecordFile::ComputeTimeColumns(-5000, seconds, ms);
    EXPECT_EQ(seconds, -1);
    WTRecordFile::ComputeTimeColumns(int64_t(2147483647) * 1000, seconds, ms);
    EXPECT_EQ(seconds, -1);

    TimeZoneScope tz("Europe/Berlin");
    const wxString p = Path("time.wtr");
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
    ASSERT_TRUE(f.Create(p));
    // The time column is written as 0 on purpose. GetRowTime takes whole seconds from column 0 and
    // the milliseconds from the stamp, so the 123 still comes back.
    ASSERT_TRUE(f.AppendRow(int64_t(winter) * 1000 + 123, {double(winter), 0, 0, 0, 0}));
    ASSERT_TRUE(f.Save());
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    EXPECT_EQ(r.GetRowTime(0).GetValue(), wxLongLong(int64_t(winter) * 1000 + 123));
    EXPECT_EQ(r.GetText(0, 0), "2008/01/10");
}

TEST_F(RecordFileTest, AppendSamplesNumbersRowsFromTheStart)
{
    const wxString p = Path("s.wts");
    WTRecordFile f(WTRecordFile::TypeWaveform,
                   WTRecordFile::CreateWaveHeader({{'u', 1, 0, 3}, {'i', 1, 0, 3}, {'p', 1, 0, 3}}));
    ASSERT_TRUE(f.Create(p));
    // The first column sets the number of rows. The third has a fifth value, 13, which is left
    // out, and four rows are written. A column shorter than the first is refused instead, as there
    // would be nothing to put in its last rows.
    const std::vector<std::vector<float>> cols = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12, 13}};
    ASSERT_TRUE(f.AppendSamples(5000000, cols));
    EXPECT_FALSE(f.AppendSamples(0, {{1, 2}, {3, 4}})) << "two columns for three";
    EXPECT_FALSE(f.AppendSamples(0, {{1, 2}, {3}, {4, 5}})) << "a short column";
    EXPECT_EQ(f.GetRowCount(), 4);
    ASSERT_TRUE(f.Save());
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    ASSERT_EQ(r.GetRowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        // AppendSamples takes the stamp of the first sample and adds 1 for each row, so a stamp is
        // a sample's number and not a time.
        EXPECT_EQ(r.GetStamp(i), 5000000 + i);
        EXPECT_EQ(r.GetValue(i, 1), 5.0 + i);
    }
    EXPECT_TRUE(r.CheckRowCount());
}

TEST_F(RecordFileTest, BulkReadsGiveWhatGetValueGives)
{
    const wxString p = Path("bulk.wtr");
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests(3)));
    ASSERT_TRUE(f.Create(p));
    constexpr int rows = 3000;
    for (int i = 0; i < rows; ++i)
        ASSERT_TRUE(f.AppendRow(i * 10, {double(i), -double(i), i * 1.5, i / 7.0, -i * 3.25, 1e-3 * i}));
    ASSERT_TRUE(f.Save());
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    const int all[] = {0, 1, 2, 3, 4, 5};
    // ReadRows fills the output row by row, so column c of row i is at i * 6 + c when six columns
    // are asked for.
    std::vector<double> out(size_t(rows) * 6);
    std::vector<int64_t> stamps(rows);
    ASSERT_EQ(r.ReadRows(0, rows, all, out.data(), stamps.data()), rows);
    std::vector<double> row(6);
    for (int i = 0; i < rows; ++i) {
        ASSERT_TRUE(r.ReadRow(i, row.data()));
        for (int c = 0; c < 6; ++c) {
            ASSERT_EQ(out[size_t(i) * 6 + size_t(c)], r.GetValue(i, c)) << i << "," << c;
            ASSERT_EQ(row[size_t(c)], r.GetValue(i, c));
        }
        ASSERT_EQ(stamps[size_t(i)], r.GetStamp(i));
    }
    std::vector<double> col(10, -1.0);
    // Ten rows are asked for from 2996 on but only 2996 to 2999 exist, so four are delivered and
    // the rest of the buffer keeps its -1. Running off the end is thus a short count, whereas a
    // column that does not exist or a negative first row gives -1. ReadRow, which has no count to
    // return, fills the row with NaN and returns false.
    EXPECT_EQ(r.ReadColumn(3, rows - 4, 10, col.data()), 4) << "the file ends earlier";
    EXPECT_EQ(col[3], r.GetValue(rows - 1, 3));
    EXPECT_EQ(col[4], -1.0);
    const int bad[] = {6};
    EXPECT_EQ(r.ReadRows(0, 1, bad, col.data()), -1);
    EXPECT_EQ(r.ReadRows(-1, 1, all, out.data()), -1);
    EXPECT_FALSE(r.ReadRow(rows, row.data()));
    EXPECT_TRUE(std::isnan(row[0]));
}

TEST_F(RecordFileTest, RepairRewritesTimeColumnsAndVersion)
{
    TimeZoneScope tz("Europe/Berlin");
    const wxString p = Path("old.wtr");
    const int64_t base = int64_t(TimeZoneScope::Utc(2008, 7, 1, 12, 0, 0)) * 1000;
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(f.AppendRow(base + i * 250, {0, 0, double(i), 1, 2}));
        ASSERT_TRUE(f.Save());
    }
    {
        // Make it look written by 1.05.
        FILE* fp = std::fopen(p.fn_str(), "r+b");
        std::vector<char> area(30000);
        ASSERT_EQ(std::fread(area.data(), 1, area.size(), fp), area.size());
        char* v = std::strstr(area.data(), "version=\"1.13\"");
        ASSERT_NE(v, nullptr);
        // The 9 skips the characters version=" so that just the digits are replaced. The new
        // number has the same length, which keeps the rest of the header text where it was.
        std::memcpy(v + 9, "1.05", 4);
        std::fseek(fp, 0, SEEK_SET);
        std::fwrite(area.data(), 1, area.size(), fp);
        std::fclose(fp);
    }
    WTRecordFile f;
    ASSERT_TRUE(f.Open(p));
    EXPECT_TRUE(IsVersionOlder(f.GetHeader()->GetVersion(), "1.06"));
    ASSERT_TRUE(f.RepairTimeColumns()) << f.GetLastError();
    for (int i = 0; i < 100; ++i) {
        int32_t s = 0, ms = 0;
        WTRecordFile::ComputeTimeColumns(base + i * 250, s, ms);
        EXPECT_EQ(f.GetValue(i, 0), s);
        EXPECT_EQ(f.GetValue(i, 1), ms);
        EXPECT_EQ(f.GetValue(i, 2), i);
    }
    WTRecordFile again;
    ASSERT_TRUE(again.Open(p));
    EXPECT_EQ(again.GetHeader()->GetVersion(), "1.13");
    EXPECT_TRUE(again.CheckRowCount());
}

// The header text grows while recording (the row count gains digits; a request read back for
// the recovery carries every mode, "-1"). A header that Create accepted must still be
// rewritable by Save and by Finish, or the recording could never be closed or recovered.
TEST_F(RecordFileTest, HeaderAcceptedByCreateCanAlwaysBeRewritten)
{
    std::vector<WTRequest> requests = Requests();
    for (WTRequest& r : requests)
        r.SetModes(KMXModeSet::FromMask(1));
    for (const bool withComment : {false, true}) {
        WTRecordHeaderBase* header = WTRecordFile::CreateHeader(requests);
        // A comment is the part of the header that may be shortened to make room. With 60
        // characters of it Create has to accept the full header, whereas without one it may
        // refuse. Accepting it and then failing on a later rewrite is not allowed.
        header->SetComment(withComment ? wxString('c', 60) : wxString());
        // Each 'x' adds one character to the text, so the filler brings it to exactly 29999. With
        // the closing NUL that fills the 30000-byte area.
        header->SetDeviceIdn(wxString('x', 29999 - header->ToXml().size()));
        ASSERT_EQ(header->ToXml().size(), 29999u) << "the largest text the area takes";
        const wxString p = Path(withComment ? "full-comment.wtr" : "full.wtr");
        WTRecordFile f(WTRecordFile::TypeValues, header);
        if (!f.Create(p)) {
            EXPECT_FALSE(withComment) << "shortening the comment makes room";
            continue;
        }
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(f.AppendRow(i, {0, 0, double(i), 2, 3}));
        // INT32_MAX has ten digits, the longest row count there can be, so this rewrite needs the
        // most room a count can take. The true count is put back before Save, because the header
        // must agree with the twelve rows written.
        f.GetHeader()->SetRows(INT32_MAX);
        EXPECT_TRUE(f.WriteHeader()) << f.GetLastError();
        f.GetHeader()->SetRows(12);
        ASSERT_TRUE(f.Save()) << f.GetLastError();
        fs::resize_file(p.ToStdString(), uint64_t(Size(p) - 3)); // the last row torn
        // Three bytes are missing from the twelfth row, so eleven whole rows remain. This reader
        // got its header back by parsing the text, and its Finish must fit the area as well.
        WTRecordFile r;
        ASSERT_TRUE(r.Open(p)) << r.GetLastError();
        EXPECT_FALSE(r.CheckRowCount());
        ASSERT_TRUE(r.Finish()) << r.GetLastError();
        EXPECT_EQ(r.GetRowCount(), 11);
        EXPECT_EQ(r.GetValue(10, 2), 10.0);
    }
}

TEST(WTVersion, OlderVersions)
{
    // A version that cannot be read counts as old. So does 1.6, although 6 and 06 are the same
    // number, while letters after a complete version, as in 1.13beta, do no harm.
    // IsVersionNotNewer likewise lets junk pass.
    for (const char* old : {"1.05", "0.99", "1.6", "", "x.yz"})
        EXPECT_TRUE(IsVersionOlder(old, "1.06")) << old;
    for (const char* current : {"1.06", "1.13", "2.00", "1.13beta"})
        EXPECT_FALSE(IsVersionOlder(current, "1.06")) << current;
    EXPECT_EQ(GetVersionString(), "1.13");
    EXPECT_TRUE(IsVersionNotNewer("1.13"));
    EXPECT_FALSE(IsVersionNotNewer("1.14"));
    EXPECT_TRUE(IsVersionNotNewer("junk"));
}

TEST_F(RecordFileTest, CreateRefusesWhatRowsCannotHold)
{
    WTRecordFile none;
    EXPECT_FALSE(none.Create(Path("none.wtr")));
    // The range 0 to 7498 makes 7499 columns and a row of 30004 bytes, more than the 30000-byte
    // buffer can hold. Create refuses it before a file appears. One column fewer gives exactly
    // 30000 bytes, the widest row that works.
    WTRecordFile wide(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({Make("W", 0, 7498)}));
    EXPECT_FALSE(wide.Create(Path("wide.wtr")));
    EXPECT_FALSE(fs::exists(m_dir / "wide.wtr"));
    WTRecordFile widest(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({Make("W", 0, 7497)}));
    ASSERT_TRUE(widest.Create(Path("widest.wtr")));
    ASSERT_TRUE(widest.AppendRow(1, std::vector<double>(7498, 1.0)));
    EXPECT_EQ(Size(Path("widest.wtr")), 60000) << "a full-buffer row is written out at once";
    WTRecordFile reader;
    EXPECT_FALSE(reader.AppendRow(1, nullptr, 0));
    EXPECT_FALSE(reader.Open(Path("missing.wtr")));
}

// Row offsets are 64-bit: a row past 4 GiB (a sparse file) reads back.
TEST_F(RecordFileTest, RowsBeyondFourGigabytes)
{
    const wxString p = Path("big.wts");
    {
        WTRecordFile f(WTRecordFile::TypeWaveform, WTRecordFile::CreateWaveHeader({{'u', 1, 0, 0}, {'i', 1, 0, 0}}));
        ASSERT_TRUE(f.Create(p));
        ASSERT_TRUE(f.Save());
    }
    // Rows are 16 bytes here, so this row starts at 2^32 + 80 + 30000. An offset cut to 32 bits
    // would come out as 30080, which is row 5 and lies in the hole, where everything reads as
    // zero. The values below would then not match.
    const int64_t row = (int64_t(1) << 32) / 16 + 5;
    ASSERT_LE(row, int64_t(INT32_MAX));
    const int fd = open(p.fn_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    unsigned char bytes[16];
    const int64_t stamp = 0x123456789LL;
    const float u = 1.25f, i = -2.5f;
    std::memcpy(bytes, &stamp, 8);
    std::memcpy(bytes + 8, &u, 4);
    std::memcpy(bytes + 12, &i, 4);
    ASSERT_EQ(pwrite(fd, bytes, 16, 30000 + row * 16), 16);
    close(fd);
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    EXPECT_EQ(r.GetStamp(int(row)), stamp);
    EXPECT_EQ(r.GetValue(int(row), 1), -2.5);
    EXPECT_EQ(r.GetRowsOnDisk(), row + 1);
    // The saved header counts no rows, so Finish takes the number from the file's size. The holes
    // count as rows of zeros.
    ASSERT_TRUE(r.Finish());
    EXPECT_EQ(r.GetRowCount(), row + 1);
    double two[2];
    const int cols[] = {0, 1};
    EXPECT_EQ(r.ReadRows(int(row), 2, cols, two), 1);
    EXPECT_EQ(two[0], 1.25);
}

TEST_F(RecordFileTest, FormatsFollowSetFormat)
{
    const wxString p = Path("fmt.wtr");
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
    ASSERT_TRUE(f.Create(p));
    ASSERT_TRUE(f.AppendRow(0, {0, 0, 42, 230.456789, 0.5}));
    ASSERT_TRUE(f.Save());
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    EXPECT_EQ(r.GetText(0, 3), "230.457");
    EXPECT_EQ(r.GetText(0, 2), "42");
    // The second argument is the number of significant digits: 230.456789 becomes 230.457 with six
    // and 230,5 with four. Small values get an exponent in steps of three, so 0.5 is shown as
    // 500,000E-3.
    r.SetFormat(',', 4, false);
    EXPECT_EQ(r.GetText(0, 3), "230,5");
    // SetFormat only chooses the unit text; appending it is the formatter's own switch.
    r.SetFormat(',', 6, true);
    EXPECT_EQ(r.GetText(0, 4), "500,000E-3");
    r.GetFormatter(4)->SetWithUnit(true);
    EXPECT_EQ(r.GetText(0, 4), "500,000E-3V");
    r.SetFormat(',', 6, false);
    EXPECT_EQ(r.GetText(0, 4), "500,000E-3") << "switched on, but no unit text";
    EXPECT_EQ(r.GetText(0, 9), "");
}

namespace {

// The plain reading of the format, straight from the file's bytes: the reference the bulk
// path and the cached getters answer to.
struct RawRecording
{
    // The whole file, header area included, or empty if it could not be read completely. isFloat
    // has one entry per column, and rowSize is in bytes.
    std::vector<uint8_t> bytes;
    size_t rowSize = 0;
    std::vector<bool> isFloat;

    // The division drops a torn last row. An empty bytes gives a negative number here, so a caller
    // that compares the count first stops before Value or Stamp reads out of range.
    int64_t Rows() const { return int64_t(bytes.size() - 30000) / int64_t(rowSize); }
    double Value(int64_t row, int c) const
    {
        // The row's 8-byte stamp comes before its columns. With 56-byte rows, row 2 column 3 is at
        // 30000 + 112 + 8 + 12 = 30132. The bytes are copied out with memcpy because the buffer is
        // only an array of bytes, not of floats or integers.
        const uint8_t* p = bytes.data() + 30000 + size_t(row) * rowSize + 8 + 4 * size_t(c);
        if (isFloat[size_t(c)]) {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        int32_t i;
        std::memcpy(&i, p, 4);
        return i;
    }
    int64_t Stamp(int64_t row) const
    {
        int64_t s;
        std::memcpy(&s, bytes.data() + 30000 + size_t(row) * rowSize, 8);
        return s;
    }
};

// Only the layout, that is the row size and the column types, comes from the opened recording's
// header. The bytes are read with plain stdio, so a mistake in the class's own reading cannot
// appear on both sides of a comparison.
RawRecording ReadRaw(const wxString& path, const WTRecordFile& f)
{
    RawRecording raw;
    FILE* fp = std::fopen(path.fn_str(), "rb");
    std::fseek(fp, 0, SEEK_END);
    raw.bytes.resize(size_t(std::ftell(fp)));
    std::fseek(fp, 0, SEEK_SET);
    if (std::fread(raw.bytes.data(), 1, raw.bytes.size(), fp) != raw.bytes.size())
        raw.bytes.clear();
    std::fclose(fp);
    raw.rowSize = size_t(f.GetHeader()->GetRowSize());
    for (int c = 0; c < f.GetHeader()->GetColumnCount(); ++c)
        raw.isFloat.push_back(f.GetHeader()->GetDatatype(c) == 2);
    return raw;
}

} // namespace

// Bulk reads of any column choice (repeated, out of order, mixed kinds) and the cached
// single-value getters in any access order give exactly what the file's bytes say.
TEST_F(RecordFileTest, BulkAndCachedReadsMatchTheFileBytes)
{
    const wxString p = Path("ref.wtr");
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests(9)));
    ASSERT_TRUE(f.Create(p));
    constexpr int rows = 7000; // several cache blocks and bulk chunks
    // A fixed seed makes the values and the shuffled order the same on each run, so a failure can
    // be repeated.
    std::mt19937 rng(120);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    std::vector<double> v(12);
    for (int i = 0; i < rows; ++i) {
        for (double& x : v)
            x = value(rng);
        // The first stamp is -3, so negative stamps are read back too.
        ASSERT_TRUE(f.AppendRow(int64_t(i) * 7 - 3, v));
    }
    ASSERT_TRUE(f.Save());
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    const RawRecording raw = ReadRaw(p, r);
    ASSERT_EQ(raw.Rows(), rows);

    const std::vector<std::vector<int>> choices = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 3, 3, 0, 2}, {4, 5, 6, 7}, {2}, {1, 0}, {}};
    for (const auto& cols : choices) {
        // The four ranges are the whole file, a piece starting inside a block, one that runs 35
        // rows past the end and delivers 5, and one starting at the end that delivers 0.
        for (const auto& [first, count] : {std::pair{0, rows}, {17, 3001}, {rows - 5, 40}, {rows, 3}}) {
            // The empty column choice still gets one element per row, so data() points at real
            // storage. The -42 marks places ReadRows must leave alone. Even with no columns the
            // stamps have to be filled in.
            std::vector<double> out(size_t(count) * std::max<size_t>(cols.size(), 1), -42.0);
            std::vector<int64_t> stamps(size_t(count), -42);
            const int got = r.ReadRows(first, count, cols, out.data(), stamps.data());
            ASSERT_EQ(got, std::max(0, std::min(count, rows - first)));
            for (int i = 0; i < got; ++i) {
                ASSERT_EQ(stamps[size_t(i)], raw.Stamp(first + i));
                for (size_t k = 0; k < cols.size(); ++k)
                    ASSERT_EQ(out[size_t(i) * cols.size() + k], raw.Value(first + i, cols[k]))
                        << "row " << first + i << " column " << cols[k];
            }
            if (got < count && !cols.empty()) {
                EXPECT_EQ(out[size_t(got) * cols.size()], -42.0) << "rows past the end stay as they were";
            }
            std::vector<float> floats(size_t(count) * std::max<size_t>(cols.size(), 1), -42.0f);
            // The float version is called without stamps, which are optional. Its expected values
            // are the raw ones narrowed to float, the same conversion the reader has to make for
            // integer columns.
            ASSERT_EQ(r.ReadRows(first, count, cols, floats.data()), got);
            for (int i = 0; i < got; ++i)
                for (size_t k = 0; k < cols.size(); ++k)
                    ASSERT_EQ(floats[size_t(i) * cols.size() + k], float(raw.Value(first + i, cols[k])))
                        << "row " << first + i << " column " << cols[k] << " as float";
        }
    }

    // Forwards, backwards and at random, across block borders.
    std::vector<int> order(rows);
    for (int i = 0; i < rows; ++i)
        order[size_t(i)] = i;
    std::vector<int> backwards(order.rbegin(), order.rend());
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<double> row(12);
    for (const auto* seq : {&order, &backwards, &shuffled})
        for (int i : *seq) {
            // The column changes with each row, so over the 7000 rows all twelve are read through
            // the cache in each of the three orders.
            const int c = i % 12;
            ASSERT_EQ(r.GetValue(i, c), raw.Value(i, c)) << "row " << i;
            ASSERT_EQ(r.GetStamp(i), raw.Stamp(i)) << "row " << i;
        }
    for (int i : {0, 1, rows / 2, rows - 1}) {
        ASSERT_TRUE(r.ReadRow(i, row.data()));
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(row[size_t(c)], raw.Value(i, c));
    }
    EXPECT_TRUE(std::isnan(r.GetValue(rows, 0)));
    EXPECT_EQ(r.GetStamp(rows), 0);
}

// A reader's cache must not hide rows the writer appends after it was filled: a row asked
// for before it existed reads as missing, and once written reads as written, also when it
// lies in the block already cached.
TEST_F(RecordFileTest, CachedReaderSeesRowsAppendedLater)
{
    const wxString p = Path("grow.wtr");
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
    ASSERT_TRUE(f.Create(p));
    ASSERT_TRUE(f.AppendRow(100, {0, 0, 1, 0.5, 0.25}));
    ASSERT_TRUE(f.Flush());
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    EXPECT_EQ(r.GetValue(0, 2), 1.0);
    // Asking for row 1 now makes the reader look at the end of the file before that row exists. If
    // the miss were remembered, the row would stay missing after it was written.
    EXPECT_TRUE(std::isnan(r.GetValue(1, 2))) << "not written yet";
    for (int i = 1; i < 3000; ++i) {
        ASSERT_TRUE(f.AppendRow(100 + i, {0, 0, double(i + 1), 0.5, 0.25}));
        if (i % 5 == 0) {
            ASSERT_TRUE(f.Flush());
        }
        if (i % 5 == 0) {
            // Every row flushed so far reads back, the newest ones included.
            ASSERT_EQ(r.GetValue(i, 2), double(i + 1)) << "row " << i;
            ASSERT_EQ(r.GetStamp(i), 100 + i);
            ASSERT_EQ(r.GetValue(i - 3, 2), double(i - 2));
            // Row i + 1 is appended in the next round, so it must still read as missing here. The
            // question also repeats the early miss at a new place each time, up to the end of the
            // file.
            ASSERT_TRUE(std::isnan(r.GetValue(i + 1, 2))) << "row " << i + 1 << " is still buffered";
        }
    }
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(r.GetValue(2999, 2), 3000.0);
}

// Save's header rewrite fails part-way (the file-size limit stands for EIO or a full disk):
// the rows still buffered, written when the writer goes, must land behind the rows on disk
// and never inside the header area, whether the failure tore the header text (a limit inside
// it) or only its padding.
TEST_F(RecordFileTest, FailedHeaderRewriteNeverPutsRowsIntoTheHeader)
{
    struct Case
    {
        rlim_t limit;
        bool saveAgain;
    } cases[] = {{100, false}, {20000, false}, {20000, true}};
    for (const Case& c : cases) {
        const wxString p = Path(c.saveAgain ? "again.wtr" : c.limit < 1000 ? "text.wtr" : "pad.wtr");
        {
            WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({Make("A", 0, 7, 1)}));
            ASSERT_TRUE(f.Create(p));
            for (int i = 0; i < 15; ++i) {
                ASSERT_TRUE(f.AppendRow(i, std::vector<double>(8, double(i))));
                // Ten rows are on disk and the last five still in the buffer when Save fails.
                // Those five are the ones that could end up at a wrong offset.
                if (i == 9) {
                    ASSERT_TRUE(f.Flush());
                }
            }
            rlimit saved{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit cut = saved;
            cut.rlim_cur = c.limit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
            const bool saved1 = f.Save();
            // Lifting the limit here matters for the end of the block too: the writer's destructor
            // has to be able to write the remaining rows, or the file would lack them for another
            // reason than the one tested.
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
            ASSERT_FALSE(saved1) << "the header rewrite over the limit must fail";
            if (c.saveAgain) {
                ASSERT_TRUE(f.Save()) << f.GetLastError();
            }
        }
        WTRecordFile r;
        ASSERT_TRUE(r.Open(p)) << c.limit << ": " << r.GetLastError();
        ASSERT_EQ(r.GetRowsOnDisk(), 15) << c.limit;
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(r.GetStamp(i), i) << c.limit << " row " << i;
            EXPECT_EQ(r.GetValue(i, 7), double(i)) << c.limit << " row " << i;
        }
        if (c.saveAgain) {
            // A second Save that succeeds must leave a correct count. Without it the header may
            // still hold an older one, and Finish is then expected to bring it to 15.
            EXPECT_TRUE(r.CheckRowCount());
        } else if (!r.CheckRowCount()) {
            EXPECT_TRUE(r.Finish()) << "an old row count is mended by the recovery";
        }
        EXPECT_EQ(r.GetRowCount(), 15);
    }
}

// Numbers read from a file are whatever the file holds: out-of-range ones give an invalid
// time or the -1 markers, computed without overflow.
TEST_F(RecordFileTest, ValuesThatDoNotFitGiveNoTime)
{
    const wxString p = Path("huge.wtr");
    {
        WTRecordFile f(WTRecordFile::TypeValues,
                       WTRecordFile::CreateHeader({Make("F", -1, -1, 2), Make("G", -1, -1, 2)}));
        ASSERT_TRUE(f.Create(p));
        // 9.3e15 seconds still fit in 64 bits, but times 1000 they are 9.3e18, just over the limit
        // of about 9.22e18. 3e38 is near the largest float. The last value, 1.2e9, is exact as a
        // float and gives the valid time 1200000000615.
        for (const double seconds : {3e38, -3e38, 9.3e15, -9.3e15, 1.2e9})
            ASSERT_TRUE(f.AppendRow(int64_t(-1), {seconds, 0}));
        ASSERT_TRUE(f.Save());
    }
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(r.GetRowTime(row).IsValid()) << "row " << row;
    ASSERT_TRUE(r.GetRowTime(4).IsValid());
    EXPECT_EQ(r.GetRowTime(4).GetValue(), wxLongLong(int64_t(1.2e9f) * 1000 + 615))
        << "the stamp -1 taken as unsigned ends in 615 ms";
    EXPECT_FALSE(r.GetRowTime(5).IsValid()) << "no such row";

    // Moving the stamp by the zone's offset passes the 64-bit limits: no local time at all.
    // Near the limits without passing them the time of day is still a time of day.
    struct Case
    {
        const char* zone;
        int64_t stamp;
        bool noTime;
    } cases[] = {{"America/New_York", INT64_MAX, true},
                 {"America/New_York", INT64_MAX - 1000, true},
                 {"Europe/Berlin", INT64_MIN, true},
                 {"Europe/Berlin", INT64_MIN + 999, true},
                 {"UTC0", INT64_MIN, false},
                 {"America/New_York", INT64_MIN, false}};
    for (const Case& c : cases) {
        TimeZoneScope tz(c.zone);
        int32_t seconds = 0, ms = 0;
        WTRecordFile::ComputeTimeColumns(c.stamp, seconds, ms);
        EXPECT_EQ(seconds, -1) << c.zone << " " << c.stamp;
        if (c.noTime) {
            EXPECT_EQ(ms, -1) << c.zone << " " << c.stamp;
        } else {
            // The remainder of a negative number is negative in C++, so a stamp before 1970 needs
            // it brought back into the range of one day. This check would catch a plain remainder.
            EXPECT_TRUE(ms >= 0 && ms < 86400000) << c.zone << " " << c.stamp << ": " << ms;
        }
    }
}

// The repair computes the time columns from stamps read from the file.
TEST_F(RecordFileTest, RepairOfStampsNearTheLimits)
{
    TimeZoneScope tz("America/New_York");
    const wxString p = Path("limits.wtr");
    const int64_t good = int64_t(TimeZoneScope::Utc(2008, 1, 10, 21, 20, 0)) * 1000 + 5;
    const int64_t stamps[] = {INT64_MAX, INT64_MIN, good};
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        for (const int64_t stamp : stamps)
            ASSERT_TRUE(f.AppendRow(stamp, {7, 7, 1, 2, 3}));
        ASSERT_TRUE(f.Save());
    }
    WTRecordFile f;
    ASSERT_TRUE(f.Open(p));
    ASSERT_TRUE(f.RepairTimeColumns()) << f.GetLastError();
    EXPECT_EQ(f.GetValue(0, 0), -1.0);
    EXPECT_EQ(f.GetValue(0, 1), -1.0) << "INT64_MAX moved west passes the limit";
    EXPECT_EQ(f.GetValue(1, 0), -1.0) << "before 1970";
    EXPECT_GE(f.GetValue(1, 1), 0.0);
    EXPECT_LT(f.GetValue(1, 1), 86400000.0);
    int32_t s = 0, ms = 0;
    WTRecordFile::ComputeTimeColumns(good, s, ms);
    EXPECT_EQ(f.GetValue(2, 0), double(s));
    EXPECT_EQ(f.GetValue(2, 1), double(ms));
    EXPECT_EQ(ms, (21 * 3600 + 20 * 60) * 1000 + 5);
}

namespace {

std::vector<char> ReadAll(const std::string& path)
{
    std::vector<char> bytes(size_t(fs::file_size(path)));
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp || std::fread(bytes.data(), 1, bytes.size(), fp) != bytes.size())
        bytes.clear();
    if (fp)
        std::fclose(fp);
    return bytes;
}

// Replaces the whole file, so nothing of an earlier, longer one remains. The fclose is checked
// because stdio may write its last bytes only there. A failed ASSERT leaves just this function and
// marks the test as failed; the caller goes on.
void WriteAll(const std::string& path, const char* data, size_t size)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    ASSERT_EQ(std::fwrite(data, 1, size, fp), size);
    ASSERT_EQ(std::fclose(fp), 0);
}

// Runs body with writes beyond `limit` bytes of any file refused, as a full disk would.
template <typename Body>
void WithFileSizeLimit(rlim_t limit, Body body)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights. The body must return normally, since the lines after it
    // restore the limit and the signal handler.
    rlimit cut = saved;
    cut.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace

// A header rewrite that changes the row count's length, torn after every byte it could have
// written: the file as a power loss leaves it (new text up to the cut, the old after it)
// beside the journal the writer synced first. Every one opens with the new header.
TEST_F(RecordFileTest, HeaderRewriteTornAtAnyPointOpensFromTheJournal)
{
    const wxString p = Path("torn.wtr");
    const std::string name(p.fn_str());
    std::vector<char> before, after;
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(f.AppendRow(i, {0, 0, double(i), 1.5, 2.5}));
        ASSERT_TRUE(f.Save());
        before = ReadAll(name);
        for (int i = 9; i < 1000; ++i)
            ASSERT_TRUE(f.AppendRow(i, {0, 0, double(i), 1.5, 2.5}));
        ASSERT_TRUE(f.Save());
        after = ReadAll(name);
    }
    EXPECT_FALSE(fs::exists(WTRecordFile::JournalPath(name))) << "a finished rewrite leaves no journal";
    // The count grows from "9" to "1000", which makes the text three characters longer and shifts
    // everything after it. That shift is what makes a half-done rewrite hard to read.
    const size_t newLength = std::strlen(after.data());
    ASSERT_EQ(newLength, std::strlen(before.data()) + 3) << "9 rows became 1000";
    const std::string journal(after.data(), newLength + 1);

    const wxString torn = Path("cut.wtr");
    const std::string tornName(torn.fn_str());
    int unreadableWithoutJournal = 0;
    for (size_t cut = 0; cut <= newLength + 1; ++cut) {
        std::vector<char> bytes = after;
        // New text up to the cut, old text after it, with the 1000 rows left in place. Past the
        // row count the old text runs three characters ahead, so the join drops three characters.
        // Cut 0 is the old header untouched, and newLength + 1 is the new text complete with its
        // NUL.
        std::memcpy(bytes.data() + cut, before.data() + cut, 30000 - cut);
        // The torn file is opened twice. The first time the journal left from the previous round
        // is removed, to count the cuts that the header alone does not survive. The second time
        // the journal is there, and the new header must come through.
        WriteAll(tornName, bytes.data(), bytes.size());
        {
            ::unlink(WTRecordFile::JournalPath(tornName).c_str());
            WTRecordFile f;
            if (!f.Open(torn))
                ++unreadableWithoutJournal;
        }
        WriteAll(WTRecordFile::JournalPath(tornName), journal.data(), journal.size());
        WTRecordFile f;
        ASSERT_TRUE(f.Open(torn)) << "cut at " << cut << ": " << f.GetLastError();
        EXPECT_EQ(f.GetRowCount(), 1000) << "cut at " << cut;
        ASSERT_EQ(f.GetColumnCount(), 5) << "cut at " << cut;
        EXPECT_EQ(f.GetValue(999, 2), 999.0) << "cut at " << cut;
        EXPECT_FLOAT_EQ(f.GetValue(999, 4), 2.5f) << "cut at " << cut;
        // The recovery puts the header back in place and drops the journal.
        if (cut % 97 == 0) {
            // At cuts 0, 97, 194 and so on Finish runs as well, and the file must then open
            // without the journal.
            ASSERT_TRUE(f.Finish()) << f.GetLastError();
            EXPECT_FALSE(fs::exists(WTRecordFile::JournalPath(tornName)));
            WTRecordFile again;
            ASSERT_TRUE(again.Open(torn)) << "cut at " << cut;
            EXPECT_EQ(again.GetRowCount(), 1000);
        }
    }
    EXPECT_GT(unreadableWithoutJournal, 0) << "the cuts tried must include ones the text alone does not survive";

    // A journal cut short (no NUL at its end) is no journal: the header in place holds.
    for (size_t cut = 0; cut < journal.size(); cut += 7) {
        // The header in place is the complete old one with 9 rows. Each of these journals lacks at
        // least its NUL, so a count other than 9 would mean that an unfinished journal had been
        // believed.
        WriteAll(tornName, before.data(), before.size());
        WriteAll(WTRecordFile::JournalPath(tornName), journal.data(), cut);
        WTRecordFile f;
        ASSERT_TRUE(f.Open(torn)) << "journal cut at " << cut;
        EXPECT_EQ(f.GetRowCount(), 9);
    }
}

// The writer's own writes refused part-way: a journal that cannot be written stops the
// rewrite before it touches the header; one that was written outlives a rewrite cut short.
TEST_F(RecordFileTest, HeaderRewriteRefusedPartWayStaysReadable)
{
    const wxString p = Path("limit.wtr");
    const std::string name(p.fn_str());
    size_t oldLength = 0;
    {
        // A recording without rows is saved just to measure its header text, from which the limits
        // below are worked out.
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        ASSERT_TRUE(f.Save());
        oldLength = std::strlen(ReadAll(name).data());
    }
    // The new text is 3 bytes longer ("1000" rows for "0"), its journal one more (the NUL):
    // the limit of oldLength + 3 refuses the journal's last byte, 20000 the header's padding.
    for (const rlim_t limit : {rlim_t(40), rlim_t(oldLength / 2), rlim_t(oldLength + 3), rlim_t(20000)}) {
        SCOPED_TRACE(limit);
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        ASSERT_TRUE(f.Save());
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(f.AppendRow(i, {0, 0, double(i), 1.5, 2.5}));
        // The rows go out before the limit is set, so that the Save below can fail only on the
        // journal or the header, and the reader finds 1000 rows in each case.
        ASSERT_TRUE(f.Flush());
        bool saved = true;
        WithFileSizeLimit(limit, [&] { saved = f.Save(); });
        EXPECT_FALSE(saved);
        // The journal needs oldLength + 3 characters and the NUL, so oldLength + 4 bytes. Of the
        // four limits only 20000 allows that. There the header counts 1000 rows from the journal;
        // in the other three it is untouched and still says 0.
        const bool journalKept = limit >= oldLength + 4;
        EXPECT_EQ(journalKept, fs::exists(WTRecordFile::JournalPath(name)));
        {
            WTRecordFile r;
            ASSERT_TRUE(r.Open(p)) << r.GetLastError();
            EXPECT_EQ(r.GetRowCount(), journalKept ? 1000 : 0);
            EXPECT_EQ(r.GetRowsOnDisk(), 1000);
        }
        // With the limit gone, the same writer must be able to finish the job and remove the
        // journal it left.
        ASSERT_TRUE(f.Save()) << f.GetLastError();
        EXPECT_FALSE(fs::exists(WTRecordFile::JournalPath(name)));
        WTRecordFile r;
        ASSERT_TRUE(r.Open(p));
        EXPECT_TRUE(r.CheckRowCount());
        EXPECT_EQ(r.GetValue(999, 2), 999.0);
    }
}

// A new recording over an old one: the old stays whole until the new header is on disk, and
// a journal the old one left behind does not speak for the new one.
TEST_F(RecordFileTest, CreateOverAnExistingRecordingReplacesItOnlyWhenWritten)
{
    const wxString p = Path("over.wtr");
    const std::string name(p.fn_str());
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
        ASSERT_TRUE(f.Create(p));
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(f.AppendRow(i, {0, 0, double(i), 1.5, 2.5}));
        ASSERT_TRUE(f.Save());
    }
    ASSERT_EQ(0, ::chmod(name.c_str(), 0640));
    const std::vector<char> old = ReadAll(name);
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({Make("A", 0, 7, 1)}));
        bool created = true;
        // The limit lies inside the 30000-byte header area, so the new header cannot be completed.
        // As the old file must survive this, the new one has to be written elsewhere first and
        // only then take the old name.
        WithFileSizeLimit(10000, [&] { created = f.Create(p); });
        EXPECT_FALSE(created);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_FALSE(f.GetLastError().empty());
    }
    EXPECT_EQ(old, ReadAll(name)) << "the old recording is untouched";
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

    // A complete journal with the old five-column header is planted beside the file. If Create let
    // it stand, a reader could take the old header for the new recording, whose rows have eight
    // columns.
    WriteAll(WTRecordFile::JournalPath(name), old.data(), std::strlen(old.data()) + 1);
    {
        WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({Make("A", 0, 7, 1)}));
        ASSERT_TRUE(f.Create(p)) << f.GetLastError();
        ASSERT_TRUE(f.AppendRow(7, std::vector<double>(8, 3.0)));
        ASSERT_TRUE(f.Save());
    }
    WTRecordFile r;
    ASSERT_TRUE(r.Open(p));
    EXPECT_EQ(r.GetColumnCount(), 8);
    EXPECT_EQ(r.GetRowCount(), 1);
    EXPECT_EQ(r.GetValue(0, 7), 3.0);
    // The old file was set to 0640 above. Since a new file takes its place, those permissions have
    // to be carried over explicitly.
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the replaced recording's permissions stay";
}
