/*
 * Exercises WTValueRequests, which adds and removes a plug-in's measuring values, against a fake
 * owner instead of a running controller. Each test builds an Owner, a WTRequestList and a
 * WTValueRequests working on both, then sets the owner's mode, flags and permission to choose the
 * situation. Results are read from three places: the returned codes, the message types the owner
 * recorded, and the shared list. The owner and the list are declared before the WTValueRequests
 * that uses them, so they outlive it.
 */
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTRequestList.h"
#include "controller/core/WTValueRequests.h"
#include "core/WTMessage.h"
#include "core/WTRecordFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ovk;

namespace {

const KMXModeSet kAll(static_cast<int>(KMXModeSet::AllModes));

// Stands in for the controller: fixed answers come from plain fields a test can change between
// calls, and outgoing messages are kept instead of delivered. A restart is logged as -1 in the
// same vector as the message types, so a single comparison checks the order of both.
struct Owner : WTValueRequestOwner
{
    int GetMode() const override { return mode; }
    int32_t GetFlags() const override { return flags; }
    int CheckPermission(int, WTPluginConnection& p) override { return p.resultCode = permission; }
    WTRecordFile* GetRecordFile() override { return record; }
    const KMXValueEntryArray& GetSelectableValues() override { return catalogue; }
    void RestartRun() override
    {
        // The bit stays set until a test overwrites flags, so a test that needs another state
        // after a restart assigns flags anew.
        flags |= 0x8;
        sent.push_back(-1); // the restart, in order with the messages
    }
    void SendToPlugin(WTPluginConnection&, const WTMessage& m) override
    {
        sent.push_back(m.GetType());
        messages.push_back(m);
    }

    int mode = 1;
    int32_t flags = 0;
    int permission = 0;
    WTRecordFile* record = nullptr;
    // UTRMS has no order range (-1, -1), while UHAM accepts orders 0 to 99; requests in the tests
    // stay within these.
    KMXValueEntryArray catalogue{
        KMXValueEntry(KMXMeasuringValue("UTRMS", "", "", kAll, 3, 0, -1, -1, "V", "", 2), "UTRMS"),
        KMXValueEntry(KMXMeasuringValue("UHAM", "", "", kAll, 3, 0, 0, 99, "V", "", 2), "UHAM")};
    std::vector<int> sent;
    std::vector<WTMessage> messages;
};

WTRequest Ask(const char* name, int channel, int first = -1, int last = -1)
{
    WTRequest r;
    r.Set(name, name, kAll, 2, "", channel, first, last);
    return r;
}

} // namespace

TEST(WTValueRequests, AddTellsThePluginAndRestarts)
{
    Owner owner;
    WTRequestList list;
    WTValueRequests values(owner, list);
    WTPluginConnection p(1001, -1);

    // One code comes back per request, in request order: the unknown name gets 10 and does not
    // keep its neighbours from being added.
    EXPECT_EQ(values.AddValues({Ask("UTRMS", 1), Ask("NOPE", 1), Ask("UHAM", 2, 0, 4)}, &p, true),
              (std::vector<int>{0, 10, 0}));
    ASSERT_EQ(owner.sent, (std::vector<int>{-1, 11})) << "running interactively: restart, then the list";
    const WTMessage& m = owner.messages.back();
    // Two leading 32-bit integers take 8 bytes, then come four records of 62 bytes, 256 in all.
    // The second record therefore starts at 8 + 62.
    ASSERT_EQ(m.GetLength(), 8 + 62 * 4);
    int32_t flag = 0, n = 0;
    m.ReadInt32(0, flag);
    m.ReadInt32(4, n);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(n, 2);
    WTRequest r;
    ASSERT_TRUE(m.ReadRecord(8 + 62, r));
    EXPECT_EQ(r.GetName(), "UHAM2 (0:4)");

    // Stopped: only the list. Recording: stop, list, start.
    owner.sent.clear();
    owner.flags = 0x10;
    values.AddValue(Ask("UTRMS", 2), &p, false);
    EXPECT_EQ(owner.sent, (std::vector<int>{11}));
    owner.sent.clear();
    owner.flags = 0;
    owner.mode = 2;
    values.AddValue(Ask("UTRMS", 3), &p, false);
    EXPECT_EQ(owner.sent, (std::vector<int>{15, 11, 16}));

    // A refused permission is every request's code; nothing is sent.
    owner.sent.clear();
    owner.permission = 5;
    EXPECT_EQ(values.AddValues({Ask("UHAM", 1, 0, 1), Ask("UHAM", 1, 5, 6)}, &p, false), (std::vector<int>{5, 5}));
    EXPECT_TRUE(owner.sent.empty());
}

TEST(WTValueRequests, QueryLimitInInteractiveModeOnly)
{
    Owner owner;
    owner.flags = 0x10;
    WTRequestList list;
    WTValueRequests values(owner, list);
    WTPluginConnection p(1001, -1);
    int refused = -1;
    // Channels cycle through 1 to 3 and the order grows by 3 per round: i = 0, 1, 2 ask for order
    // 0, i = 3 for order 3. The gaps keep the orders from forming one continuous range, so the
    // query keeps growing until code 14 ends the loop.
    for (int i = 0; i < 60 && refused < 0; ++i)
        if (values.AddValue(Ask("UHAM", 1 + i % 3, 3 * (i / 3), 3 * (i / 3)), &p, false) == 14)
            refused = i;
    EXPECT_GT(refused, 0);
    EXPECT_LE(static_cast<int>(list.BuildQuery().length()), WTRequestList::kMaxQueryLength);
}

TEST(WTValueRequests, NothingChangesWhileARecordingStarts)
{
    Owner owner;
    WTRequestList list;
    WTValueRequests values(owner, list);
    WTPluginConnection p(1001, -1);
    ASSERT_EQ(values.AddValue(Ask("UTRMS", 1), &p, false), 0);
    const wxString query = list.BuildQuery();
    // 0x10 alone lets requests through in the other tests, so 0x40 is what causes the refusal
    // here.
    owner.flags = 0x40 | 0x10;
    owner.sent.clear();
    EXPECT_EQ(values.AddValue(Ask("UTRMS", 2), &p, false), 4);
    EXPECT_EQ(values.RemoveValue(Ask("UTRMS", 1), &p), 4);
    EXPECT_EQ(p.resultCode, 4);
    EXPECT_EQ(list.BuildQuery(), query);
    EXPECT_TRUE(owner.sent.empty());
}

TEST(WTValueRequests, RemoveReportsTheChanges)
{
    Owner owner;
    owner.flags = 0x10;
    WTRequestList list;
    WTValueRequests values(owner, list);
    WTPluginConnection p(1001, -1);
    ASSERT_EQ(values.AddValue(Ask("UHAM", 1, 0, 10), &p, false), 0);
    owner.sent.clear();
    // Orders 20 to 30 do not touch the requested 0 to 10, so nothing is removed and no message
    // goes out.
    EXPECT_EQ(values.RemoveValue(Ask("UHAM", 1, 20, 30), &p), 9);
    EXPECT_TRUE(owner.sent.empty());
    EXPECT_EQ(values.RemoveValue(Ask("UHAM", 1, 4, 6), &p), 0);
    ASSERT_EQ(owner.sent, (std::vector<int>{12}));
    const WTMessage& m = owner.messages.back();
    int32_t pairs = 0;
    m.ReadInt32(0, pairs);
    EXPECT_EQ(pairs, 2);
    // Cutting 4 to 6 out of 0 to 10 leaves 0 to 3 and 7 to 10. The message holds the 4-byte count
    // and six records, 376 bytes.
    EXPECT_EQ(m.GetLength(), 4 + 62 * (4 + 2));

    owner.flags = 0;
    owner.sent.clear();
    EXPECT_EQ(values.RemoveValue(Ask("UHAM", 1, 0, 3), &p), 0);
    EXPECT_EQ(owner.sent, (std::vector<int>{-1, 12})) << "restarting: no start message";
}

TEST(WTValueRequests, RecordFileColumnsAreTheBlocks)
{
    Owner owner;
    WTRequestList list;
    WTValueRequests values(owner, list);
    WTPluginConnection p(1001, -1);
    values.AddValue(Ask("UTRMS", 1), &p, false);
    values.AddValue(Ask("UHAM", 1, 0, 2), &p, false);
    const char* t = std::getenv("TMPDIR");
    const wxString path = wxString(t ? t : "/tmp") + "/columns.wtr";
    WTRecordFile* file = values.CreateRecordFile(path, WTRecordFile::TypeValues, "OVK,KMX8,1,4.066");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetColumnCount(), list.GetValueCount());
    ASSERT_EQ(file->GetRequests().size(), list.GetBlocks().size());
    EXPECT_EQ(file->GetRequests()[1].GetName(), "UHAM1 (0:2)");
    EXPECT_EQ(file->GetHeader()->GetDeviceIdn(), "OVK,KMX8,1,4.066");
    // The caller owns the returned file; it is deleted before the same path is used again below.
    delete file;
    EXPECT_EQ(values.CreateRecordFile("/nonexistent/dir/x.wtr", WTRecordFile::TypeValues, ""), nullptr);

    // In recording mode a plug-in only gets what the recording has.
    WTRecordFile* rec = values.CreateRecordFile(path, WTRecordFile::TypeValues, "");
    owner.record = rec;
    owner.mode = 3;
    EXPECT_EQ(values.AddValue(Ask("UTRMS", 2), &p, false), 4);
    EXPECT_EQ(values.AddValue(Ask("UHAM", 1, 1, 2), &p, false), 7) << "recorded, and already received";
    delete rec;
}
