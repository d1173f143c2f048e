// The remote setup window against the simulator on a pseudo-terminal: the pages come from
// the instrument, each change is written as its command, a refusal shows on its widget with
// the instrument's reason, and a changed menu rebuilds the pages that follow it.
#include "dialogdesc/KMXDRemoteProtocol.h"
#include "dialogdesc/tests/gui/RemoteTestUtil.h"
#include "dialogdesc/dialog/wxKMXDPanel.h"
#include "dialogdesc/dialog/wxKMXDialog.h"
#include "dialogdesc/dialog/wxRemoteKmxDialog.h"
#include "dialogdesc/dialog/wxRemoteSetupPanel.h"
#include "dialogdesc/dialog/wxKmxTextCtrl.h"
#include "instrument/tests/ScriptedIO.h"
#include "instrument/tests/SimLink.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/frame.h>
#include <wx/notebook.h>

#include <memory>

using namespace remotetest;

namespace {

class ErrorLog : public wxLog
{
public:
    std::vector<wxString> lines;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
            lines.push_back(msg);
    }
};

class RemoteSetup : public wttest::SimLink
{
protected:
    void SetUp() override
    {
        wttest::SimLink::SetUp();
        // The settings the pages write are the instrument's own: the whole command table.
        const char* app = std::getenv("WT_APP_DIR");
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(core->LoadCatalogue(std::string(app) + "/dist/kmxcommands.db"));
        m_previous = wxLog::SetActiveTarget(&log);
        KMXRemoteLimits limits;
        limits.probeReadMs = limits.pollReadMs = 400;
        limits.pollIntervalMs = 20;
        KMXRemoteLimits::Set(limits);
    }
    void TearDown() override
    {
        dialog.reset();
        ovk::test::PumpFor(20);
        KMXRemoteLimits::Restore();
        wxLog::SetActiveTarget(m_previous);
        wttest::SimLink::TearDown();
    }
    // As the controller opens it: the short command set, answers as text.
    void Open(int pageLimitMs = 5000)
    {
        // WT_SCREENSHOT_LANG=de: the window's own texts in German, for its picture.
        if (const char* language = std::getenv("WT_SCREENSHOT_LANG"); language && !m_locale) {
            m_locale = std::make_unique<wxLocale>();
            wxLogNull quiet;
            m_locale->Init(wxLANGUAGE_GERMAN, wxLOCALE_LOAD_DEFAULT);
            m_locale->AddCatalogLookupPathPrefix(std::getenv("WT_APP_DIR"));
            m_locale->AddCatalog("wattora_de");
        }
        device->SetLanguage(1);
        dialog =
            std::make_unique<wxRemoteKmxDialog>(nullptr, wxID_ANY, "KMX Setup Dialog", device->GetIO(), pageLimitMs);
        dialog->Show();
    }
    std::string Transcript() { return wttest::WithoutMarks(core->GetReceived()); }
    bool Sent(const std::string& line)
    {
        return ovk::test::PumpUntil([&] { return Transcript().find(line) != std::string::npos; }, 20000);
    }

    ErrorLog log;
    std::unique_ptr<wxRemoteKmxDialog> dialog;

private:
    wxLog* m_previous = nullptr;
    std::unique_ptr<wxLocale> m_locale;
};

TEST_F(RemoteSetup, ShowsTheFourPagesAndWritesAnAcceptedChange)
{
    Open();
    wxNotebook* book = dialog->GetNotebook();
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->GetPageCount(), 4u);
    const char* labels[] = {"Measure", "Ranges", "Misc.", "IO Settings"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(book->GetPageText(i), labels[i]);
        EXPECT_TRUE(dialog->GetPage(i)->IsParsed()) << labels[i];
    }
    EXPECT_TRUE(dialog->IsPolling());
    const std::string asked = Transcript();
    for (const char* q : {"*tst? 12\n", "*tst? 13\n", "*tst? 14\n", "*tst? 15\n", "*tst? 16\n"})
        EXPECT_NE(asked.find(q), std::string::npos) << q;

    auto* range = Widget<wxChoice>(dialog->GetPage(1), 112);
    ASSERT_NE(range, nullptr);
    Choose(range, 2);
    ASSERT_TRUE(Sent("URNG1 600\n"));
    // A few polls later nothing was refused: the choice keeps its colour.
    ASSERT_TRUE(Sent("*tst? 12;errall?\n"));
    core->ClearTranscript();
    ASSERT_TRUE(Sent("*tst? 12;errall?\n"));
    ovk::test::PumpFor(60);
    EXPECT_FALSE(IsRed(range));
    EXPECT_TRUE(dialog->GetStatus().empty());
}

TEST_F(RemoteSetup, ARefusedValueTurnsItsWidgetRedWithTheInstrumentsReason)
{
    Open();
    ASSERT_NE(dialog->GetNotebook(), nullptr);
    auto* range = Widget<wxChoice>(dialog->GetPage(1), 112);
    ASSERT_NE(range, nullptr);
    Choose(range, 3); // 1000 V: not fitted on this instrument
    ASSERT_TRUE(Sent("URNG1 1000\n"));
    ASSERT_TRUE(ovk::test::PumpUntil([&] { return IsRed(range); }, 20000));
    EXPECT_TRUE(dialog->GetStatus().Contains("high-voltage inputs")) << dialog->GetStatus();
    if (std::getenv("WT_SCREENSHOT_DIR")) {
        dialog->GetNotebook()->SetSelection(1);
        ovk::test::PumpFor(100);
        const char* language = std::getenv("WT_SCREENSHOT_LANG");
        ovk::test::CaptureWindow(dialog.get(), language ? wxString("remote_setup_") + language
                                               : wxString(std::getenv("GTK_THEME") ? "remote_setup_dark" : "remote_setup"));
    }
    EXPECT_EQ(range->GetToolTipText(), dialog->GetStatus());

    // A typed value that would add a command is not sent; the control says why.
    auto* text = Widget<wxTextCtrl>(dialog->GetPage(2), 213);
    core->ClearTranscript();
    Enter(text, "x;*RST");
    ASSERT_TRUE(ovk::test::PumpUntil([&] { return IsRed(text); }));
    EXPECT_EQ(Transcript().find("*RST"), std::string::npos);
}

TEST_F(RemoteSetup, ADateIsSentYearMonthDayInTheOrderItsPageShows)
{
    // The instrument's own page shows day.month.year.
    Open();
    ASSERT_NE(dialog->GetNotebook(), nullptr);
    Enter(Widget<wxTextCtrl>(dialog->GetPage(2), 210), "16.12.2026");
    ASSERT_TRUE(Sent("DATE 2026,12,16\n"));
    dialog.reset();
    ovk::test::PumpFor(20);

    // Pages in other orders: the date is read as the page shows it, and the instrument's
    // clock lands on 16 December 2026 each time.
    struct Case
    {
        const char* shown; // the page's VALUE
        const char* typed;
    };
    const Case cases[] = {
        {"24.12.2008", "16.12.2026"}, {"2008.12.24", "2026.12.16"}, {"12.24.2008", "12.16.2026"},
        {"2008.24.12", "2026.16.12"}, {"24.2008.12", "16.2026.12"}, {"01.02.2026", "16.12.2026"},
        {"2026.02.01", "2026.12.16."}, {"", "16.12.2026"},
    };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "date");
    auto* sink = new ActionSink(frame);
    frame->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " <- " + c.typed);
        const std::string description = std::string("BOXSIZER CHILDREN=1\n  DATE ID=7 VALUE='") + c.shown +
                                        "' IFACE='DATE @'\n";
        auto* panel = new wxKMXDPanel(sink);
        ASSERT_TRUE(panel->Parse(description.c_str()));
        sink->texts.clear();
        Enter(Widget<wxTextCtrl>(panel, 7), c.typed);
        ASSERT_TRUE(ovk::test::PumpUntil([&] { return !sink->texts.empty(); }));
        ASSERT_EQ(sink->texts.back(), "DATE 2026,12,16");
        // The clock moves to a year before, so each case shows it moved again.
        ASSERT_GT(device->Write("DATE 2025,01,01"), 0);
        ASSERT_GT(device->Write(sink->texts.back()), 0);
        wxString answer;
        ASSERT_EQ(device->Query("DATE?", answer), 0);
        EXPECT_EQ(answer, "2026-12-16");
        panel->Destroy();
    }
    frame->Destroy();
    ovk::test::PumpFor(20);
}

TEST_F(RemoteSetup, AMenuChangedAtTheInstrumentRebuildsMeasureAndRangesInPlace)
{
    Open();
    ASSERT_NE(dialog->GetNotebook(), nullptr);
    dialog->GetNotebook()->SetSelection(1);
    wxKMXDialog* ranges = dialog->GetPage(1);
    auto* inner = Widget<wxNotebook>(ranges, 101);
    ASSERT_NE(inner, nullptr);
    inner->SetSelection(1); // the page "Current"
    ovk::test::PumpFor(20);
    ASSERT_EQ(ranges->GetSavedInnerPage(), 1);
    wxKMXDialog* misc = dialog->GetPage(2);

    core->ChangeOnPanel("IAM1", "1"); // the current range turned automatic at the keys
    // The rebuilt page may take the old one's address: its content tells them apart.
    ASSERT_TRUE(ovk::test::PumpUntil(
        [&] { return wxWindow::FindWindowById(KMXDWindowId(122), dialog->GetPage(1)) == nullptr; }, 20000));
    wxKMXDialog* rebuilt = dialog->GetPage(1);
    EXPECT_EQ(dialog->GetNotebook()->GetSelection(), 1);
    EXPECT_EQ(Widget<wxNotebook>(rebuilt, 101)->GetSelection(), 1);
    EXPECT_NE(wxWindow::FindWindowById(KMXDWindowId(121), rebuilt), nullptr);
    EXPECT_EQ(dialog->GetPage(2), misc); // Misc. and IO Settings stay
    EXPECT_EQ(Transcript().find("*tst? 15", Transcript().find("*tst? 12;errall?")), std::string::npos);

    // A '!' command rebuilds at once: the measuring defaults bring the averaging back.
    core->ChangeOnPanel("MODE", "3");
    ASSERT_TRUE(ovk::test::PumpUntil(
        [&] { return wxWindow::FindWindowById(KMXDWindowId(15), dialog->GetPage(0)) != nullptr; }, 20000));
    Click(Widget<wxButton>(dialog->GetPage(0), 14));
    ASSERT_TRUE(Sent("MDEF\n"));
    EXPECT_EQ(Transcript().find("!MDEF"), std::string::npos);
    ASSERT_TRUE(ovk::test::PumpUntil(
        [&] { return wxWindow::FindWindowById(KMXDWindowId(12), dialog->GetPage(0)) != nullptr; }, 20000));
}

// A page that comes late, however late, is never built under the next tab: the next page
// brings the line back in step first (it may run out its own limit waiting, and then it too
// says it did not come). 1, 2 and 10 times the page limit late.
TEST_F(RemoteSetup, ALatePageIsNeverShownUnderTheNextTab)
{
    constexpr int kPageMs = 300;
    for (int times : {1, 2, 10}) {
        ovk::KMXSimFault late;
        late.kind = ovk::KMXSimFault::DELAY;
        late.delayMs = times * kPageMs;
        late.times = 1;
        core->SetFault("*TST? 14", late); // the Ranges page
        Open(kPageMs);
        ASSERT_NE(dialog->GetNotebook(), nullptr) << times;
        if (times > 1) {
            EXPECT_FALSE(dialog->GetPage(1)->IsFetched()) << times;
        }
        for (size_t n : {2u, 3u}) {
            // The Ranges page's range choice appears on the Ranges page only.
            wxKMXDialog* page = dialog->GetPage(n);
            EXPECT_EQ(wxWindow::FindWindowById(KMXDWindowId(112), page), nullptr) << times << " page " << n;
            EXPECT_TRUE(page->IsParsed() || !page->IsFetched()) << times << " page " << n;
        }
        dialog.reset();
        core->ClearFaults();
        // Whoever asks next on the line (here the connection) waits for it to be in step.
        wxString answer;
        ASSERT_EQ(device->Query("*OPC?", answer), 0) << times;
        EXPECT_EQ(answer, "1") << times;
    }
    Open(kPageMs * 100);
    for (size_t n = 0; n < 4; ++n)
        EXPECT_TRUE(dialog->GetPage(n)->IsParsed()) << n;
    EXPECT_EQ(wxWindow::FindWindowById(KMXDWindowId(112), dialog->GetPage(2)), nullptr);
    EXPECT_NE(Widget<wxChoice>(dialog->GetPage(1), 112), nullptr);
}

TEST_F(RemoteSetup, AnInstrumentWithoutRemoteMenusGetsTheWarningOnly)
{
    ovk::KMXSimFault silent;
    silent.kind = ovk::KMXSimFault::SILENCE;
    core->SetFault("*TST?", silent);
    Open();
    EXPECT_EQ(dialog->GetNotebook(), nullptr);
    EXPECT_NE(wxWindow::FindWindowById(wxID_CANCEL, dialog.get()), nullptr);
}

// Replies of other lengths, a page that never arrives and a write the instrument does not
// take, over a scripted link.
class RemoteScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = wxLog::SetActiveTarget(&log);
        KMXRemoteLimits limits;
        limits.probeReadMs = limits.pollReadMs = 30;
        limits.pollIntervalMs = 10;
        KMXRemoteLimits::Set(limits);
    }
    void TearDown() override
    {
        KMXRemoteLimits::Restore();
        wxLog::SetActiveTarget(m_previous);
    }
    ErrorLog log;

private:
    wxLog* m_previous = nullptr;
};

class RefusingIO : public wttest::ScriptedIO
{
public:
    std::string refuse; // writes that start with it do not go out
protected:
    int RawWrite(const char* buffer, size_t length, int timeoutMs) override
    {
        if (!refuse.empty() && std::string(buffer, length).rfind(refuse, 0) == 0)
            return 0;
        return ScriptedIO::RawWrite(buffer, length, timeoutMs);
    }
};

TEST_F(RemoteScripted, ProbeRepliesOfOtherLengthsAreNotSupported)
{
    for (const char* reply : {"00\n", "0000\n"}) {
        wttest::ScriptedIO io;
        io.Answer("*tst? 12", reply);
        wxRemoteKmxDialog window(nullptr, wxID_ANY, "t", &io, 50);
        EXPECT_EQ(window.GetNotebook(), nullptr) << reply;
    }
}

// Silent to its first probe, then answering: what a busy relay looks like.
class LateProbeIO : public wttest::ScriptedIO
{
public:
    int probes = 0;
    int answerFrom = 2; // the probe whose write brings the (late) reply

protected:
    int RawWrite(const char* buffer, size_t length, int timeoutMs) override
    {
        if (std::string(buffer, length) == "*tst? 12\n" && ++probes >= answerFrom)
            Push("000\n");
        return ScriptedIO::RawWrite(buffer, length, timeoutMs);
    }
};

TEST_F(RemoteScripted, OnlySilenceIsProbedAgainAndOnlyAsOftenAsAsked)
{
    struct Case {
        int attempts, answerFrom;
        bool supported;
        int probes;
    } cases[] = {{1, 2, false, 1}, {3, 2, true, 2}, {3, 9, false, 3}};
    for (const Case& c : cases) {
        LateProbeIO io;
        io.answerFrom = c.answerFrom;
        wxFrame frame(nullptr, wxID_ANY, "t");
        auto* panel = new wxRemoteSetupPanel(&frame, &io, 50);
        panel->SetProbeAttempts(c.attempts);
        EXPECT_EQ(panel->IsSupported(), c.supported) << c.attempts << " attempts";
        EXPECT_EQ(io.probes, c.probes) << c.attempts << " attempts";
    }
    LateProbeIO io; // a reply of another length is an answer: not asked again
    io.Answer("*tst? 12", "00\n");
    io.answerFrom = 99;
    wxFrame frame(nullptr, wxID_ANY, "t");
    auto* panel = new wxRemoteSetupPanel(&frame, &io, 50);
    panel->SetProbeAttempts(3);
    EXPECT_FALSE(panel->IsSupported());
    EXPECT_EQ(io.probes, 1);
}

TEST_F(RemoteScripted, APageThatDoesNotArriveIsReportedAndStopsThePoll)
{
    RefusingIO io;
    io.Answer("*tst? 12", "000\n");
    io.Answer("*tst? 13", "\"BOXSIZER CHILDREN=1\n  BUTTON ID=1 LABEL=go IFACE='GO'\n\"\n");
    io.Answer("*tst? 14", "\"BOXSIZER CHILDREN=0\n"); // cut off: no closing quote, no line end
    io.Answer("*tst? 15", "\"\"\n");
    io.Answer("*tst? 16", "\"\"\n");
    auto window = std::make_unique<wxRemoteKmxDialog>(nullptr, wxID_ANY, "t", &io, 50);
    ASSERT_NE(window->GetNotebook(), nullptr);
    EXPECT_TRUE(window->GetPage(0)->IsParsed());
    EXPECT_FALSE(window->GetPage(1)->IsParsed());
    EXPECT_FALSE(window->GetPage(1)->IsFetched());
    EXPECT_TRUE(window->GetPage(2)->IsParsed()); // empty, but it came
    EXPECT_FALSE(window->IsPolling());
    bool reported = false;
    for (const wxString& l : log.lines)
        reported |= l.Contains("did not send the description");
    EXPECT_TRUE(reported);

    // The instrument takes nothing: the button turns red and the log says so.
    io.refuse = "GO";
    log.lines.clear();
    auto* go = Widget<wxButton>(window->GetPage(0), 1);
    Click(go);
    ASSERT_TRUE(ovk::test::PumpUntil([&] { return IsRed(go); }));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_TRUE(log.lines.front().Contains("GO")) << log.lines.front();
    window.reset();
}

TEST_F(RemoteScripted, AFourCharacterPollReplyRefusesNothing)
{
    wttest::ScriptedIO io;
    io.Answer("*tst? 12", "000\n");
    for (const char* q : {"*tst? 13", "*tst? 14", "*tst? 15", "*tst? 16"})
        io.Answer(q, "\"BOXSIZER CHILDREN=1\n CHECK ID=5 IFACE='X@'\n\"\n");
    wxRemoteKmxDialog window(nullptr, wxID_ANY, "t", &io, 50);
    auto* check = Widget<wxCheckBox>(window.GetPage(0), 5);
    Tick(check, true);
    ovk::test::PumpFor(20);
    io.Answer("*tst? 12;errall?", "000;\n");
    EXPECT_FALSE(window.PollStatus());
    EXPECT_FALSE(IsRed(check));
    io.Answer("*tst? 12;errall?", "000;-222,\"Data out of range\"\n");
    EXPECT_FALSE(window.PollStatus());
    EXPECT_TRUE(IsRed(check));
    io.Answer("*tst? 12;errall?", "010;0,\"No error\"\n");
    EXPECT_TRUE(window.PollStatus());
}

TEST_F(RemoteScripted, TypingShowsTheHintToPressReturnAndEnterClearsIt)
{
    wttest::ScriptedIO io;
    io.Answer("*tst? 12", "000\n");
    for (const char* q : {"*tst? 13", "*tst? 14", "*tst? 15", "*tst? 16"})
        io.Answer(q, "\"BOXSIZER CHILDREN=1\n INPUT ID=5 IFACE='X @'\n\"\n");
    wxRemoteKmxDialog window(nullptr, wxID_ANY, "t", &io, 50);
    window.GetSetup()->StopPolling();
    auto* input = Widget<wxKmxTextCtrl>(window.GetPage(0), 5);
    ASSERT_NE(input, nullptr);
    auto key = [input](int code) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.SetEventObject(input);
        input->ProcessWindowEvent(event);
    };
    key('4');
    ASSERT_TRUE(ovk::test::PumpUntil([&] { return !window.GetStatus().empty(); }));
    EXPECT_EQ(window.GetStatus(), "Press the 'return' key to send the changed value to the KMX");
    key(WXK_RETURN);
    ASSERT_TRUE(ovk::test::PumpUntil([&] { return window.GetStatus().empty(); }));
}

} // namespace
