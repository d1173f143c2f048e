/*
 * Saves real files through WTSafeOutputFile and checks what is left on disk: the bytes, links,
 * permission bits and names. The fixture gives each test an empty directory, so a listing of it
 * shows whatever a save left behind. Tests save through one helper that runs Open, Write and
 * Commit in that order and lets the writer go before the checks; the discard test drives the
 * writer itself and leaves out Commit.
 */
#include "core/WTSafeOutputFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using ovk::WTSafeOutputFile;
namespace fs = std::filesystem;

namespace {

class SafeOutputFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        dir = fs::path(tmp ? tmp : "/tmp") /
              ("wtsafe-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run can leave this directory behind, and process ids are reused; old files in
        // it would upset the checks of names.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static bool Save(const std::string& path, const std::string& text)
    {
        WTSafeOutputFile out;
        // The first failing step ends the chain, and the writer is destroyed on return, so callers
        // look at the disk only after it has let go.
        return out.Open(path) && out.Write(text.data(), text.size()) && out.Commit();
    }
    static std::string Read(const fs::path& p)
    {
        // A file that cannot be opened reads as an empty string, so comparing with non-empty text
        // also proves that the file exists.
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Put(const fs::path& p, const std::string& text)
    {
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the next call looks at it.
        std::ofstream(p, std::ios::binary) << text;
    }
    // Everything in the directory: no temporary may stay behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

} // namespace

// Saving over a link used to replace the link by a regular file and leave the file it pointed
// to with its old bytes.
TEST_F(SafeOutputFileTest, SavesThroughSymbolicLinks)
{
    fs::create_directories(dir / "data");
    Put(dir / "data" / "real.csv", "old");
    fs::create_symlink("data/real.csv", dir / "link.csv");              // relative
    fs::create_symlink(dir / "link.csv", dir / "chain.csv");            // absolute, to a link
    fs::create_symlink("data/missing.csv", dir / "dangling.csv");       // to nothing yet

    ASSERT_TRUE(Save((dir / "link.csv").string(), "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(Read(dir / "data" / "real.csv"), "new");

    ASSERT_TRUE(Save((dir / "chain.csv").string(), "newer"));
    EXPECT_TRUE(fs::is_symlink(dir / "chain.csv"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(Read(dir / "data" / "real.csv"), "newer");

    ASSERT_TRUE(Save((dir / "dangling.csv").string(), "first"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));
    EXPECT_EQ(Read(dir / "data" / "missing.csv"), "first");

    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    WTSafeOutputFile out;
    EXPECT_FALSE(out.Open((dir / "loop-a").string()));
    EXPECT_NE(out.GetError().find("loop-a"), std::string::npos) << out.GetError();

    EXPECT_EQ(Names(), (std::vector<std::string>{"chain.csv", "dangling.csv", "data", "link.csv",
                                                 "loop-a", "loop-b"}));
}

// Saving used to reset a private file to the umask's default.
TEST_F(SafeOutputFileTest, KeepsThePermissionsOfTheFileItReplaces)
{
    // The umask belongs to the whole process, so it is fixed here and put back at the end; with
    // 022 a new file asked for as 0666 gets 0644.
    const mode_t oldMask = umask(022);
    // None of these modes equals the 0644 that the umask would give, so a mode that was reset
    // cannot pass unnoticed.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755)}) {
        const fs::path p = dir / "kept.kmx";
        Put(p, "old");
        ASSERT_EQ(chmod(p.c_str(), mode), 0);
        ASSERT_TRUE(Save(p.string(), "new"));
        struct stat st{};
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        EXPECT_EQ(Read(p), "new");
    }
    // Through a link the permissions of the file it points to count.
    Put(dir / "private.csv", "x");
    ASSERT_EQ(chmod((dir / "private.csv").c_str(), 0600), 0);
    fs::create_symlink("private.csv", dir / "via.csv");
    ASSERT_TRUE(Save((dir / "via.csv").string(), "y"));
    struct stat st{};
    ASSERT_EQ(stat((dir / "private.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(Save((dir / "fresh.csv").string(), "z"));
    ASSERT_EQ(stat((dir / "fresh.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file follows the umask";
    umask(oldMask);
}

// The temporary name used to be the target's name with more added, so a name near the limit
// could not be saved at all.
TEST_F(SafeOutputFileTest, NamesUpToTheLimitCanBeSaved)
{
    const long max = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(max, 10);
    for (const long length : {max, max - 4}) {
        // With the usual limit of 255 this builds 251 letters plus .csv, exactly 255; the second
        // round gives 251 in all.
        const std::string name = std::string(size_t(length - 4), 'n') + ".csv";
        ASSERT_TRUE(Save((dir / name).string(), "long")) << length;
        EXPECT_EQ(Read(dir / name), "long");
        fs::remove(dir / name);
    }
    EXPECT_TRUE(Names().empty());
}

TEST_F(SafeOutputFileTest, DiscardLeavesTheTargetAsItWas)
{
    Put(dir / "keep.csv", "old");
    fs::create_symlink("keep.csv", dir / "to-keep.csv");
    {
        // The inner block ends the writer's life before the checks: its four bytes must reach
        // neither keep.csv nor a leftover file beside it.
        WTSafeOutputFile out;
        ASSERT_TRUE(out.Open((dir / "to-keep.csv").string()));
        ASSERT_TRUE(out.Write("half", 4));
        // Destroyed without Commit.
    }
    EXPECT_EQ(Read(dir / "keep.csv"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"keep.csv", "to-keep.csv"}));
}
