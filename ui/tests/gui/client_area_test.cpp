// The client area in a frame of its own: the launcher's page (two to a row, escaped package
// texts, links that carry the program back exactly), the expander resizing the frame, the
// search's status texts and log entries, the firmware warnings, and links of the bubbles.
#include "tests/support/WTGuiTestUtil.h"
#include "ui/panels/DevicePanel.h"
#include "ui/panels/KMXHtmlWindow.h"
#include "ui/panels/WTClientArea.h"
#include "ui/panels/WTDeviceEvents.h"
#include "ui/WTEmbeddedImages.h"
#include "ui/panels/WTExpander.h"
#include "ui/panels/WTHtmlWindow.h"
#include "ui/WTLog.h"
#include "ui/WTLogWnd.h"
#include "ui/WTMainWindow.h"
#include "ui/WTMsgBubble.h"
#include "ui/panels/WTPluginPanel.h"
#include "appbase/modal/WTTestHooks.h"

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/uri.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace ovk;

namespace {

// Every leaf cell of a page (its words and pictures), in page order.
void ForEachLeafCell(const wxHtmlCell* cell, const std::function<void(const wxHtmlCell&)>& visit)
{
    // Siblings are walked by the loop and nested cells by the recursion, which gives page order. A
    // container is never visited itself unless it is empty, when it counts as a leaf; a null start
    // visits nothing.
    for (; cell; cell = cell->GetNext()) {
        if (cell->GetFirstChild())
            ForEachLeafCell(cell->GetFirstChild(), visit);
        else
            visit(*cell);
    }
}

// The least main window: a status bar, the hidden log window and the client area, sized by
// its sizer as the controller's frame is.
class AreaFrame : public wxFrame, public WTMainWindow
{
public:
    // While the client area is being built, GetBubbleArea still returns null, because the member
    // is assigned only afterwards; the log window and the status bar are already there. All three
    // are children of the frame and are deleted with it.
    explicit AreaFrame(bool restricted) : wxFrame(nullptr, wxID_ANY, "area")
    {
        // The tests read and write field 1, the second of the four, so at least two fields are
        // needed.
        CreateStatusBar(4);
        m_log = new WTLogWnd(this);
        area = new WTClientArea(this, restricted);
        auto* box = new wxBoxSizer(wxVERTICAL);
        box->Add(area, 1, wxEXPAND);
        // The controller's frame is at least as wide as its tool bar.
        box->SetMinSize(wxSize(600, -1));
        SetSizer(box);
        // This fits the frame to its contents and also makes that size the frame's least size,
        // which FoldedForAStartTheFrameKeepsItsHeight measures with GetMinSize.
        box->SetSizeHints(this);
    }
    wxFrame* GetFrame() override { return this; }
    WTLogWnd* GetLogWindow() override { return m_log; }
    WTBubbleArea* GetBubbleArea() override { return area; }
    void OpenRecording(const wxString&) override {}
    void OpenProject(const wxString&) override {}

    WTClientArea* area = nullptr;

private:
    WTLogWnd* m_log = nullptr;
};

// SetUp makes a fresh configuration but no frame, so that a test can store settings first and then
// call Open, whose client area finds them. Log, Status and Post use the frame and need Open before
// them.
class AreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFileSystemsAndImages();
        AddEmbeddedImages();
        WTTestHooks::Activate();
        // The bubbles get a fixed pointer position far outside the frame, so that the place of the
        // real pointer cannot sway a test.
        WTMsgBubble::SetPointerSourceForTests([] { return wxPoint(-1000, -1000); });
        const wxString path = wxString(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/area.ini";
        // A file left by an earlier test would bring its stored device into this one.
        wxRemoveFile(path);
        config = new wxFileConfig("t", "", path, "", wxCONFIG_USE_LOCAL_FILE);
        // Set makes the new object the global configuration and returns the one before it, which
        // the caller has to delete; deleting null is harmless.
        delete wxConfigBase::Set(config);
    }
    // Settings that the client area is to find must be written before this call. Pumping at the
    // end lets the events caused by building and showing the frame be handled before the test
    // looks at it.
    void Open(bool restricted = false)
    {
        frame = new AreaFrame(restricted);
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        test::PumpFor(20);
    }
    void TearDown() override
    {
        // The frame is null when the test never opened one or has already destroyed it and cleared
        // the pointer. Destroy only schedules a top-level window for deletion, so the pumping
        // below is what really removes it, and the configuration is deleted after that so that it
        // outlives the frame.
        if (frame)
            frame->Destroy();
        wxTheApp->SetTopWindow(nullptr);
        test::PumpFor(20);
        delete wxConfigBase::Set(nullptr);
        WTMsgBubble::SetPointerSourceForTests(nullptr);
        WTTestHooks::Deactivate();
    }
    // Returns the texts of exactly this level, in the order they were logged. It pumps first so
    // that entries caused by events still in the queue are included. Nothing is removed: a test
    // that wants only new entries clears the list itself.
    std::vector<wxString> Log(int level)
    {
        test::PumpFor(20);
        std::vector<wxString> out;
        for (const WTLogEntry& e : frame->GetLogWindow()->GetEntries())
            if (e.level == level)
                out.push_back(e.text);
        return out;
    }
    wxString Status() { return frame->GetStatusBar()->GetStatusText(1); }
    // Sends an event from the device panel, the way a search thread's report would arrive, and
    // pumps so that its effects can be checked as soon as this returns. The code carries a number
    // such as the count of devices found; the tag tells the search thread (0) from a probe thread
    // (1).
    void Post(wxEventType type, int code, int tag = 0, const DeviceData& device = DeviceData())
    {
        OVKEvent event(type, 0);
        event.SetCode(code);
        event.SetTag(tag);
        event.SetDeviceData(device);
        QueueUpwards(frame->area->GetDevicePanel()->GetEventHandler(), event);
        test::PumpFor(20);
    }

    // Not owned by the fixture once SetUp has handed it to wxConfigBase; TearDown deletes it
    // through Set(nullptr).
    wxFileConfig* config = nullptr;
    AreaFrame* frame = nullptr;
};

// The other texts are derived from the two arguments: "P0" and "/p/plugin_0" give the description
// "P0 shows values" and the icon path "/p/plugin_0.rsc#zip:pixmap.png".
WTPluginDescription Plugin(const wxString& name, const wxString& program)
{
    WTPluginDescription d;
    d.name = name;
    d.description = name + " shows values";
    d.programPath = program;
    d.iconPath = program + ".rsc#zip:pixmap.png";
    return d;
}

} // namespace

TEST_F(AreaTest, TheLastDeviceIsShownAndLookedForUnlessRestricted)
{
    // A line on which nothing answers keeps the search running while the page is looked at
    // (a port that does not exist would end it at once); closing the frame stops it.
    const int silent = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(silent, 0);
    // The other end of a pseudo-terminal can be opened only after it has been granted and
    // unlocked, so both calls come before its name is used.
    ASSERT_EQ(grantpt(silent), 0);
    ASSERT_EQ(unlockpt(silent), 0);
    // ptsname returns a static buffer that a later call may overwrite; the wxString keeps a copy.
    const wxString line = ptsname(silent);
    // The identification is a comma-separated list whose third part is the serial number, hence
    // the "77" expected of the panel below.
    config->Write("/device/params/idn", "OVK,KMX6,77,2.119");
    config->Write("/device/params/type", 0L);
    config->Write("/device/params/port", line);
    config->Write("/device/params/baud", 38400L);
    const DeviceData last = WTClientArea::ReadDeviceParams();
    EXPECT_TRUE(last.IsValid());
    EXPECT_EQ(last.GetPort(), line);
    EXPECT_EQ(last.GetParameter(), 38400);
    Open();
    DevicePanel* panel = frame->area->GetDevicePanel();
    EXPECT_EQ(panel->GetDevice().GetSerialNumber(), "77");
    // Stored data fills the page, but the device does not count as connected until it has been
    // found.
    EXPECT_FALSE(panel->GetPage()->GetState().connected);
    EXPECT_TRUE(panel->IsSearching());
    EXPECT_FALSE(panel->GetPage()->GetState().searchLink) << "the last device is being looked for";
    EXPECT_EQ(panel->GetId(), WTClientArea::kDevicePanelId);
    EXPECT_EQ(panel->GetName(), "devicepanel");
    frame->Destroy();
    // The frame must really be gone before the terminal is closed, otherwise the search would
    // still be using the line.
    test::PumpFor(20);
    close(silent);

    // Restricted: the restricted page whatever was stored.
    Open(true);
    EXPECT_EQ(frame->area->GetDevicePanel()->GetStateText(),
              "Restricted mode | You can only have one Wattora accessing devices");
    frame->Destroy();
    test::PumpFor(20);
    // Without this TearDown would call Destroy on a frame that no longer exists.
    frame = nullptr;

    // Nothing stored: texts empty, no valid device.
    config->DeleteAll();
    EXPECT_FALSE(WTClientArea::ReadDeviceParams().IsValid());
}

TEST_F(AreaTest, TheLauncherStandsTwoToARowAndItsLinksCarryTheProgramBack)
{
    Open();
    WTPluginPanel* launcher = frame->area->GetPluginPanel();
    // Each odd character means something in a link or in HTML. The literal "%20" shows whether the
    // percent sign itself is escaped: if it were not, unescaping would turn it into a space and
    // the path would differ.
    const wxString odd = "/opt/my plugins/plugin_x#1?%20\"quoted\"&<b>";
    for (int i = 0; i < 4; ++i)
        launcher->AddPlugin(Plugin(wxString::Format("P%d", i), wxString::Format("/p/plugin_%d", i)));
    WTPluginDescription hostile = Plugin("<a href=\"kmx://plugins/start?/bin/sh\">Evil</a>", odd);
    hostile.description = "<img src=\"http://example.com/x.png\"> & more";
    launcher->AddPlugin(hostile);

    // Five plug-ins: three rows, the last with one cell.
    wxString page = launcher->GetPageText();
    // Replace returns the number of replacements but also changes the string, so the page is
    // fetched anew for the second count. Five plug-ins at two to a row give three rows, each with
    // one opening and one closing sequence.
    EXPECT_EQ(page.Replace("<tr><td width=50%", ""), 3u);
    page = launcher->GetPageText();
    EXPECT_EQ(page.Replace("</td></tr></table></td></tr>", ""), 3u);
    // Two links per plug-in, its icon and its name, to the same program; nothing from the
    // package's texts. `links` keeps one of each pair.
    const wxArrayString all = ListHtmlLinks(*launcher->GetHtmlView());
    ASSERT_EQ(all.size(), 10u) << launcher->GetPageText();
    wxArrayString links;
    // Steps over pairs: entries 0 and 1 belong to P0, entries 8 and 9 to the hostile plug-in,
    // which therefore becomes links[4].
    for (size_t k = 0; k < all.size(); k += 2) {
        EXPECT_EQ(all[k], all[k + 1]) << "icon and name of plug-in " << k / 2;
        links.push_back(all[k]);
    }
    EXPECT_EQ(links[0], "kmx://plugins/start?/p/plugin_0");
    // AfterFirst cuts at the question mark behind "start", so a question mark in the path itself
    // stays in the part that is compared.
    EXPECT_EQ(wxURI::Unescape(links[4].AfterFirst('?')), odd) << links[4];
    // The plain text shows tags literally only if they were escaped in the page; as real markup
    // they would have vanished from it.
    const wxString text = launcher->GetHtmlView()->ToText();
    EXPECT_TRUE(text.Contains("<a href=\"kmx://plugins/start?/bin/sh\">Evil</a>")) << text;
    EXPECT_TRUE(text.Contains("<img src=\"http://example.com/x.png\"> & more")) << text;

    // The name is a link to the same program as the icon beside it, every word of it.
    std::map<wxString, wxString> wordLinks;
    // The map is keyed by the cell's text, so of several cells with the same text the last one
    // decides.
    ForEachLeafCell(launcher->GetHtmlView()->GetInternalRepresentation(), [&](const wxHtmlCell& cell) {
        const wxHtmlLinkInfo* link = cell.GetLink();
        wordLinks[cell.ConvertToText(nullptr)] = link ? link->GetHref() : wxString("(none)");
    });
    EXPECT_EQ(wordLinks["P0"], links[0]);
    EXPECT_EQ(wordLinks["P3"], links[3]);
    // Counted because the loop below would also pass if no word of the name were found at all.
    int hostileWords = 0;
    for (const auto& [word, href] : wordLinks)
        if (word.Contains("Evil") || word.Contains("href")) {
            ++hostileWords;
            EXPECT_EQ(href, links[4]) << "the hostile name's word " << word;
        }
    EXPECT_GT(hostileWords, 0);
    // A word missing from the page would give an empty string here, not "(none)", so this also
    // proves that the description is shown.
    EXPECT_EQ(wordLinks["more"], "(none)") << "the description is no link";

    // A click yields one link event with the target exactly as written in the page.
    std::vector<wxString> clicked;
    frame->Bind(WTEVT_HTML_LINK_CLICKED, [&clicked](wxCommandEvent& e) { clicked.push_back(e.GetString()); });
    ASSERT_TRUE(ClickHtmlLink(*launcher->GetHtmlView(), links[4]));
    ASSERT_TRUE(test::PumpUntil([&] { return !clicked.empty(); }));
    // The wait above ends at the first event; pumping on gives a second, unwanted one the chance
    // to show up before the comparison.
    test::PumpFor(10);
    EXPECT_EQ(clicked, std::vector<wxString>{links[4]});
}

// The instrument's links above the launcher come and go (off while plug-ins run, on again
// after Close all); the launcher's entries stay where the pointer found them, so a click at
// the same place still starts the same plug-in.
TEST_F(AreaTest, TheLauncherStaysPutWhenTheInstrumentsLinksComeAndGo)
{
    Open();
    DevicePanel* device = frame->area->GetDevicePanel();
    device->SetDevice(DeviceData("OVK,KMX8,12345,4.075", "/dev/ttyS0", 38400, KMX_IF_SERIAL), true);
    device->EnableLinks(true);
    WTPluginPanel* launcher = frame->area->GetPluginPanel();
    for (int i = 0; i < 5; ++i)
        launcher->AddPlugin(Plugin(wxString::Format("P%d", i), wxString::Format("/p/plugin_%d", i)));
    test::PumpFor(50);
    wxHtmlWindow* view = launcher->GetHtmlView();
    // Each entry's icon (its first cell; the name beside it has the same target): the middle
    // of it, on the screen.
    const auto entries = [view] {
        // An entry's icon and the words of its name follow each other with the same target, so a
        // cell is kept only when its target differs from the last one kept. That leaves one point
        // per plug-in.
        std::vector<std::pair<std::string, wxPoint>> out;
        ForEachLeafCell(view->GetInternalRepresentation(), [&](const wxHtmlCell& cell) {
            const wxHtmlLinkInfo* link = cell.GetLink();
            if (link && (out.empty() || out.back().first != link->GetHref().utf8_string()))
                out.emplace_back(link->GetHref().utf8_string(),
                                 view->ClientToScreen(cell.GetAbsPos() + wxPoint(cell.GetWidth() / 2, cell.GetHeight() / 2)));
        });
        return out;
    };
    // The reverse of entries: from a point on the screen back to the link under it, or "(none)" if
    // there is no cell or no link. Both treat page and client coordinates as equal, which holds
    // only while the view is not scrolled.
    const auto linkAt = [view](const wxPoint& screen) {
        const wxPoint p = view->ScreenToClient(screen);
        const wxHtmlCell* cell = view->GetInternalRepresentation()->FindCellByPos(p.x, p.y);
        return cell && cell->GetLink() ? cell->GetLink()->GetHref().utf8_string() : std::string("(none)");
    };
    const auto before = entries();
    ASSERT_EQ(before.size(), 5u) << "the icon of each of five entries";
    test::CaptureWindow(frame, "launcher_links_on");
    for (bool links : {false, true, false}) {
        SCOPED_TRACE(links ? "links back" : "links gone");
        device->EnableLinks(links);
        test::PumpFor(50);
        // Makes sure that the links really went or came; otherwise unchanged positions below would
        // prove nothing.
        EXPECT_EQ(ListHtmlLinks(*device->GetPage()).Index("kmx://setup") != wxNOT_FOUND, links);
        const auto now = entries();
        ASSERT_EQ(now.size(), before.size());
        for (size_t k = 0; k < before.size(); ++k) {
            // The points are screen coordinates, so a shift of the whole launcher window would be
            // noticed as well as one inside its page.
            EXPECT_EQ(now[k].second, before[k].second) << before[k].first;
            EXPECT_EQ(linkAt(before[k].second), before[k].first) << "a click where it stood";
        }
        if (!links)
            test::CaptureWindow(frame, "launcher_links_off");
    }
}

TEST_F(AreaTest, TheExpanderHeaderFoldsThePanelAndTheFrameFollows)
{
    Open();
    WTExpander* expander = frame->area->GetExpander();
    EXPECT_TRUE(expander->IsExpanded());
    EXPECT_EQ(expander->GetHeaderText(), "Collapse plugin panel");
    const int tall = frame->GetSize().GetHeight();
    EXPECT_GE(frame->area->GetPluginPanel()->GetSize().GetHeight(), WTClientArea::kPluginPanelHeight);
    // Passes the click straight to the expander's handlers, so the fold has happened when this
    // returns. Only the height matters to the tests; the frame's new size is checked after
    // pumping.
    const auto click = [expander](int y) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(wxPoint(5, y));
        down.SetEventObject(expander);
        expander->GetEventHandler()->ProcessEvent(down);
    };
    click(expander->GetHeaderHeight() + 5); // below the header: nothing
    EXPECT_TRUE(expander->IsExpanded());
    click(1);
    EXPECT_FALSE(expander->IsExpanded());
    EXPECT_EQ(expander->GetHeaderText(), "Expand plugin panel");
    EXPECT_FALSE(frame->area->GetPluginPanel()->IsShown());
    test::PumpFor(50);
    // The panel was at least kPluginPanelHeight high before folding, so the frame must lose at
    // least that much.
    EXPECT_LE(frame->GetSize().GetHeight(), tall - WTClientArea::kPluginPanelHeight) << "the frame shrank to fit";
    frame->area->ExpandPluginPanel();
    test::PumpFor(50);
    EXPECT_TRUE(frame->area->IsPluginPanelExpanded());
    EXPECT_GE(frame->GetSize().GetHeight(), tall);
}

// Folded for a start (not by the user's click), the frame keeps its height; only its least
// size drops, so that the user can make it smaller.
TEST_F(AreaTest, FoldedForAStartTheFrameKeepsItsHeight)
{
    Open();
    const wxSize tall = frame->GetSize();
    // The least height with the panel open, as SetSizeHints set it; after expanding again exactly
    // this value must be back.
    const int least = frame->GetMinSize().GetHeight();
    frame->area->CollapsePluginPanel();
    test::PumpFor(50);
    EXPECT_FALSE(frame->area->IsPluginPanelExpanded());
    EXPECT_EQ(frame->GetSize().GetHeight(), tall.GetHeight());
    EXPECT_LE(frame->GetMinSize().GetHeight(), least - WTClientArea::kPluginPanelHeight);
    frame->area->ExpandPluginPanel();
    test::PumpFor(50);
    EXPECT_GE(frame->GetSize().GetHeight(), tall.GetHeight());
    EXPECT_EQ(frame->GetMinSize().GetHeight(), least);
}

TEST_F(AreaTest, SearchProgressAndResultsBecomeStatusTextsAndLogEntries)
{
    Open();
    // A foreign text in the field shows that the first progress event replaces what is there
    // instead of adding dots to it.
    frame->GetStatusBar()->SetStatusText("something else", 1);
    Post(OVKEVT_PROGRESS, 0);
    EXPECT_EQ(Status(), "Searching for devices");
    Post(OVKEVT_PROGRESS, 0);
    Post(OVKEVT_PROGRESS, 0);
    // The first event sets the bare text and each later one adds a dot, so three events give two
    // dots.
    EXPECT_EQ(Status(), "Searching for devices..");
    // Only the end of the search thread clears the text; probe threads end while the search goes
    // on.
    Post(OVKEVT_THREAD_END, 0, 1); // a probe thread
    EXPECT_EQ(Status(), "Searching for devices..");
    Post(OVKEVT_THREAD_END, 0, 0); // the search thread
    EXPECT_EQ(Status(), "");

    const struct
    {
        int found;
        const char* text;
    } table[] = {{3, "Search complete.\n3 devices found"},
                 {1, "Search complete.\nOne device found"},
                 {0, "Search complete.\nNo devices could be found"}};
    DevicePanel* panel = frame->area->GetDevicePanel();
    for (const auto& row : table) {
        SCOPED_TRACE(row.found);
        // Entries of the row before would otherwise be found again, and the comparison below
        // demands exactly one message.
        frame->GetLogWindow()->GetEntries().clear();
        // Starts each row without the search link, so that the link seen after a result of 0 comes
        // from that event.
        panel->EnableSearch(false);
        Post(OVKEVT_SEARCH_COMPLETE, row.found);
        EXPECT_EQ(Log(WTLog::kMessage), std::vector<wxString>{row.text});
        EXPECT_EQ(panel->GetPage()->GetState().searchLink, row.found == 0) << "nothing found: search again";
    }
}

TEST_F(AreaTest, FirmwareBelowTheLeastOrRecommendedVersionIsReported)
{
    Open();
    // For KMX6, 2.110 is below the least version (box and warning), 2.115 only below the
    // recommended one (warning), and 2.119 below neither. Versions compare as decimal numbers, so
    // 2.2 is above 2.119. "beta" reads as 0 and fails both limits, while the letter in "4.075a" is
    // ignored. KMX9 and the lower-case kmx8 have no limits, so even 0.1 is accepted.
    const struct
    {
        const char* idn;
        bool box;
        bool warning;
    } table[] = {
        {"OVK,KMX6,1,2.115", false, true},  {"OVK,KMX6,1,2.110", true, true},  {"OVK,KMX6,1,2.119", false, false},
        {"OVK,KMX6,1,2.2", false, false},   {"OVK,KMX6,1,beta", true, true},   {"OVK,KMX2,1,3.125", false, true},
        {"OVK,KMX8,1,4.075a", false, false}, {"OVK,KMX9,1,0.1", false, false}, {"OVK,kmx8,1,0.1", false, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.idn);
        frame->GetLogWindow()->GetEntries().clear();
        // Drops the boxes recorded for the row before, so that the count below belongs to this
        // device alone.
        WTTestHooks::TakeRecords();
        const DeviceData device(row.idn, "/dev/ttyS0", 38400, KMX_IF_SERIAL);
        Post(OVKEVT_DEVICE_FOUND, 0, 1, device);
        const auto messages = Log(WTLog::kMessage);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), "Found device: " + device.ToString());
        const auto records = WTTestHooks::TakeRecords();
        EXPECT_EQ(records.size(), row.box ? 1u : 0u);
        if (row.box) {
            EXPECT_TRUE(records[0].message.StartsWith("The detected device: " + device.ToString() +
                                                      " needs at least a firmware of version "))
                << records[0].message;
        }
        EXPECT_EQ(Log(WTLog::kWarning).size(), row.warning ? 1u : 0u);
    }
    // The list is not cleared between rows, and although all nine devices name the same port, none
    // replaces another.
    EXPECT_EQ(frame->area->GetDevicePanel()->GetFoundDevices().size(), 9u) << "each one joined the list";
    EXPECT_DOUBLE_EQ(WTClientArea::ParseFirmware("4.075a"), 4.075);
    EXPECT_DOUBLE_EQ(WTClientArea::ParseFirmware(" beta"), 0);
}

TEST_F(AreaTest, BubbleLinksAreHandledHereAndOthersAreNotFollowed)
{
    Open();
    std::vector<wxString> launcher;
    int info = 0;
    frame->Bind(WTEVT_HTML_LINK_CLICKED, [&launcher](wxCommandEvent& e) { launcher.push_back(e.GetString()); });
    frame->Bind(WTEVT_DEVICE_INFO, [&info](WTEvent&) { ++info; });
    // Each link has its own outcome: the first becomes a device information event, the second is
    // passed on as a link event, and the help link, its blank trimmed, only leaves a debug entry.
    // The last two must cause none of these.
    for (const char* href : {"kmx://info", "kmx://config/save", "help:// restricted", "http://example.com/",
                             "file:///etc/passwd"}) {
        wxHtmlLinkEvent click(wxID_ANY, wxHtmlLinkInfo(href));
        click.ResumePropagation(wxEVENT_PROPAGATE_MAX);
        frame->area->GetEventHandler()->ProcessEvent(click);
    }
    test::PumpFor(30);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(launcher, std::vector<wxString>{"kmx://config/save"});
    EXPECT_EQ(Log(WTLog::kDebug), std::vector<wxString>{"No help is available for 'restricted'."});
}
