// Stop, start and close through the acknowledgement handshake, and the continuation after
// the last stop acknowledgement, one case of its table per row.

#include "FakeHostOwner.h"

#include "controller/core/WTContinuation.h"
#include "core/KMXModeSet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ovk::test {
namespace {

class RunControlTest : public ::testing::Test
{
protected:
    RunControlTest() : host(owner, &owner), run(host.GetRunControl())
    {
        BindHost(owner, host);
        owner.mode = WTCtrlMode::kInteractive;
    }
    ~RunControlTest() override { host.DeleteAllPlugins(); }

    WTPluginConnection* Add(FakePlugin& plugin)
    {
        WTPluginConnection* p = AcceptGreeted(host, plugin);
        plugin.Take();
        return p;
    }

    FakeHostOwner owner;
    WTPluginHost host;
    WTRunControl& run;
};

TEST(ContinuationTable, FirstMatchingRowWins)
{
    struct Row
    {
        int mode;
        int32_t flags;
        WTContinuationCase expected;
    };
    const Row rows[] = {
        {WTCtrlMode::kRecording, WTCtrlMode::kViewRecordPending, WTContinuationCase::FinishRecording},
        {WTCtrlMode::kSampling, 0, WTContinuationCase::FinishRecording},
        {WTCtrlMode::kInteractive, WTCtrlMode::kRecordStartPending | WTCtrlMode::kViewRecordPending, WTContinuationCase::StartRecording},
        {WTCtrlMode::kViewRecord, WTCtrlMode::kViewRecordPending, WTContinuationCase::StartViewing},
        {WTCtrlMode::kViewRecord, WTCtrlMode::kExclusivePending, WTContinuationCase::LeaveViewing},
        {WTCtrlMode::kExclusive, WTCtrlMode::kValueDialogPending, WTContinuationCase::LeaveExclusive},
        {WTCtrlMode::kInteractive, WTCtrlMode::kExclusivePending | WTCtrlMode::kValueDialogPending, WTContinuationCase::StartExclusive},
        {WTCtrlMode::kInteractive, WTCtrlMode::kValueDialogPending, WTContinuationCase::OpenValueDialog},
        {WTCtrlMode::kInteractive, WTCtrlMode::kRestartPending, WTContinuationCase::None},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WTSelectContinuation(row.mode, row.flags), row.expected)
            << "mode " << row.mode << " flags " << row.flags;
}

// Each case of the continuation carried out with one plug-in connected: what it asks of the
// controller, what the plug-in receives, and the mode it leaves.
TEST_F(RunControlTest, ContinuationCases)
{
    struct Row
    {
        const char* name;
        int mode;
        int32_t flags;
        std::function<void(FakeHostOwner&)> setup;
        std::vector<std::string> calls; // in this order among the recorded calls
        std::vector<int32_t> messages;
        int modeAfter;
    };
    const Row rows[] = {
        {"A saved, not viewed", WTCtrlMode::kRecording, 0, nullptr,
         {"SaveRecording", "ShowRecordingSummary", "CloseRecording", "CatalogueFromInstrument"},
         {WTPROTOCOL_SHAREDMEMORY}, WTCtrlMode::kInteractive},
        {"A saved and viewed", WTCtrlMode::kRecording, 0, [](FakeHostOwner& o) { o.summaryView = true; },
         {"SaveRecording", "ShowRecordingSummary", "CloseRecording", "OpenRecording"}, {}, WTCtrlMode::kRecording},
        {"A sampling transfer is viewed without a summary", WTCtrlMode::kSampling, 0, nullptr,
         {"SaveRecording", "CloseRecording", "OpenRecording"}, {}, WTCtrlMode::kSampling},
        {"A not saved", WTCtrlMode::kRecording, 0, [](FakeHostOwner& o) { o.saveOk = false; },
         {"SaveRecording", "CloseRecording", "CatalogueFromInstrument"}, {WTPROTOCOL_SHAREDMEMORY},
         WTCtrlMode::kInteractive},
        {"B", WTCtrlMode::kInteractive, WTCtrlMode::kRecordStartPending, nullptr,
         {"AttachRecordCounter", "ResetAssembler", "SetMode 3", "CatalogueFromRecording"},
         {WTPROTOCOL_RECORDFILE}, WTCtrlMode::kRecording},
        {"C", WTCtrlMode::kInteractive, WTCtrlMode::kViewRecordPending, nullptr, {"SetMode 5", "CatalogueFromRecording"},
         {WTPROTOCOL_VIEWFILE}, WTCtrlMode::kViewRecord},
        {"D after a just-made recording", WTCtrlMode::kViewRecord, 0,
         [](FakeHostOwner& o) { o.previousMode = WTCtrlMode::kRecording; },
         {"CatalogueFromInstrument", "SetMode 1", "CloseRecording"}, {WTPROTOCOL_SHAREDMEMORY},
         WTCtrlMode::kInteractive},
        {"D after an older recording", WTCtrlMode::kViewRecord, 0, nullptr,
         {"CatalogueFromInstrument", "GoIdle", "CloseRecording"}, {WTPROTOCOL_STOP, WTPROTOCOL_CLOSE},
         WTCtrlMode::kConfig},
        {"D restricted", WTCtrlMode::kViewRecord, 0, [](FakeHostOwner& o) { o.restricted = true; o.connected = false; },
         {"ClearCatalogue", "SetMode 0", "CloseRecording"}, {WTPROTOCOL_NOSOURCE}, WTCtrlMode::kNone},
        {"E", WTCtrlMode::kExclusive, 0, nullptr, {"PrepareDevice", "QueryMeasuringMode", "CatalogueFromInstrument"},
         {WTPROTOCOL_SHAREDMEMORY}, WTCtrlMode::kInteractive},
        {"F", WTCtrlMode::kInteractive, WTCtrlMode::kExclusivePending, nullptr, {"SetMode 2"},
         {WTPROTOCOL_EXCLUSIVEOWNER}, WTCtrlMode::kExclusive},
        {"G", WTCtrlMode::kInteractive, WTCtrlMode::kValueDialogPending, nullptr, {"RunValueDialog"}, {}, WTCtrlMode::kInteractive},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeHostOwner fresh;
        owner.calls.clear();
        owner.logs.clear();
        owner.saveOk = true;
        owner.summaryView = false;
        owner.restricted = false;
        owner.connected = true;
        owner.previousMode = 0;
        owner.mode = WTCtrlMode::kInteractive;
        FakePlugin plugin;
        Add(plugin);
        owner.mode = row.mode;
        owner.flags = row.flags;
        if (row.setup)
            row.setup(owner);
        run.OnAllPluginsAcked();
        size_t at = 0;
        for (const std::string& call : row.calls) {
            auto it = std::find(owner.calls.begin() + static_cast<long>(at), owner.calls.end(), call);
            EXPECT_NE(it, owner.calls.end()) << "missing or out of order: " << call;
            if (it != owner.calls.end())
                at = static_cast<size_t>(it - owner.calls.begin());
        }
        EXPECT_EQ(plugin.TakeTypes(!row.messages.empty()), row.messages);
        EXPECT_EQ(owner.mode, row.modeAfter);
        host.DeleteAllPlugins();
    }
}

// Leaving exclusive mode reads the measuring mode again: only a mode that changed asks about
// the values it made invalid; a failed query says so and asks nothing.
TEST_F(RunControlTest, LeavingExclusiveModeAsksOnlyAboutAModeThatReallyChanged)
{
    struct Case
    {
        const char* name;
        bool queryOk;
        int queried;
        bool yes;
        bool asked, removed, error;
        int32_t flags = 0;
    } cases[] = {
        {"changed, removed", true, 3, true, true, true, false},
        {"changed, kept", true, 3, false, true, false, false},
        {"unchanged", true, 1, true, false, false, false},
        {"query failed", false, 3, true, false, false, true},
        {"query failed, a restart waiting", false, 3, true, false, false, true, WTCtrlMode::kRestartPending},
        {"unchanged, a restart waiting", true, 1, true, false, false, false, WTCtrlMode::kRestartPending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.calls.clear();
        owner.logs.clear();
        owner.mode = WTCtrlMode::kInteractive;
        FakePlugin plugin;
        Add(plugin);
        owner.mode = WTCtrlMode::kExclusive;
        owner.flags = c.flags;
        owner.measuringMode = 1;
        owner.queriedMode = c.queried;
        owner.queryOk = c.queryOk;
        owner.yes = c.yes;
        WTRequest harmonics;
        harmonics.Set("UHAM", "UHAM", KMXModeSet(4), 2, "", 1, 0, 9);
        owner.unavailable = {harmonics};
        run.OnAllPluginsAcked();
        const auto has = [this](const std::string& call) {
            return std::find(owner.calls.begin(), owner.calls.end(), call) != owner.calls.end();
        };
        EXPECT_EQ(has("AskYesNo"), c.asked);
        EXPECT_EQ(has("RemoveValue controller"), c.removed);
        bool error = false;
        for (const auto& [level, text] : owner.logs)
            error = error || (level == WTHostLog::Error && text == "Error updating measuring mode");
        EXPECT_EQ(error, c.error);
        // A restart waits on the mode: one the instrument did not tell starts no run.
        const bool restart = (c.flags & WTCtrlMode::kRestartPending) != 0;
        EXPECT_EQ(has("StartMeasuring"), restart && c.queryOk);
        EXPECT_EQ(owner.Logged(WTHostLog::Error, "The measuring run was not started"), restart && !c.queryOk);
        EXPECT_TRUE(has("CatalogueFromInstrument")) << "the catalogue is read again in every case";
        EXPECT_EQ(owner.mode, WTCtrlMode::kInteractive);
        std::vector<int32_t> told{WTPROTOCOL_SHAREDMEMORY};
        if (restart && c.queryOk)
            told.push_back(WTPROTOCOL_START);
        EXPECT_EQ(plugin.TakeTypes(), told);
        host.DeleteAllPlugins();
    }
}

TEST_F(RunControlTest, TheTailReportsACommunicationErrorAndDoesNotRestart)
{
    FakePlugin plugin;
    Add(plugin);
    owner.flags = WTCtrlMode::kRestartPending;
    owner.commError = true;
    run.OnAllPluginsAcked();
    EXPECT_TRUE(owner.Logged(WTHostLog::Error, "There was an error during communication"));
    EXPECT_FALSE(owner.flags & WTCtrlMode::kRestartPending);
    EXPECT_FALSE(owner.Called("StartMeasuring"));
}

TEST_F(RunControlTest, StopWithoutPluginsContinuesAtOnceAndRestarts)
{
    owner.flags = WTCtrlMode::kRestartPending;
    owner.connected = true;
    run.StopPlugins();
    EXPECT_EQ(owner.written, (std::vector<std::string>{"STOP\n", "RESET\n"}));
    EXPECT_TRUE(owner.flags & WTCtrlMode::kStopped);
    EXPECT_FALSE(owner.flags & WTCtrlMode::kStopAckAwaited);
    // No plug-in in interactive mode: idle rather than a run for nobody.
    EXPECT_TRUE(owner.Called("GoIdle"));
}

TEST_F(RunControlTest, RestartWaitsForEveryAcknowledgementOnce)
{
    FakePlugin a, b;
    WTPluginConnection* pa = Add(a);
    WTPluginConnection* pb = Add(b);
    owner.flags = 0;
    owner.requesters = {pa, pb};
    run.RestartPlugins();
    EXPECT_EQ(a.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    EXPECT_TRUE(owner.flags & WTCtrlMode::kStopAckAwaited);
    run.OnPluginStopAck(*pa);
    run.OnPluginStopAck(*pa); // a duplicate is ignored
    EXPECT_FALSE(owner.Called("StartMeasuring"));
    run.OnPluginStopAck(*pb);
    EXPECT_TRUE(owner.Called("CreateSemaphores 2"));
    EXPECT_TRUE(owner.Called("InitBlocks 5"));
    EXPECT_TRUE(owner.Called("StartMeasuring"));
    auto got = a.Take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].GetType(), WTPROTOCOL_LAYOUT);
    EXPECT_EQ(got[0].GetLength(), 8);
    int32_t pair = 0;
    got[1].ReadInt32(0, pair);
    EXPECT_EQ(got[1].GetType(), WTPROTOCOL_SEMAPHORE);
    EXPECT_EQ(pair, 7);
    EXPECT_EQ(got[2].GetType(), WTPROTOCOL_START);
    EXPECT_FALSE(owner.flags & WTCtrlMode::kStopped);
}

// Pause and Start all back to back, twice, before the plug-ins answer: no plug-in is stopped
// twice (a second answer would end the next stop phase early), the start waits for the
// answers, and the names of the run before go only then, when each plug-in has read the
// message that named its pair.
TEST_F(RunControlTest, StartAllWhileAStopIsOwedWaitsForTheAnswers)
{
    FakePlugin a;
    WTPluginConnection* pa = Add(a);
    owner.flags = 0;
    owner.requesters = {pa};
    for (int i = 0; i < 2; ++i) {
        owner.SetFlags(WTCtrlMode::kPaused);
        run.StopPlugins();
        EXPECT_TRUE(run.OnStartAll());
    }
    EXPECT_EQ(a.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP}) << "one stop, and no start yet";
    EXPECT_FALSE(owner.Called("CreateSemaphores 1"));
    EXPECT_FALSE(owner.Called("RemoveRetiredPairs"));
    run.OnPluginStopAck(*pa);
    EXPECT_TRUE(owner.Called("RemoveRetiredPairs"));
    EXPECT_TRUE(owner.Called("CreateSemaphores 1"));
    EXPECT_EQ(a.TakeTypes(), (std::vector<int32_t>{WTPROTOCOL_LAYOUT, WTPROTOCOL_SEMAPHORE, WTPROTOCOL_START}));
}

// Pairs that cannot be made are said, naming why, and every plug-in is told it has none.
TEST_F(RunControlTest, PairsThatCannotBeMadeAreSaidAndNoPluginGetsANumber)
{
    FakePlugin a, b;
    WTPluginConnection* pa = Add(a);
    WTPluginConnection* pb = Add(b);
    owner.flags = 0;
    owner.requesters = {pa, pb};
    owner.firstPair = -1;
    owner.semaphoreError = "/dev/shm/sem.SEM_0_r belongs to another user (uid 4242)";
    run.RestartPlugins();
    run.OnPluginStopAck(*pa);
    run.OnPluginStopAck(*pb);
    EXPECT_TRUE(owner.Logged(WTHostLog::Error, "/dev/shm/sem.SEM_0_r belongs to another user"));
    for (FakePlugin* plugin : {&a, &b}) {
        int32_t pair = 0;
        bool told = false;
        for (const WTMessage& m : plugin->Take())
            if (m.GetType() == WTPROTOCOL_SEMAPHORE)
                told = m.ReadInt32(0, pair);
        EXPECT_TRUE(told);
        EXPECT_EQ(pair, -1);
    }
    EXPECT_EQ(pa->pair, -1);
    EXPECT_EQ(pb->pair, -1);
}

TEST_F(RunControlTest, InExclusiveModeOnlyTheOwnerAndClosingPluginsAreStopped)
{
    FakePlugin a, b, c;
    WTPluginConnection* pa = Add(a);
    Add(b);
    WTPluginConnection* pc = Add(c);
    owner.mode = WTCtrlMode::kExclusive;
    host.SetExclusiveOwner(pa);
    pc->closeRequested = true;
    run.StopPlugins();
    EXPECT_EQ(a.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    EXPECT_TRUE(b.TakeTypes(false).empty());
    EXPECT_EQ(c.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    EXPECT_TRUE(host.GetConnections()[1]->stopAcknowledged);
}

TEST_F(RunControlTest, ExclusiveModeWithNobodyToStopStillContinues)
{
    FakePlugin a;
    Add(a);
    owner.mode = WTCtrlMode::kExclusive; // its owner has gone
    owner.flags = 0;
    run.StopExclusive();
    EXPECT_EQ(run.GetLastCase(), WTContinuationCase::LeaveExclusive);
    EXPECT_EQ(owner.mode, WTCtrlMode::kInteractive);
}

TEST_F(RunControlTest, ControllerFirstCloseNewestFirst)
{
    FakePlugin a, b;
    WTPluginConnection* pa = Add(a);
    WTPluginConnection* pb = Add(b);
    run.CloseAllPlugins();
    EXPECT_EQ(a.TakeTypes(), (std::vector<int32_t>{WTPROTOCOL_STOP, WTPROTOCOL_CLOSE}));
    EXPECT_EQ(b.TakeTypes(), (std::vector<int32_t>{WTPROTOCOL_STOP, WTPROTOCOL_CLOSE}));
    EXPECT_FALSE(pa->closeAcknowledged);
    run.OnPluginCloseAck(*pb);
    EXPECT_EQ(b.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_CLOSEACK});
    EXPECT_FALSE(owner.Called("OnAllPluginsClosed"));
    run.OnPluginCloseAck(*pa);
    EXPECT_TRUE(owner.Called("OnAllPluginsClosed"));
    EXPECT_FALSE(owner.flags & WTCtrlMode::kClosing);
    EXPECT_TRUE(host.GetConnections().empty());
}

TEST_F(RunControlTest, PluginFirstCloseInInteractiveModeRestartsWithoutIt)
{
    FakePlugin a, b;
    WTPluginConnection* pa = Add(a);
    WTPluginConnection* pb = Add(b);
    owner.flags = 0;
    host.GetDispatcher().Handle(*pa, WTMessage(WTPROTOCOL_CLOSE));
    EXPECT_EQ(a.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    EXPECT_EQ(b.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    run.OnPluginStopAck(*pa);
    EXPECT_EQ(a.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_CLOSEACK});
    EXPECT_EQ(host.GetConnections().size(), 1u);
    run.OnPluginStopAck(*pb);
    EXPECT_EQ(b.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_START});
}

TEST_F(RunControlTest, StartAllOnlyWhenPaused)
{
    FakePlugin a;
    Add(a);
    owner.flags = WTCtrlMode::kStopped;
    EXPECT_FALSE(run.OnStartAll());
    owner.flags = WTCtrlMode::kStopped | WTCtrlMode::kPaused;
    EXPECT_TRUE(run.OnStartAll());
    EXPECT_EQ(a.TakeTypes(), (std::vector<int32_t>{WTPROTOCOL_START}));
}

// "You are starting the interactive mode" is told only of a run the instrument took: a start
// whose measuring failed sends the plug-ins no start and is not called started.
TEST_F(RunControlTest, StartAllIsToldOnlyOfARunThatStarted)
{
    const struct
    {
        const char* name;
        bool startOk;
    } rows[] = {{"started", true}, {"measuring failed", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakePlugin a;
        Add(a);
        owner.logs.clear();
        owner.startOk = row.startOk;
        owner.flags = WTCtrlMode::kStopped | WTCtrlMode::kPaused;
        EXPECT_TRUE(run.OnStartAll());
        EXPECT_TRUE(owner.Called("StartMeasuring"));
        EXPECT_EQ(owner.Logged(WTHostLog::Message, "You are starting the interactive mode"), row.startOk);
        EXPECT_EQ(a.TakeTypes(row.startOk), row.startOk ? std::vector<int32_t>{WTPROTOCOL_START} : std::vector<int32_t>{});
        host.DeleteAllPlugins();
    }
}

// While another part of the controller has the instrument, neither Start all nor the restart
// after a stop starts anything: the user is told who has it, no run is called started, the
// plug-ins are sent no start and the controller is left paused; once it is back Start all
// measures.
TEST_F(RunControlTest, NothingStartsWhileTheInstrumentIsLent)
{
    const char* const ways[] = {"start all", "restart"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        FakePlugin a;
        WTPluginConnection* pa = Add(a);
        owner.logs.clear();
        owner.calls.clear();
        owner.lentReason = "The instrument is in use by the script editor; close it to measure.";
        if (std::string(way) == "start all") {
            owner.flags = WTCtrlMode::kStopped | WTCtrlMode::kPaused;
            EXPECT_TRUE(run.OnStartAll());
        } else {
            owner.flags = WTCtrlMode::kStopped;
            run.RestartPlugins();
            EXPECT_EQ(a.TakeTypes(), (std::vector<int32_t>{WTPROTOCOL_STOP}));
            run.OnPluginStopAck(*pa);
        }
        EXPECT_FALSE(owner.Called("StartMeasuring"));
        EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "in use by the script editor"));
        EXPECT_FALSE(owner.Logged(WTHostLog::Message, "You are starting the interactive mode"));
        EXPECT_EQ(a.TakeTypes(false), std::vector<int32_t>{});
        EXPECT_TRUE(owner.flags & WTCtrlMode::kPaused);

        owner.lentReason.clear();
        EXPECT_TRUE(run.OnStartAll());
        EXPECT_TRUE(owner.Called("StartMeasuring"));
        EXPECT_TRUE(owner.Logged(WTHostLog::Message, "You are starting the interactive mode"));
        EXPECT_EQ(a.TakeTypes(), (std::vector<int32_t>{WTPROTOCOL_START}));
        host.DeleteAllPlugins();
    }
}

// Start all asks the instrument for its mode first: a changed mode rebuilds the catalogue,
// tells the plug-ins their source again and offers to remove what the new mode lacks; an
// unchanged mode starts as before, and a mode that did not come starts no run and says so.
TEST_F(RunControlTest, StartAllTakesTheInstrumentsMode)
{
    struct Row
    {
        const char* name;
        int queried;
        bool queryOk;
        std::vector<int32_t> messages;
        bool catalogue;
    };
    const Row rows[] = {
        {"changed", 3, true, {WTPROTOCOL_SHAREDMEMORY, WTPROTOCOL_START}, true},
        {"unchanged", 0, true, {WTPROTOCOL_START}, false},
        {"query failed", 3, false, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakePlugin a;
        Add(a);
        owner.calls.clear();
        owner.logs.clear();
        owner.connected = true;
        owner.measuringMode = 0;
        owner.queriedMode = row.queried;
        owner.queryOk = row.queryOk;
        WTRequest lost;
        lost.Set("UHAM", "UHAM", KMXModeSet("3"), 2, "V", 3, 0, 9);
        owner.unavailable = {lost};
        owner.mode = WTCtrlMode::kInteractive;
        owner.flags = WTCtrlMode::kStopped | WTCtrlMode::kPaused;
        EXPECT_TRUE(run.OnStartAll());
        EXPECT_TRUE(owner.Called("QueryMeasuringMode"));
        EXPECT_EQ(owner.Called("CatalogueFromInstrument"), row.catalogue);
        EXPECT_EQ(owner.Called("AskYesNo"), row.catalogue) << "asked only after a change";
        EXPECT_EQ(owner.Logged(WTHostLog::Error, "The measuring run was not started"), !row.queryOk);
        EXPECT_EQ(owner.Called("StartMeasuring"), row.queryOk);
        EXPECT_EQ(owner.Logged(WTHostLog::Message, "You are starting the interactive mode"), row.queryOk);
        EXPECT_EQ(static_cast<bool>(owner.flags & WTCtrlMode::kPaused), !row.queryOk);
        EXPECT_EQ(a.TakeTypes(!row.messages.empty()), row.messages);
        host.DeleteAllPlugins();
    }
}

// Boxes shown inside the acknowledgement machine run nested event loops; plug-in events they
// deliver wait until the box has closed and its handler has returned.
TEST_F(RunControlTest, PluginEventsDuringAModalBoxAreHandledAfterIt)
{
    FakePlugin a, b;
    WTPluginConnection* pa = Add(a);
    Add(b);
    owner.flags = 0;
    int32_t codeDuringModal = -1;
    owner.duringModal = [&] {
        // What a nested event loop would deliver: a message from b.
        ASSERT_TRUE(b.Send(WTPROTOCOL_STATUS));
        PumpUntil(owner.target, [&] { return host.GetQueuedCount() > 0; });
        codeDuringModal = static_cast<int32_t>(b.TakeTypes(false).size());
    };
    owner.flags = WTCtrlMode::kValueDialogPending | WTCtrlMode::kStopAckAwaited;
    pa->stopAcknowledged = false;
    run.OnPluginStopAck(*pa); // the continuation opens the value dialog
    EXPECT_TRUE(owner.Called("RunValueDialog"));
    EXPECT_EQ(codeDuringModal, 0) << "nothing was answered while the dialog was open";
    EXPECT_EQ(host.GetQueuedCount(), 1u);
    owner.duringModal = nullptr;
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetQueuedCount() == 0; }));
    EXPECT_EQ(b.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STATUS}) << "answered after it closed";
}

TEST_F(RunControlTest, AConnectionThatNeverNamedItselfIsNeitherStoppedNorWaitedForAndIsDroppedAtClose)
{
    FakePlugin named, silent;
    Add(named);
    host.AcceptConnection(silent.nearFd);
    silent.Take();
    run.RestartPlugins();
    EXPECT_EQ(named.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_STOP});
    EXPECT_TRUE(silent.TakeTypes(false).empty()) << "no stop for a connection without a name";
    ASSERT_TRUE(named.Send(WTPROTOCOL_STOPACK));
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return !(owner.flags & WTCtrlMode::kStopAckAwaited); }))
        << "the phase ends with the named plug-in's acknowledgement";
    named.Take(false);

    run.CloseAllPlugins();
    EXPECT_EQ(host.GetConnections().size(), 1u) << "the silent one is simply dropped";
    EXPECT_TRUE(owner.flags & WTCtrlMode::kClosing);
    const std::vector<int32_t> types = named.TakeTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), WTPROTOCOL_CLOSE), types.end());
    WTMessage m;
    for (int i = 0; i < 10 && WTReceiveMessage(*silent.far, m); ++i)
        EXPECT_NE(m.GetType(), WTPROTOCOL_CLOSE) << "nothing asked of it";
    EXPECT_FALSE(silent.far->IsConnected()) << "its connection was closed";

    // A connection that asks to close before naming itself has no stop to wait for.
    FakePlugin early;
    WTPluginConnection* e = host.AcceptConnection(early.nearFd);
    early.Take();
    host.GetDispatcher().Handle(*e, WTMessage(WTPROTOCOL_CLOSE));
    EXPECT_EQ(early.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_CLOSEACK});
    EXPECT_EQ(host.GetConnections().size(), 1u);
}

// The recording that waited for the plug-ins to close is viewed before its table has come: the
// last close acknowledgement that began the viewing does not end it again.
TEST_F(RunControlTest, ARecordingOpenedOnTheLastCloseStaysViewed)
{
    FakePlugin plugin;
    WTPluginConnection* p = Add(plugin);
    owner.flags = 0;
    owner.onAllClosed = [this] { owner.mode = WTCtrlMode::kViewRecord; };
    run.CloseAllPlugins();
    run.OnPluginStopAck(*p);
    run.OnPluginCloseAck(*p);
    EXPECT_TRUE(host.GetConnections().empty());
    EXPECT_EQ(owner.mode, WTCtrlMode::kViewRecord);
    EXPECT_FALSE(owner.flags & (WTCtrlMode::kStopAckAwaited | WTCtrlMode::kClosing));
}

TEST_F(RunControlTest, ClosingAViewedRecordingWithOnlyANamelessConnectionEndsAtOnce)
{
    // A plug-in started for the recording that has not named itself yet when the user quits:
    // closing must not come back into itself through the stop that has no one to wait for.
    owner.mode = WTCtrlMode::kViewRecord;
    owner.previousMode = WTCtrlMode::kInteractive;
    FakePlugin starting;
    host.AcceptConnection(starting.nearFd);
    starting.Take();
    run.CloseAllPlugins();
    EXPECT_TRUE(host.GetConnections().empty());
    EXPECT_TRUE(owner.Called("OnAllPluginsClosed"));
    EXPECT_FALSE(owner.flags & WTCtrlMode::kClosing);
}

// The table started for a viewing ends however early: a nameless connection going while the
// table's program still runs ends nothing, the program's end does, whether it ever connected
// or not.
TEST_F(RunControlTest, TheViewingEndsWithTheEndOfItsTablesProgram)
{
    FakeViewing viewing(host);
    for (const bool connects : {false, true}) {
        SCOPED_TRACE(connects ? "connected without a name" : "never connected");
        viewing.Begin(owner, run);
        ASSERT_EQ(owner.mode, WTCtrlMode::kViewRecord);
        ASSERT_FALSE(viewing.started.empty());
        const std::vector<std::string> expected{viewing.program, "-c", "-1", "-p", std::to_string(host.GetPort())};
        EXPECT_EQ(viewing.started.back(), expected);
        if (connects) {
            FakePlugin starting;
            host.AcceptConnection(starting.nearFd);
            starting.Take();
            starting.far->Close();
            ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().empty(); }));
            EXPECT_EQ(owner.mode, WTCtrlMode::kViewRecord) << "its program still runs";
        }
        viewing.ends.back()(); // on the reaping thread in the program
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return owner.mode == WTCtrlMode::kConfig; }))
            << "the viewing ends with its table's program";
        EXPECT_FALSE(owner.flags & (WTCtrlMode::kStopAckAwaited | WTCtrlMode::kClosing));
        EXPECT_EQ(viewing.started.size(), viewing.ends.size()) << "no second table";
    }
}

} // namespace
} // namespace ovk::test
