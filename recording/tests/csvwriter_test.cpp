// The table writer and its CSV form: line layout, limits per file and the numbered files,
// the settings attributes, and every way writing can fail.
#include "recording/export/WTCSVWriter.h"

#include "TestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using ovk::WTCSVWriter;
using ovk::WTTableWriterBase;
using Row = WTTableWriterBase::Row;
using wttest::ReadFile;

// Checks quoting against the separator in force when each row is written, and that the finished
// file alone remains in the directory.
TEST(CSVWriter, LinesAreCellsJoinedByTheSeparator)
{
    const std::string dir = wttest::MakeTempDir();
    WTCSVWriter w;
    w.SetFileName(dir + "/plain.csv");
    EXPECT_EQ(w.WriteRow({"x"}), WTTableWriterBase::kNoFile);
    ASSERT_EQ(w.BeginFile(), 0);
    EXPECT_EQ(w.WriteRow({"a", "b;c", "", "d\"e"}), 0);
    EXPECT_EQ(w.WriteRow({}), 0);                 // empty: nothing written, not counted
    EXPECT_EQ(w.GetRowsInFile(), 1u);
    EXPECT_EQ(w.WriteRow({"line\nbreak", "cr\rhere", "plain \"x", "1,5"}), 0);
    // From here a tab needs quotes and a semicolon does not, so "c;d" stays bare while "a\tb" is
    // quoted.
    w.SetSeparator('\t');
    EXPECT_EQ(w.WriteRow({"1", "2", "a\tb", "c;d"}), 0);
    // Nothing under the target's name until the file is complete.
    EXPECT_FALSE(wttest::FileExists(dir + "/plain.csv"));
    ASSERT_EQ(w.Finish(), 0);
    // Quoted only where the cell holds the separator, a quote, CR or LF; quotes doubled.
    EXPECT_EQ(ReadFile(dir + "/plain.csv"), "a;\"b;c\";;\"d\"\"e\"\n"
                                            "\"line\nbreak\";\"cr\rhere\";\"plain \"\"x\";1,5\n"
                                            "1\t2\t\"a\tb\"\tc;d\n");
    EXPECT_EQ(wttest::ListDir(dir), std::vector<std::string>{"plain.csv"});
    EXPECT_EQ(w.GetFileCounter(), 1);
}

// Four header lines and one data line fill the limit of 5, so the second data line of each file is
// refused. MarkHeaderEnd is not called here, which is why the header lines count.
TEST(CSVWriter, RowLimitCountsHeaderLinesAndNumbersTheFiles)
{
    const std::string dir = wttest::MakeTempDir();
    WTCSVWriter w;
    w.SetFileName(dir + "/run.csv");
    w.SetMaxRows(5);
    std::vector<int> results;
    for (int file = 0; file < 2; ++file)
    {
        // Beginning the second file completes the first and starts the line count afresh;
        // otherwise its header lines would already be refused.
        ASSERT_EQ(w.BeginFile(), 0);
        for (const char* h : {"h1", "h2", "h3", "cols"})
            ASSERT_EQ(w.WriteRow({h}), 0);
        results.push_back(w.WriteRow({"data", std::to_string(file)}));
        results.push_back(w.WriteRow({"more"}));
    }
    ASSERT_EQ(w.Finish(), 0);
    // The 2 is kRowLimit. A refused row is not carried over to the next file; the caller has to
    // write it again.
    EXPECT_EQ(results, (std::vector<int>{0, 2, 0, 2}));
    EXPECT_EQ(ReadFile(dir + "/run_00001.csv"), "h1\nh2\nh3\ncols\ndata;0\n");
    EXPECT_EQ(ReadFile(dir + "/run_00002.csv"), "h1\nh2\nh3\ncols\ndata;1\n");
    EXPECT_EQ(w.GetWrittenFiles().size(), 2u);
}

// The limit is inclusive and counts the line end: a line may take the file to exactly 1000 bytes
// but not to 1001.
TEST(CSVWriter, SizeLimitAtTheBoundary)
{
    const std::string dir = wttest::MakeTempDir();
    WTCSVWriter w;
    w.SetFileName(dir + "/size");
    w.SetMaxFileSize(1000);
    ASSERT_EQ(w.BeginFile(), 0);
    const std::string cell98(98, 'x');            // 99-byte lines
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(w.WriteRow({cell98}), 0);       // 990 bytes
    EXPECT_EQ(w.WriteRow({std::string(10, 'y')}), WTTableWriterBase::kSizeLimit);   // to 1001
    EXPECT_EQ(w.WriteRow({std::string(9, 'y')}), 0);                                // to 1000
    // Ten full lines, the refused one and the nine-character one make 12, so this count can exceed
    // the lines in the file.
    EXPECT_EQ(w.GetRowsInFile(), 12u);            // the refused row was counted
    // A row longer than the limit is refused also by a fresh file.
    ASSERT_EQ(w.BeginFile(), 0);
    EXPECT_EQ(w.WriteRow({std::string(1000, 'z')}), WTTableWriterBase::kSizeLimit);
    // ... unless the caller insists (the export does so for a fresh file's first row).
    EXPECT_EQ(w.WriteRow({std::string(1000, 'z')}, true), 0);
    ASSERT_EQ(w.Finish(), 0);
    EXPECT_EQ(ReadFile(dir + "/size_00001").size(), 1000u);   // no extension, no dot
    // 1000 characters plus the line end; the refused attempt before it left no bytes behind.
    EXPECT_EQ(ReadFile(dir + "/size_00002").size(), 1001u);
}

// Only names are computed, so nothing is created under /data. Either limit alone turns numbering
// on, and the number goes before the last extension only, whose case is kept.
TEST(CSVWriter, FileNamesPerLimit)
{
    WTCSVWriter w;
    w.SetFileName("/data/run.csv");
    EXPECT_EQ(w.PathForFile(1), "/data/run.csv");       // no limit: the name unchanged
    w.SetMaxFileSize(10);
    EXPECT_EQ(w.PathForFile(1), "/data/run_00001.csv");
    EXPECT_EQ(w.PathForFile(100000), "/data/run_100000.csv");
    w.SetFileName("/data/run.backup.CSV");
    EXPECT_EQ(w.PathForFile(2), "/data/run.backup_00002.CSV");
}

// Reads each combination of attributes into a fresh writer, then checks that written settings read
// back the same.
TEST(CSVWriter, SettingsAttributes)
{
    struct Case { const char* sep; const char* rows; const char* size; char wantSep;
                  std::uint32_t wantRows; std::uint64_t wantSize; bool ok; };
    // A null leaves the attribute out. An empty separator falls back to the semicolon, "12x" reads
    // as 12, and "lots" is unreadable and so means no limit. The last two rows are refused: one
    // exceeds 64 bits, the other is 2^32, one more than a line limit can hold.
    const Case cases[] = {
        {"\t", "65500", nullptr, '\t', 65500, WTTableWriterBase::kNoLimit, true},
        {",", nullptr, "-1", ',', WTTableWriterBase::kNoLimit, WTTableWriterBase::kNoLimit, true},
        {"", "12x", "1048576", ';', 12, 1048576, true},
        {";abc", "lots", " 4294967295", ';', WTTableWriterBase::kNoLimit, 4294967295u, true},
        {" ", nullptr, nullptr, ' ', WTTableWriterBase::kNoLimit, WTTableWriterBase::kNoLimit, true},
        // 10000000 KB, the largest the dialog offers, beyond 32 bits: held as it is.
        {nullptr, nullptr, "10240000000", ';', WTTableWriterBase::kNoLimit, 10240000000ull, true},
        {nullptr, nullptr, "99999999999999999999", ';', 0, 0, false},
        {nullptr, "4294967296", nullptr, ';', 0, 0, false},
    };
    for (const Case& c : cases)
    {
        TiXmlElement e("exportsettings");
        e.SetAttribute("filename", "/x/out.csv");
        if (c.sep) e.SetAttribute("csvseparator", c.sep);
        if (c.rows) e.SetAttribute("maxnumrows", c.rows);
        if (c.size) e.SetAttribute("maxfilesize", c.size);
        WTCSVWriter w;
        ASSERT_EQ(w.ReadXml(e), c.ok) << (c.size ? c.size : "") << (c.rows ? c.rows : "");
        if (!c.ok)
        {
            // A refusal must come with a reason; the other members are not compared, as their
            // expected values in the table are placeholders.
            EXPECT_FALSE(w.GetError().empty());
            continue;
        }
        EXPECT_EQ(w.GetSeparator(), c.wantSep);
        EXPECT_EQ(w.GetMaxRows(), c.wantRows);
        EXPECT_EQ(w.GetMaxFileSize(), c.wantSize);
        EXPECT_EQ(w.GetFileName(), "/x/out.csv");
    }
    // The file name is the one attribute that has no default.
    TiXmlElement noName("exportsettings");
    WTCSVWriter w;
    EXPECT_FALSE(w.ReadXml(noName));

    TiXmlElement out("exportsettings");
    w.SetFileName("a.csv");
    w.SetSeparator('\t');
    w.SetMaxRows(7);
    w.WriteXml(out);
    EXPECT_STREQ(out.Attribute("filename"), "a.csv");
    EXPECT_STREQ(out.Attribute("maxnumrows"), "7");
    // No limit is written out as a number rather than omitted, and reads back as no limit.
    EXPECT_STREQ(out.Attribute("maxfilesize"), "4294967295");
    EXPECT_STREQ(out.Attribute("csvseparator"), "\t");
    WTCSVWriter back;
    ASSERT_TRUE(back.ReadXml(out));
    EXPECT_EQ(back.GetSeparator(), '\t');
    EXPECT_EQ(back.GetMaxRows(), 7u);
}

// A failed open leaves the writer without a file: rows are turned away with kNoFile, and Finish
// has nothing to complete and returns 0.
TEST(CSVWriter, OpenFailureIsReported)
{
    WTCSVWriter w;
    w.SetFileName(wttest::MakeTempDir() + "/no/such/dir/out.csv");
    EXPECT_EQ(w.BeginFile(), WTTableWriterBase::kOpenFailed);
    EXPECT_NE(w.GetError().find("out.csv"), std::string::npos);
    EXPECT_EQ(w.WriteRow({"a"}), WTTableWriterBase::kNoFile);
    EXPECT_EQ(w.Finish(), 0);
}

// Puts a finished file in place, then makes a second export to the same name fail midway. SIGXFSZ
// has to be ignored because its default action ends the process; ignored, the oversized write
// returns an error that the writer can report.
TEST(CSVWriter, WriteFailureRemovesTheFileAndKeepsTheTarget)
{
    const std::string dir = wttest::MakeTempDir();
    const std::string target = dir + "/full.csv";
    {
        WTCSVWriter old;
        old.SetFileName(target);
        ASSERT_EQ(old.BeginFile(), 0);
        old.WriteRow({"previous"});
        ASSERT_EQ(old.Finish(), 0);
    }
    // A file-size resource limit makes the disk "full" at 100 kB for this process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = 0;
    {
        // The inner scope destroys the writer before the directory is listed, so its temporary
        // file must be gone by then.
        WTCSVWriter w;
        w.SetFileName(target);
        ASSERT_EQ(w.BeginFile(), 0);
        // Each line takes 22 bytes, so 20000 lines would come to 440000, well past the limit of
        // 100000.
        for (int i = 0; i < 20000 && result == 0; ++i)
            result = w.WriteRow({"0123456789", "0123456789"});
        // Buffered output may hide the failure until the file is completed, so Finish is given the
        // chance to report it.
        if (result == 0)
            result = w.Finish();
        EXPECT_NE(w.GetError().find("full.csv"), std::string::npos) << w.GetError();
        // The failure sticks: finishing again must not put the truncated file in place of the
        // earlier one.
        EXPECT_EQ(w.Finish(), WTTableWriterBase::kWriteFailed);
    }
    // Restored before the checks below, since the limit applies to the whole process and would
    // affect later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, WTTableWriterBase::kWriteFailed);
    EXPECT_EQ(ReadFile(target), "previous\n");
    EXPECT_EQ(wttest::ListDir(dir), std::vector<std::string>{"full.csv"});
}

} // namespace
