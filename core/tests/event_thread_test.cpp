/*
 * Tests how events keep their data through clones and across threads, how a thread wrapper stops
 * and frees its worker, and that asking for a prompt wake-up leaves policy and nice value alone.
 * Two small workers drive the thread tests: one polls until it is stopped, the other queues an
 * event for a handler. Atomic flags set by the polling body show whether it had finished by the
 * time Stop or the destructor came back.
 */
#include "core/WTEvent.h"
#include "core/WTThread.h"
#include "core/WTThreadLatency.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace ovk;

namespace {

// Builds a request on channel 1, so that "I" reads back as value "I" and as name "I1".
WTRequest Req(const char* name)
{
    WTRequest r;
    r.Set(name, name, KMXModeSet(31), 2, "", 1, -1, -1);
    return r;
}

} // namespace

TEST(WTEvent, CloneCopiesPayloadButNotWhatClientDataPointsAt)
{
    int payload = 7;
    WTEvent e(WTEVT_PLUGIN_MESSAGE, 5);
    EXPECT_EQ(e.GetInt(), 0);
    EXPECT_EQ(e.GetClientData(), nullptr);
    e.SetInt(1001);
    e.SetString(wxString::FromUTF8("Meldung \xc3\xa4"));
    e.SetClientData(&payload);
    e.SetRequests({Req("U"), Req("I")});

    std::unique_ptr<wxEvent> clone(e.Clone());
    auto* c = dynamic_cast<WTEvent*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetEventType(), WTEVT_PLUGIN_MESSAGE);
    EXPECT_EQ(c->GetId(), 5);
    EXPECT_EQ(c->GetInt(), 1001);
    EXPECT_EQ(c->GetString(), e.GetString());
    // Compares buffer addresses, not contents: a clone may be handed to another thread, so its
    // text must not share storage with the original.
    EXPECT_NE(c->GetString().wc_str(), e.GetString().wc_str()); // its own buffer
    EXPECT_EQ(c->GetClientData(), &payload);
    ASSERT_EQ(c->GetRequests().size(), 2u);
    EXPECT_EQ(c->GetRequests()[1].GetName(), "I1");
}

TEST(WTEvent, SubclassClonesKeepTheirExtras)
{
    // A made-up address that is only compared. This works as long as neither the event nor its
    // clone reads or deletes the document.
    TiXmlDocument* doc = reinterpret_cast<TiXmlDocument*>(0x1234);
    WTLoadSaveEvent ls(wxEVT_NULL, 3);
    EXPECT_EQ(ls.GetDocument(), nullptr);
    ls.SetDocument(doc);
    std::unique_ptr<wxEvent> c1(ls.Clone());
    EXPECT_EQ(dynamic_cast<WTLoadSaveEvent&>(*c1).GetDocument(), doc);

    WTRqListChangeEvent rq(wxEVT_NULL, 4);
    EXPECT_EQ(rq.GetFlag(), 0);
    EXPECT_TRUE(rq.GetChanged().empty());
    rq.SetRequests({Req("U"), Req("I"), Req("P")});
    rq.SetChanged({Req("P")});
    rq.SetFlag(1);
    std::unique_ptr<wxEvent> c2(rq.Clone());
    auto& r2 = dynamic_cast<WTRqListChangeEvent&>(*c2);
    EXPECT_EQ(r2.GetRequests().size(), 3u);
    ASSERT_EQ(r2.GetChanged().size(), 1u);
    EXPECT_EQ(r2.GetChanged()[0].GetValue(), "P");
    EXPECT_EQ(r2.GetFlag(), 1);
}

TEST(WTEvent, RegisteredClassesAreCreatedByName)
{
    for (const char* name : {"WTEvent", "WTLoadSaveEvent", "WTRqListChangeEvent"}) {
        SCOPED_TRACE(name);
        // Looks the class up by name in the wxWidgets run-time class table; an unregistered name
        // gives null and fails the assertion below.
        std::unique_ptr<wxObject> o(wxCreateDynamicObject(name));
        auto* e = dynamic_cast<WTEvent*>(o.get());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetEventType(), wxEVT_NULL);
        EXPECT_EQ(e->GetId(), 0);
    }
    EXPECT_NE(WTEVT_PLUGIN_MESSAGE, WTEVT_WATCHDOG_PING);
    EXPECT_NE(WTEVT_WATCHDOG_PING, WTEVT_WATCHDOG_REPORT);
}

TEST(WTWatchdogEvent, PingKeepsTheListAddressAndReportCopiesIt)
{
    WTWatchdogEntryList list(1);
    list[0].kind = 0x2;
    list[0].since = 100;

    WTWatchdogEvent ping(WTEVT_WATCHDOG_PING, &list);
    EXPECT_EQ(ping.GetId(), -1);
    std::unique_ptr<wxEvent> pingClone(ping.Clone());
    EXPECT_EQ(ping.GetData(), &list);
    EXPECT_EQ(dynamic_cast<WTWatchdogEvent&>(*pingClone).GetData(), &list);

    WTWatchdogEvent report(WTEVT_WATCHDOG_REPORT, &list);
    // The change falls between building the report and cloning it. That the clone still shows 0x2
    // proves the copy is made in the constructor, not in Clone.
    list[0].kind = 0x1; // the watchdog goes on changing its own list
    std::unique_ptr<wxEvent> reportClone(report.Clone());
    WTWatchdogEntryList* own = dynamic_cast<WTWatchdogEvent&>(*reportClone).GetData();
    ASSERT_NE(own, &list);
    ASSERT_EQ(own->size(), 1u);
    EXPECT_EQ((*own)[0].kind, 0x2);
    EXPECT_EQ((*own)[0].since, 100);
}

namespace {

// Runs until told to stop; records that its body had returned before Stop came back.
class PollingThread : public WTThread
{
public:
    // Stop must run in this destructor: the body uses the members below, and they are gone by the
    // time the base class destructor runs.
    ~PollingThread() override { Stop(); }

    std::atomic<bool> started{false};
    std::atomic<bool> bodyReturned{false};
    // A plain bool, so it may be set only before Run; the body reads it without a lock.
    bool endBySelf = false;
    // Lets a test see that the body finished after the object itself, and bodyReturned with it,
    // has been deleted.
    std::atomic<bool>* outside = nullptr;

protected:
    int Entry() override
    {
        started = true;
        // TestDestroy is how the loop learns of a stop request; without this call Stop would wait
        // forever.
        while (!endBySelf && !TestDestroy())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Linger a little so a Stop that does not wait would be caught.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bodyReturned = true;
        if (outside)
            *outside = true;
        return 42;
    }
};

} // namespace

TEST(WTThread, StopOnARunningBodyReturnsAfterTheBodyReturned)
{
    PollingThread t;
    ASSERT_EQ(t.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(t.Run(), wxTHREAD_NO_ERROR);
    EXPECT_TRUE(t.IsRunning());
    // Makes sure Stop meets a body that has already begun, not a thread that has yet to enter
    // Entry.
    while (!t.started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Stop();
    EXPECT_TRUE(t.bodyReturned);
    EXPECT_EQ(t.GetExitCode(), 42);
    t.Stop(); // a second stop does not wait
}

TEST(WTThread, StopAfterTheBodyEndedByItselfDoesNotWait)
{
    PollingThread t;
    t.endBySelf = true;
    // Create is left out here, and Run is still expected to succeed.
    ASSERT_EQ(t.Run(), wxTHREAD_NO_ERROR);
    // The flag is set just before Entry returns, so the thread may still be finishing when Stop is
    // called; the exit code must be 42 either way.
    while (!t.bodyReturned)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Stop();
    EXPECT_EQ(t.GetExitCode(), 42);
}

TEST(WTThread, NeverStartedWrapperStopsAndDeletesAtOnce)
{
    auto t = std::make_unique<PollingThread>();
    EXPECT_FALSE(t->IsRunning());
    t->Stop();
    t->Create(); // created but never run: the thread object is still the wrapper's to free
    // The destructor calls Stop again, this time on a thread that was created but has no body to
    // wait for.
    t.reset();
    SUCCEED();
}

TEST(WTThread, DeletingARunningWrapperWaitsForTheBody)
{
    std::atomic<bool> returned{false};
    auto t = std::make_unique<PollingThread>();
    t->outside = &returned;
    ASSERT_EQ(t->Run(), wxTHREAD_NO_ERROR);
    t.reset();
    EXPECT_TRUE(returned);
}

namespace {

// A worker that posts one plug-in message event, as the plug-in reader threads do.
class PostingThread : public WTThread
{
public:
    // The target is not owned and must outlive the thread.
    explicit PostingThread(wxEvtHandler* target) : m_target(target) {}
    ~PostingThread() override { Stop(); }

protected:
    int Entry() override
    {
        WTEvent e(WTEVT_PLUGIN_MESSAGE, 0);
        e.SetInt(1002);
        e.SetString("from the worker");
        e.SetRequests({Req("P")});
        // wxQueueEvent takes ownership of a heap object, so a clone is queued; `e` lives on the
        // worker's stack and ends with Entry.
        wxQueueEvent(m_target, e.Clone());
        return 0;
    }

private:
    wxEvtHandler* m_target;
};

} // namespace

TEST(WTEvent, PostedFromAWorkerArrivesAsATypedCloneOnTheHandlersThread)
{
    wxEvtHandler handler;
    int calls = 0;
    handler.Bind(WTEVT_PLUGIN_MESSAGE, [&](WTEvent& e) {
        ++calls;
        EXPECT_EQ(e.GetInt(), 1002);
        EXPECT_EQ(e.GetString(), "from the worker");
        ASSERT_EQ(e.GetRequests().size(), 1u);
        EXPECT_EQ(e.GetRequests()[0].GetValue(), "P");
    });
    // Declared after the handler and so destroyed before it, which keeps the worker from outliving
    // its target.
    PostingThread t(&handler);
    ASSERT_EQ(t.Run(), wxTHREAD_NO_ERROR);
    t.Stop();
    EXPECT_EQ(calls, 0); // nothing runs on the worker's side
    // Delivers the queued clone on the calling thread, which is where the lambda and its
    // expectations run.
    handler.ProcessPendingEvents();
    EXPECT_EQ(calls, 1);
}

TEST(WTThreadLatency, PromptWakeUpKeepsPolicyAndNiceAndTouchesOnlyItsOwnThread)
{
    // On a thread of its own, so that the test program's main thread keeps its slice.
    int policyAfter = -1, niceAfter = 99;
    // On Linux the nice value belongs to the single thread, so it is asked for by kernel thread
    // id.
    const int mainNice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    // The nice value is only raised, which needs no privilege: 0 becomes 3, 15 becomes 18, and
    // from 16 on the maximum of 19 is used.
    const int want = mainNice < 16 ? mainNice + 3 : 19;
    bool taken = false;
    // The join comes before the results are read, so the captured plain variables need no lock.
    std::thread([&] {
        const pid_t self = pid_t(syscall(SYS_gettid));
        // A failed ASSERT leaves only the lambda; policyAfter then stays -1 and the check after
        // the join fails as well.
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(self), want), 0);
        taken = WTAskPromptWakeUp();
        policyAfter = sched_getscheduler(0);
        niceAfter = getpriority(PRIO_PROCESS, id_t(self));
    }).join();
    // A kernel without a slice of a thread's own says no; either way nothing else changed.
    (void)taken;
    EXPECT_EQ(policyAfter, SCHED_OTHER);
    EXPECT_EQ(niceAfter, want);
    // Asked on the main thread, whose nice value must not have followed the other thread's change.
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))), mainNice);
}
