// The live store past its memory share: the records go on in a file of the store's own, all
// readable in order, the file gone with the store (and with a process killed by a signal),
// files of dead processes removed, and a file that cannot be made or cannot grow reported
// while the store keeps what it has.
#include "plugin/framework/WTPlugFifoSrc.h"
#include "plugin/framework/WTPlugFifoSrcFile.h"
#include "plugin/framework/WTValueList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ovk;
namespace fs = std::filesystem;

namespace {

class FifoStoreFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = fs::path(tmp ? tmp : "/tmp") /
                ("wtstore-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // 1 MiB in memory, 1 MiB mapped: a few thousand records reach the file.
    WTPlugFifoSrc::Options Small(std::vector<std::string> dirs = {}) const
    {
        WTPlugFifoSrc::Options o;
        o.memoryBytes = 1u << 20;
        o.mappedBytes = 1u << 20;
        o.directories = dirs.empty() ? std::vector<std::string>{m_dir.string()} : dirs;
        return o;
    }

    // Record i holds count(i) values i + k / 1000.
    static int CountOf(int i) { return i < 9000 || i >= 9500 ? 100 : 7; }
    static double ValueOf(int i, int k) { return i + k / 1000.0; }
    static bool Push(WTPlugFifoSrc& src, int i)
    {
        std::vector<double> v(size_t(CountOf(i)));
        for (int k = 0; k < CountOf(i); ++k)
            v[size_t(k)] = ValueOf(i, k);
        return src.Append(1000 + i, v.data(), CountOf(i)) == i;
    }

    // Store files this process has open (their names are gone, the kernel says "(deleted)").
    static int OpenStoreFiles()
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = fs::read_symlink(e.path(), ec).string();
            if (!ec && target.find(WTPlugFifoSrcFile::kPrefix) != std::string::npos)
                ++n;
        }
        return n;
    }
    int FilesInDir() const { return int(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator())); }

    fs::path m_dir;
    WTValueList m_values;
};

} // namespace

TEST_F(FifoStoreFileTest, RecordsPastTheMemoryShareStayReadableInOrder)
{
    const int n = 20000; // some 16 MB, most of it in the file
    {
        WTPlugFifoSrc src(m_values, Small());
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(Push(src, i)) << i;
        ASSERT_EQ(src.GetCount(), n);
        EXPECT_TRUE(src.GetStoreError().empty());
        EXPECT_GT(src.GetFileBytes(), 10u << 20);
        EXPECT_LE(src.GetResidentBytes(), (2u << 20) + (1u << 20)) << "memory share + mapped share + slack";
        EXPECT_EQ(OpenStoreFiles(), 1);
        EXPECT_EQ(FilesInDir(), 0) << "the file has no name while the store lives";

        // In order through the plot's range read, then at random through every getter (each
        // jump may map a chunk and unmap another).
        std::vector<double> column(static_cast<size_t>(n));
        src.GetValues(0, n, 5, column.data());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(column[size_t(i)], ValueOf(i, 5)) << i;
        std::mt19937 rng(5);
        std::vector<double> row(100);
        for (int t = 0; t < 3000; ++t) {
            const int i = int(rng() % unsigned(n));
            ASSERT_EQ(src.GetValueCount(i), CountOf(i));
            ASSERT_EQ(src.GetStamp(i), 1000 + i);
            ASSERT_TRUE(src.GetRecord(i, row.data()));
            ASSERT_EQ(row[size_t(CountOf(i) - 1)], ValueOf(i, CountOf(i) - 1)) << i;
            ASSERT_EQ(src.GetValue(i, 3), ValueOf(i, 3));
        }
        EXPECT_LE(src.GetResidentBytes(), (2u << 20) + (1u << 20));

        // Cleared, the file gives its space back and takes new records again.
        src.Clear();
        EXPECT_EQ(src.GetCount(), 0);
        EXPECT_EQ(src.GetFileBytes(), 0u);
        for (int i = 0; i < 5000; ++i)
            ASSERT_TRUE(Push(src, i));
        EXPECT_EQ(src.GetValue(4999, 99), ValueOf(4999, 99));
    }
    EXPECT_EQ(OpenStoreFiles(), 0) << "the store's file is gone with it";
    EXPECT_EQ(FilesInDir(), 0);
}

// A plug-in ended by a signal (no destructors run) leaves no file behind either.
TEST_F(FifoStoreFileTest, ProcessEndedBySignalLeavesNoFile)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WTValueList values;
        WTPlugFifoSrc src(values, Small());
        for (int i = 0; i < 5000; ++i)
            Push(src, i);
        const char ok = src.GetFileBytes() > 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y') << "the child's store reached its file";
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(FilesInDir(), 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(FifoStoreFileTest, FilesOfDeadProcessesAreRemovedAtStart)
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string prefix = WTPlugFifoSrcFile::kPrefix;
    auto make = [&](const std::string& name) { std::ofstream(m_dir / name) << "x"; };
    const std::string stale = prefix + std::to_string(gone) + "-a1B2c3";
    const std::string mine = prefix + std::to_string(getpid()) + "-d4E5f6";
    const std::string init = prefix + "1-g7H8i9"; // pid 1 always runs
    const std::string other = prefix + std::to_string(gone) + "-toolongname";
    make(stale);
    make(mine);
    make(init);
    make(other);
    make("notes.txt");
    fs::create_directory(m_dir / (prefix + std::to_string(gone) + "-dirdir"));

    WTPlugFifoSrc src(m_values, Small());
    EXPECT_FALSE(fs::exists(m_dir / stale));
    for (const std::string& kept : {mine, init, other, std::string("notes.txt")})
        EXPECT_TRUE(fs::exists(m_dir / kept)) << kept;
    EXPECT_TRUE(fs::is_directory(m_dir / (prefix + std::to_string(gone) + "-dirdir")));
}

// No directory takes the file: the store keeps its memory share, drops what follows, says
// why, and stays consistent.
TEST_F(FifoStoreFileTest, FileThatCannotBeMadeIsReported)
{
    std::ofstream(m_dir / "plain") << "a file where a folder should be";
    const std::string blocked = (m_dir / "plain" / "wattora").string();
    WTPlugFifoSrc src(m_values, Small({blocked}));
    int kept = 0;
    for (int i = 0; i < 3000; ++i) {
        if (Push(src, i))
            ++kept;
        else
            break;
    }
    ASSERT_GT(kept, 1000);
    EXPECT_NE(src.GetStoreError().find(blocked), std::string::npos) << src.GetStoreError();
    for (int i = 0; i < 50; ++i) {
        std::vector<double> v(100, 1.0);
        EXPECT_EQ(src.Append(i, v.data(), 100), -1);
    }
    EXPECT_EQ(src.GetCount(), kept);
    EXPECT_EQ(src.GetValue(kept - 1, 99), ValueOf(kept - 1, 99));
    EXPECT_TRUE(std::isnan(src.GetValue(kept, 0)));
    EXPECT_LE(src.GetResidentBytes(), (1u << 20) + 4096);
}

// The disk fills part-way (a file-size limit stands for it): every record kept so far stays
// readable, new ones are dropped with the reason, and once there is room again the store goes
// on from where it stopped.
TEST_F(FifoStoreFileTest, FullDiskKeepsWhatItHasAndGoesOnWhenThereIsRoom)
{
    WTPlugFifoSrc src(m_values, Small());
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 3u << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int kept = 0;
    while (kept < 20000 && Push(src, kept))
        ++kept;
    const std::string error = src.GetStoreError();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_LT(kept, 20000) << "the limit was reached";
    EXPECT_GT(src.GetFileBytes(), 0u);
    EXPECT_LE(src.GetFileBytes(), 3u << 20);
    EXPECT_NE(error.find("cannot grow"), std::string::npos) << error;
    EXPECT_EQ(src.GetCount(), kept);
    std::vector<double> column(static_cast<size_t>(kept));
    src.GetValues(0, kept, 0, column.data());
    for (int i = 0; i < kept; ++i)
        ASSERT_EQ(column[size_t(i)], ValueOf(i, 0)) << i;

    // Room again: the next record gets the next index.
    ASSERT_TRUE(Push(src, kept));
    EXPECT_TRUE(src.GetStoreError().empty());
    EXPECT_EQ(src.GetCount(), kept + 1);
    EXPECT_EQ(src.GetValue(kept, 1), ValueOf(kept, 1));
}
