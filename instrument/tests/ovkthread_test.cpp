#include "instrument/OVKThread.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ovk;

namespace {

class Recorder : public wxEvtHandler
{
public:
    Recorder()
    {
        auto keep = [this](OVKEvent& e) { events.push_back({e.GetEventType(), e.GetCode(), e.GetMessage(), e.GetTag()}); };
        Bind(OVKEVT_THREAD_START, keep);
        Bind(OVKEVT_THREAD_END, keep);
        Bind(OVKEVT_PROGRESS, keep);
    }
    struct Seen
    {
        wxEventType type;
        int code;
        wxString message;
        int tag;
    };
    std::vector<Seen> events;
};

// Delivers every queued event, as the GUI thread's loop would.
void Drain()
{
    // A console application here: wxTheApp would cast it to the GUI application class.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->ProcessPendingEvents();
}

class Worker : public Thread
{
public:
    Worker(ThreadContext* c, wxEvtHandler* target, bool silent, bool loop) : Thread(c, target, silent), m_loop(loop) {}
    ~Worker() override { Stop(); }
    bool afterExit = false;

protected:
    int Entry(int) override
    {
        GetPoster()->PostProgress(1001, "$$nochange$$", GetThreadId(), GetTag());
        while (m_loop && !StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (StopRequested())
            Exit(-12, "Thread aborted");
        Exit(0, "done");
        afterExit = true; // never runs
        return 0;
    }

private:
    bool m_loop;
};

// Converts text with the toolkit's predefined conversions, as probes and readers do.
class Converter : public Thread
{
public:
    Converter(ThreadContext* c, wxEvtHandler* target) : Thread(c, target, true) {}
    ~Converter() override { Stop(); }
    wxString latin;
    std::string utf8;

protected:
    int Entry(int) override
    {
        latin = wxString("\xb5", wxConvISO8859_1);
        utf8 = std::string(latin.mb_str(wxConvUTF8));
        return 0;
    }
};

} // namespace

// The conversions' pointers are set on first use without a lock: workers that used them first
// together raced (a thread sanitizer report). Started together, they find them made.
TEST(OVKThread, WorkersStartedTogetherShareTheToolkitsConversions)
{
    ThreadContext ctx;
    Recorder r;
    std::vector<std::unique_ptr<Converter>> workers;
    for (int i = 0; i < 8; ++i)
        workers.push_back(std::make_unique<Converter>(&ctx, &r));
    for (auto& w : workers)
        w->Start();
    for (auto& w : workers) {
        w->Wait();
        EXPECT_EQ(w->latin, wxString(wxUniChar(0xb5)));
        EXPECT_EQ(w->utf8, "\xc2\xb5");
    }
}

TEST(OVKThread, ExitPostsTheEndEventAndEndsTheBody)
{
    ThreadContext ctx;
    Recorder r;
    Worker w(&ctx, &r, false, false);
    w.SetTag(1);
    EXPECT_EQ(w.Start(), 0);
    EXPECT_EQ(w.Wait(), 0);
    EXPECT_FALSE(w.afterExit);
    EXPECT_EQ(w.Wait(), -1);
    Drain();
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[0].type, OVKEVT_THREAD_START);
    EXPECT_EQ(r.events[1].type, OVKEVT_PROGRESS);
    EXPECT_EQ(r.events[2].type, OVKEVT_THREAD_END);
    EXPECT_EQ(r.events[2].code, 0);
    EXPECT_EQ(r.events[2].message, "done");
    EXPECT_EQ(r.events[2].tag, 1);
}

TEST(OVKThread, StopTwiceAndSilentPoster)
{
    ThreadContext ctx;
    Recorder r;
    Worker w(&ctx, &r, true, true);
    w.Start();
    EXPECT_TRUE(w.IsRunning());
    EXPECT_EQ(w.Stop(), -2);
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.Stop(), -1);
    Drain();
    EXPECT_TRUE(r.events.empty());

    OVKEventPoster none;
    EXPECT_EQ(none.PostMessage(1, "x", 0, 0), -1);

    // Started again after a stop, it runs anew; the destructor stops a running thread.
    w.Start();
    EXPECT_TRUE(w.IsRunning());
}

TEST(OVKThread, EventCopiesCarryEveryField)
{
    OVKEvent e(OVKEVT_DEVICE_FOUND, 0);
    e.SetCode(1);
    e.SetMessage("found");
    e.SetDeviceData(DeviceData("M,KMX8,1,1.0"));
    e.SetTag(4);
    std::unique_ptr<wxEvent> c(e.Clone());
    auto* copy = dynamic_cast<OVKEvent*>(c.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCode(), 1);
    EXPECT_EQ(copy->GetMessage(), "found");
    EXPECT_EQ(copy->GetDeviceData().GetModel(), "KMX8");
    EXPECT_EQ(copy->GetTag(), 4);
    EXPECT_EQ(wxString(wxClassInfo::FindClass("OVKEvent")->GetClassName()), "OVKEvent");
}
