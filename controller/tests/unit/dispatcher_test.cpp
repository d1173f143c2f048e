// The controller's handling of each message a plug-in sends: payload checks, result codes,
// answers, configuration slots, exclusive access and instrument commands.

#include "FakeHostOwner.h"

#include "controller/core/WTPluginDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ovk::test {
namespace {

// Builds a record that passes the dispatcher's checks, so that a test spoils only the field it is
// about. The record starts zeroed and the copies are cut to the size of their fields; a text that
// fills its field completely therefore has no NUL after it.
WTRequestRecord Record(const char* value, const char* request)
{
    WTRequestRecord r{};
    std::memcpy(r.value, value, std::min(std::strlen(value), sizeof r.value));
    std::memcpy(r.request_string, request, std::min(std::strlen(request), sizeof r.request_string));
    r.modes = 31;
    r.datatype = 2;
    r.channel = 1;
    // Both ends at -1 mean that no list range is given; a test that wants one sets the two fields
    // itself.
    r.minlist = -1;
    r.maxlist = -1;
    return r;
}

// Sets up a host with one greeted plug-in in interactive mode. Messages go straight into the
// dispatcher as if p had sent them, without a trip through the connection; the answers do go out
// to the fake plug-in, where Take collects them. What the dispatcher asks of the controller shows
// up in the fake owner, as calls, logs, flags and written commands.
class DispatcherTest : public ::testing::Test
{
protected:
    DispatcherTest() : host(owner, &owner)
    {
        BindHost(owner, host);
        owner.mode = WTCtrlMode::kInteractive;
        p = AcceptGreeted(host, plugin);
        // Drops what the greeting sent, so that later Take calls return only answers to the test's
        // own messages.
        plugin.Take();
    }
    // Runs before the members are destroyed, so the connections go while the owner and the fake
    // plug-in still exist.
    ~DispatcherTest() override { host.DeleteAllPlugins(); }

    void Handle(const WTMessage& m) { host.GetDispatcher().Handle(*p, m); }
    // A message with n zero bytes as its payload, for tests where the length matters more than the
    // content.
    WTMessage Bytes(int32_t type, size_t n)
    {
        std::vector<uint8_t> zero(n, 0);
        return WTMessage(type, zero.data(), n);
    }

    // Declared before the host because the host's constructor is given the owner; members are
    // built in this order.
    FakeHostOwner owner;
    WTPluginHost host;
    FakePlugin plugin;
    // The host's connection for plugin, borrowed; it is gone once the host drops the plug-in.
    WTPluginConnection* p = nullptr;
};

// The payload is a 4-byte flag followed by whole records of 62 bytes. So 4 is a valid message with
// no records and 66 one with a single record, while 0 and 2 are too short for the flag and 65
// leaves a record one byte short.
TEST_F(DispatcherTest, AddValuesChecksTheLengthFirst)
{
    struct Row
    {
        size_t length;
        bool accepted;
    };
    for (const Row& row : {Row{0, false}, Row{2, false}, Row{65, false}, Row{4, true}, Row{66, true}}) {
        SCOPED_TRACE(row.length);
        owner.calls.clear();
        // Cleared for each row, or the 10 of a refused row would still be there when an accepted
        // one is checked.
        p->resultCode = 0;
        WTMessage m = Bytes(WTPROTOCOL_ADDVALUES, row.length);
        if (row.length == 66) {
            WTRequestRecord r = Record("URMS", "URMS?");
            // The record starts after the 4-byte flag, which stays zero.
            std::memcpy(m.GetData() + 4, &r, sizeof r);
        }
        Handle(m);
        EXPECT_EQ(p->resultCode, row.accepted ? 0 : 10);
        // The fake owner logs the number of records and then the flag: 66 bytes give (66 - 4) / 62
        // = 1, so the call reads "AddValues 1 0".
        EXPECT_EQ(owner.Called("AddValues " + std::to_string((row.length - 4) / 62) + " 0"), row.accepted);
    }
}

// The flag reaches the owner unchanged, here as the second 1 in "AddValues 2 1". The owner returns
// one code per record, in order, and only the second is refused, so the single log line is about
// that name.
TEST_F(DispatcherTest, AddValuesPassesTheFlagAndLogsEveryRefusedName)
{
    WTMessage m(WTPROTOCOL_ADDVALUES);
    m.AppendInt32(1);
    const WTRequestRecord a = Record("URMS", "URMS?"), b = Record("<b>P</b>", "P?");
    m.AppendBytes(&a, sizeof a);
    m.AppendBytes(&b, sizeof b);
    // One code per record: the first is accepted, the second refused.
    owner.addCodes = {0, 10};
    Handle(m);
    EXPECT_TRUE(owner.Called("AddValues 2 1"));
    ASSERT_EQ(owner.logs.size(), 1u);
    EXPECT_TRUE(owner.logs[0].second.Contains("&lt;b&gt;P")) << "a plug-in's text adds no markup";
}

// A frame of many refused records is one log line naming the first few, not one per record.
TEST_F(DispatcherTest, ManyRefusedNamesAreOneLogLine)
{
    WTMessage m(WTPROTOCOL_ADDVALUES);
    m.AppendInt32(0);
    constexpr int kRecords = 2000;
    for (int i = 0; i < kRecords; ++i) {
        const std::string name = "V" + std::to_string(i);
        const WTRequestRecord r = Record(name.c_str(), "V?");
        m.AppendBytes(&r, sizeof r);
    }
    owner.addCodes.assign(kRecords, 10);
    // Record 1 alone is accepted, which leaves 1999 refusals and makes V2 the second name in the
    // line. The names carry the channel, so V0 on channel 1 reads V01 and V2 reads V21. V7 is the
    // seventh refused name and must not appear.
    owner.addCodes[1] = 0;
    Handle(m);
    ASSERT_EQ(owner.logs.size(), 1u);
    const wxString& line = owner.logs[0].second;
    EXPECT_TRUE(line.Contains("1999 measuring values")) << line;
    EXPECT_TRUE(line.Contains("<i>V01</i>, <i>V21</i>")) << line; // name and channel
    EXPECT_FALSE(line.Contains("V71")) << "only the first few are named";
}

// A semicolon or a line end in the request text could start a second instrument command behind the
// query. Such a record, or one with another control character, gives result 10 and does not get as
// far as the owner.
TEST_F(DispatcherTest, RecordsThatWouldChangeTheQueryAreRefused)
{
    for (const char* request : {"URMS?;*RST", "URMS?\n*RST", "U\x01"}) {
        SCOPED_TRACE(request);
        owner.calls.clear();
        WTMessage m(WTPROTOCOL_ADDVALUES);
        m.AppendInt32(0);
        const WTRequestRecord r = Record("URMS", request);
        m.AppendBytes(&r, sizeof r);
        Handle(m);
        EXPECT_EQ(p->resultCode, 10);
        EXPECT_FALSE(owner.Called("AddValues 1 0"));
    }
    WTRequestRecord bad = Record("URMS", "URMS?");
    // Any range has to count upwards; 5 to 2 is refused even though both ends are set.
    bad.minlist = 5;
    bad.maxlist = 2;
    WTMessage m(WTPROTOCOL_ADDVALUES);
    m.AppendInt32(0);
    m.AppendBytes(&bad, sizeof bad);
    Handle(m);
    EXPECT_EQ(p->resultCode, 10) << "a range that counts backwards";
}

// Unlike adding, removing has no leading flag and tolerates a broken tail: 100 bytes hold one
// record of 62, which is removed, and the other 38 are ignored. An empty payload removes nothing.
TEST_F(DispatcherTest, RemoveValuesTakesWholeRecordsOnly)
{
    WTMessage m = Bytes(WTPROTOCOL_REMOVEVALUES, 100);
    const WTRequestRecord r = Record("URMS", "URMS?");
    std::memcpy(m.GetData(), &r, sizeof r);
    Handle(m);
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "RemoveValue plugin"), 1);
    owner.calls.clear();
    Handle(WTMessage(WTPROTOCOL_REMOVEVALUES));
    EXPECT_FALSE(owner.Called("RemoveValue plugin"));
}

// A refusal is only stored in the connection; the plug-in learns of it by asking for the status.
// The answer also clears the stored code, so the first question gets 12 and the second 0.
TEST_F(DispatcherTest, StatusReportsTheLastRefusalOnce)
{
    owner.permission = [](int kind, WTPluginConnection&) { return kind == WTCtrlMode::kExclusiveRequest ? 12 : 0; };
    Handle(WTMessage(WTPROTOCOL_EXCLUSIVE));
    Handle(WTMessage(WTPROTOCOL_STATUS));
    Handle(WTMessage(WTPROTOCOL_STATUS));
    std::vector<int32_t> codes;
    for (const WTMessage& m : plugin.Take()) {
        // Starts at a value that neither answer has, so a payload that could not be read would
        // show up in the codes.
        int32_t code = -1;
        ASSERT_EQ(m.GetType(), WTPROTOCOL_STATUS);
        m.ReadInt32(0, code);
        codes.push_back(code);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{12, 0}));
}

// Both types carry a 4-byte integer, so 0 and 3 bytes are too short. The second list holds types
// that the dispatcher does not accept from a plug-in, among them values outside the range such as
// 0, 25 and -1. All get 10 in the connection and no message back.
TEST_F(DispatcherTest, ShortIntegerPayloadsAndUnknownTypesGetTen)
{
    for (int32_t type : {WTPROTOCOL_SELECTVALUES, WTPROTOCOL_CONFIGREQUEST}) {
        for (size_t n : {0, 3}) {
            p->resultCode = 0;
            Handle(Bytes(type, n));
            EXPECT_EQ(p->resultCode, 10) << type << " with " << n << " bytes";
        }
    }
    for (int32_t type : {3, 7, 8, 9, 11, 12, 15, 16, 21, 22, 23, 24, 0, 25, -1}) {
        p->resultCode = 0;
        Handle(WTMessage(type));
        EXPECT_EQ(p->resultCode, 10) << type;
    }
    EXPECT_TRUE(plugin.Take(false).empty()) << "refusals are not answered";
}

// A name without a NUL is not taken at all, rather than read past the payload, and the connection
// keeps its number as its name. A complete name gets the number appended, so that two plug-ins of
// the same kind can be told apart.
TEST_F(DispatcherTest, NameMustEndInsideItsPayload)
{
    const char unterminated[] = {'a', 'b'};
    Handle(WTMessage(WTPROTOCOL_HELLO, unterminated, 2));
    EXPECT_EQ(p->name, "1001");
    EXPECT_EQ(p->resultCode, 10);
    WTMessage name(WTPROTOCOL_HELLO);
    name.AppendText("Plot");
    Handle(name);
    EXPECT_EQ(p->name, "Plot #1001");
}

// The slot number decides the source of the answer. With -1 a configuration is built from the
// owner's current requests and a window geometry; a stored slot is sent back exactly as it was
// saved; an empty slot stays unanswered.
TEST_F(DispatcherTest, ConfigurationBySlot)
{
    owner.mode = WTCtrlMode::kViewRecord;
    WTRequest r;
    r.Set("URMS", "URMS?", KMXModeSet(31), 2, "V", 1, -1, -1);
    owner.configRequests = {r};
    owner.slots[3] = "<config stored=\"1\"/>";

    WTMessage slot(WTPROTOCOL_CONFIGREQUEST);
    slot.AppendInt32(-1);
    Handle(slot);
    auto got = plugin.Take();
    ASSERT_EQ(got.size(), 1u);
    const std::string text(reinterpret_cast<const char*>(got[0].GetData()));
    // The length counts the closing NUL, which is also what allows the payload to be read as a C
    // string above.
    EXPECT_EQ(static_cast<size_t>(got[0].GetLength()), text.size() + 1);
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"iso8859-1\" ?>"), std::string::npos);
    EXPECT_NE(text.find("<geometry x=\"192\" y=\"144\" w=\"640\" h=\"480\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("value=\"URMS\""), std::string::npos);

    WTMessage stored(WTPROTOCOL_CONFIGREQUEST);
    stored.AppendInt32(3);
    Handle(stored);
    got = plugin.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].GetData()), "<config stored=\"1\"/>");

    WTMessage missing(WTPROTOCOL_CONFIGREQUEST);
    missing.AppendInt32(4);
    Handle(missing);
    EXPECT_TRUE(plugin.Take(false).empty()) << "a slot with nothing stored gets no answer";
}

// A configuration counts only while a save is waiting for it. One that was not asked for is
// dropped without an error, so the result stays 0. Once this plug-in's delivery is awaited, the
// path and the text are stored in the project and, with no other plug-in to wait for, the save is
// finished. That delivery marks the plug-in as done, which is why the same message sent again
// changes nothing.
TEST_F(DispatcherTest, ConfigurationDeliveryOnlyWhenAskedFor)
{
    WTMessage config(WTPROTOCOL_CONFIG);
    config.AppendText("/app/plugin_grid");
    config.AppendText("<config/>");
    Handle(config);
    EXPECT_TRUE(owner.projectPlugins.empty()) << "not asked for";
    EXPECT_EQ(p->resultCode, 0);

    p->configAcknowledged = false;
    owner.flags |= WTCtrlMode::kConfigAckAwaited;
    Handle(config);
    ASSERT_EQ(owner.projectPlugins.size(), 1u);
    EXPECT_EQ(owner.projectPlugins[0].first, "/app/plugin_grid");
    EXPECT_EQ(owner.projectPlugins[0].second, "<config/>");
    EXPECT_TRUE(owner.Called("FinishSaveProject"));
    Handle(config);
    EXPECT_EQ(owner.projectPlugins.size(), 1u) << "a second delivery is ignored";

    p->configAcknowledged = false;
    Handle(WTMessage(WTPROTOCOL_CONFIG, "/app/x", 6)); // no NUL anywhere
    EXPECT_EQ(p->resultCode, 10);
    // A malformed delivery does not count as the answer, so the plug-in is still waited for.
    EXPECT_FALSE(p->configAcknowledged);
}

// The permission stub refuses instrument commands with 6 unless the host names the sender as the
// exclusive owner. The same message is sent twice, and only the change of owner in between lets it
// through.
TEST_F(DispatcherTest, CommandsReachTheInstrumentOnlyFromTheExclusiveOwner)
{
    owner.permission = [this](int kind, WTPluginConnection& plugin) {
        return kind == WTCtrlMode::kInstrumentCommand && !host.HoldsExclusive(plugin) ? 6 : 0;
    };
    WTMessage command(WTPROTOCOL_COMMAND);
    command.AppendText("*IDN?\n");
    Handle(command);
    EXPECT_TRUE(owner.written.empty());
    EXPECT_EQ(p->resultCode, 6);
    host.SetExclusiveOwner(p);
    Handle(command);
    ASSERT_EQ(owner.written.size(), 1u);
    EXPECT_EQ(owner.written[0], std::string("*IDN?\n", 7)) << "all bytes, the NUL included";
}

// Refused because another part of the controller has the instrument: the values, the value
// dialog and exclusive access each say who has it, one line a message, and the values are
// never called unavailable.
TEST_F(DispatcherTest, WhatALentInstrumentRefusesNamesItsHolder)
{
    owner.lentReason = "The instrument is in use by the script editor; close it to measure.";
    owner.permission = [](int, WTPluginConnection&) { return int(WTCtrlMode::kRefusedInstrumentLent); };
    const WTRequestRecord a = Record("URMS", "URMS?"), b = Record("P", "P?");
    WTMessage one(WTPROTOCOL_ADDVALUES), two(WTPROTOCOL_ADDVALUES), select(WTPROTOCOL_SELECTVALUES);
    one.AppendInt32(0);
    one.AppendBytes(&a, sizeof a);
    two.AppendInt32(0);
    two.AppendBytes(&a, sizeof a);
    two.AppendBytes(&b, sizeof b);
    // A selection request carries the largest number of values the plug-in takes.
    select.AppendInt32(10);
    const struct
    {
        const char* name;
        WTMessage message;
        const char* told;
    } rows[] = {
        {"one value", one, "Measuring value <i>URMS"},
        {"two values", two, "2 measuring values were not added."},
        {"value dialog", select, "No measuring values can be chosen now."},
        {"exclusive access", WTMessage(WTPROTOCOL_EXCLUSIVE), "The plugin cannot have the KMX now."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        owner.logs.clear();
        // One refusal per record, as the owner returns them: 66 bytes give one code and 128 bytes
        // give two. The other messages carry no records and need none.
        owner.addCodes.assign(row.message.GetType() == WTPROTOCOL_ADDVALUES ? size_t((row.message.GetLength() - 4) / 62) : 0,
                              WTCtrlMode::kRefusedInstrumentLent);
        Handle(row.message);
        ASSERT_EQ(owner.logs.size(), 1u);
        EXPECT_EQ(owner.logs[0].first, WTHostLog::Warning);
        EXPECT_TRUE(owner.logs[0].second.Contains(row.told)) << owner.logs[0].second;
        EXPECT_TRUE(owner.logs[0].second.EndsWith(owner.lentReason)) << owner.logs[0].second;
        if (row.message.GetType() != WTPROTOCOL_ADDVALUES) { // the request list sets its own
            EXPECT_EQ(p->resultCode, WTCtrlMode::kRefusedInstrumentLent);
        }
        // Zero means that nobody holds the instrument; a refused exclusive request must leave it
        // so.
        EXPECT_EQ(host.GetExclusiveOwnerNumber(), 0);
    }
}

// Follows a grant through its two stages. The request names the new owner at once and sets
// kExclusivePending, but the mode changes only after both plug-ins have acknowledged the stop.
// Then each is told who the owner is, and only the owner is started again.
TEST_F(DispatcherTest, ExclusiveAccessGrantedAndRefused)
{
    FakePlugin other;
    WTPluginConnection* q = AcceptGreeted(host, other);
    other.Take();
    // Without the paused flag the plug-ins count as running, so they have to be stopped first.
    owner.flags = 0;
    Handle(WTMessage(WTPROTOCOL_EXCLUSIVE));
    EXPECT_EQ(p->resultCode, 0);
    EXPECT_EQ(host.GetExclusiveOwnerNumber(), p->number);
    EXPECT_TRUE(owner.flags & WTCtrlMode::kExclusivePending);
    // Both stop; the continuation then names the owner and starts it alone.
    EXPECT_EQ(plugin.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    EXPECT_EQ(other.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    // Each acknowledgement has to come from its own connection; the grant waits for both.
    host.GetDispatcher().Handle(*q, WTMessage(WTPROTOCOL_STOPACK));
    Handle(WTMessage(WTPROTOCOL_STOPACK));
    EXPECT_EQ(owner.mode, WTCtrlMode::kExclusive);
    EXPECT_EQ(plugin.TakeTypes(), (std::vector<int32_t>{WTPROTOCOL_EXCLUSIVEOWNER, WTPROTOCOL_START}));
    EXPECT_EQ(other.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_EXCLUSIVEOWNER});

    // Refused with the permission's code; 4 also shows the error box.
    owner.permission = [](int kind, WTPluginConnection&) { return kind == WTCtrlMode::kExclusiveRequest ? 4 : 0; };
    host.GetDispatcher().Handle(*q, WTMessage(WTPROTOCOL_EXCLUSIVE));
    EXPECT_EQ(q->resultCode, 4);
    EXPECT_TRUE(owner.Logged(WTHostLog::ErrorBox, "Exclusive plugins cannot be started while recording"));
}

// An idle controller's only plug-in asks for the instrument before it has answered the
// greeting (the configuration plug-in does so as it starts): nobody is stopped or awaited, and
// the grant is carried out at once, the mode switched and the owner started.
TEST_F(DispatcherTest, TheOnlyPluginAskingBeforeItsNameIsGrantedAtOnce)
{
    // Removes the fixture's plug-in, so that the one asking is really alone. From here on the test
    // uses q, not p.
    host.DeleteAllPlugins();
    owner.mode = WTCtrlMode::kConfig;
    // Measuring already stands still, so there is no stop to send or to wait for.
    owner.flags = WTCtrlMode::kPaused | WTCtrlMode::kStopped;
    FakePlugin asking;
    // Accepted without the helper that completes the greeting, so the plug-in has not yet given
    // its name.
    WTPluginConnection* q = host.AcceptConnection(asking.nearFd);
    ASSERT_NE(q, nullptr);
    asking.Take();
    host.GetDispatcher().Handle(*q, WTMessage(WTPROTOCOL_EXCLUSIVE));
    EXPECT_EQ(q->resultCode, 0);
    EXPECT_EQ(owner.mode, WTCtrlMode::kExclusive);
    EXPECT_EQ(host.GetExclusiveOwnerNumber(), q->number);
    EXPECT_TRUE(owner.Called("StartMeasuring"));
    // No stop message comes before these two, which shows that the waiting stage was skipped.
    EXPECT_EQ(asking.TakeTypes(), (std::vector<int32_t>{WTPROTOCOL_EXCLUSIVEOWNER, WTPROTOCOL_START}));
    EXPECT_FALSE(owner.flags & (WTCtrlMode::kExclusivePending | WTCtrlMode::kPaused | WTCtrlMode::kRestartPending));
}

// Refused because another plug-in holds the instrument: the user reads why, with its name.
TEST_F(DispatcherTest, ExclusiveAccessTakenIsToldWithTheOwnersName)
{
    // Set directly, because the warning below has to show this name.
    p->name = "Configuration #1001";
    owner.mode = WTCtrlMode::kExclusive;
    host.SetExclusiveOwner(p);
    FakePlugin other;
    WTPluginConnection* q = AcceptGreeted(host, other);
    other.Take();
    owner.permission = [](int kind, WTPluginConnection&) { return kind == WTCtrlMode::kExclusiveRequest ? 5 : 0; };
    host.GetDispatcher().Handle(*q, WTMessage(WTPROTOCOL_EXCLUSIVE));
    EXPECT_EQ(q->resultCode, 5);
    EXPECT_EQ(host.GetExclusiveOwnerNumber(), p->number);
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "<i>Configuration #1001</i> uses the KMX exclusively"));
    // The refused plug-in is sent nothing; the code waits in its connection until it asks for the
    // status.
    EXPECT_TRUE(other.TakeTypes(false).empty());
}

// Closing has two steps while a recording runs. The plug-in is first told to stop, and the others
// go on undisturbed. Only its acknowledgement brings the close answer and removes the connection,
// after which p must no longer be used. What remains is 1002, the second plug-in accepted.
TEST_F(DispatcherTest, ClosingWhileRecordingStopsThatPluginAlone)
{
    FakePlugin other;
    AcceptGreeted(host, other);
    other.Take();
    owner.mode = WTCtrlMode::kRecording;
    Handle(WTMessage(WTPROTOCOL_CLOSE));
    EXPECT_EQ(plugin.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    EXPECT_TRUE(other.TakeTypes(false).empty());
    Handle(WTMessage(WTPROTOCOL_STOPACK));
    EXPECT_EQ(plugin.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_CLOSEACK});
    ASSERT_EQ(host.GetConnections().size(), 1u);
    EXPECT_EQ(host.GetConnections()[0]->number, 1002);
}

// The dialog needs the value catalogue, and reading it needs a standstill. So the request stores
// the limit of 16, starts the refresh and leaves kValueDialogPending set as a reminder. The stop
// acknowledgement of the only plug-in then opens the dialog and clears the flag.
TEST_F(DispatcherTest, ValueSelectionWaitsForTheStopWhenTheCatalogueIsNotRead)
{
    // Makes the fake owner report that the catalogue has not been read yet.
    owner.commandList = false;
    owner.flags = 0;
    WTMessage select(WTPROTOCOL_SELECTVALUES);
    select.AppendInt32(16);
    Handle(select);
    EXPECT_EQ(p->maxValues, 16);
    EXPECT_TRUE(owner.Called("RefreshValueCatalogue"));
    EXPECT_FALSE(owner.Called("RunValueDialog"));
    EXPECT_TRUE(owner.flags & WTCtrlMode::kValueDialogPending);
    Handle(WTMessage(WTPROTOCOL_STOPACK));
    EXPECT_TRUE(owner.Called("RunValueDialog"));
    EXPECT_FALSE(owner.flags & WTCtrlMode::kValueDialogPending);
}

} // namespace
} // namespace ovk::test
