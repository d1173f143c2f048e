// The growing recording's syncer: a sync asked for runs on its own thread and its failure is
// handed to the owner; and a recording's per-cycle flush no longer waits for the disk, while its
// close still puts everything there.
#include "core/WTRecordFile.h"
#include "core/WTRequest.h"
#include "core/WTRecordSyncer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using ovk::WTRecordFile;
using ovk::WTRecordSyncer;

namespace {

// Asks until the syncer has answered (its thread runs when the machine lets it).
int ErrorOfASync(WTRecordSyncer& syncer)
{
    for (int i = 0; i < 2000; ++i) {
        if (const int error = syncer.TakeError())
            return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

} // namespace

TEST(WTRecordSyncer, AFailedSyncIsHandedOnceAndAGoodOneIsNoError)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    {
        WTRecordSyncer syncer(pipe[1]); // a pipe cannot be synced
        syncer.Request();
        EXPECT_EQ(ErrorOfASync(syncer), EINVAL);
        EXPECT_EQ(syncer.TakeError(), 0) << "handed once";
    }
    ::close(pipe[0]);
    ::close(pipe[1]);

    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/syncer.XXXXXX";
    const int fd = ::mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "rows", 4), 4);
    {
        WTRecordSyncer syncer(fd);
        syncer.Request();
        syncer.Request();
    } // waits for the sync in progress
    ::close(fd);
    ::unlink(path.c_str());
}

TEST(WTRecordSyncer, ARecordingFlushedEveryCycleKeepsEveryRow)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/synced.wtr";
    ovk::WTRequest date, value;
    date.Set("DATE_MS", "*TST? 20", ovk::KMXModeSet(31), 6, "", -1, -1, -1);
    value.Set("UTRMS", "UTRMS", ovk::KMXModeSet(31), 2, "", 1, -1, -1);
    {
        WTRecordFile file(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({date, value}));
        ASSERT_TRUE(file.Create(path)) << file.GetLastError();
        for (int k = 0; k < 300; ++k) {
            ASSERT_TRUE(file.AppendRow(1700000000000LL + k, {double(k), double(k) / 2}));
            ASSERT_TRUE(file.Flush()) << file.GetLastError();
            if (k == 0) // once, so that the per-cycle sync falls due and goes to the syncer
                std::this_thread::sleep_for(std::chrono::milliseconds(WTRecordFile::kSyncIntervalMs + 50));
        }
        ASSERT_TRUE(file.Save());
    }
    WTRecordFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_EQ(file.GetRowCount(), 300);
    EXPECT_EQ(file.GetStamp(299), 1700000000299LL);
    EXPECT_FLOAT_EQ(float(file.GetValue(299, 1)), 149.5f);
    ::unlink(path.c_str());
}
