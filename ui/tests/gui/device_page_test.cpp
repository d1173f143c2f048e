// The device panel's page drawn by the real HTML view: which page wins, its pictures, the
// identification by interface, which links the user can click, blanks in place of hidden
// search links, escaping of everything the instrument or a file name brings; and what the
// panel does with each link.
#include "tests/support/WTGuiTestUtil.h"
#include "ui/panels/DevicePanel.h"
#include "ui/panels/KMXHtmlWindow.h"
#include "ui/panels/KMXListBox.h"
#include "ui/panels/WTDeviceEvents.h"
#include "ui/panels/WTHtmlWindow.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/html/htmlcell.h>
#include <wx/sizer.h>

#include <algorithm>

using namespace ovk;

namespace {

// The connected-instrument cases share this device; it is const, so a test that needs another
// state works on a copy.
const DeviceData kEight("OVK,KMX8,12345,4.066", "/dev/ttyS0", 38400, KMX_IF_SERIAL);

struct PageCase
{
    const char* what;
    DeviceData device;
    bool connected;
    bool deviceLinks;
    bool searchLink;
    bool searchResults;
    bool restricted;
    // An empty name means no file is being recorded or viewed; the page then depends on the flags
    // and the device.
    wxString recordFile;
    // Goes with the file name: 1 reads "recording to file", 2 "step recording to file" and 4
    // "viewing recorded file"; rows without a file pass 0.
    int recordState;
    const char* picture; // a member the page shows ("" for none)
    const char* background;
    // Pieces of the page are joined with " | ", in reading order.
    const char* text;    // the page as read
    const char* links;   // its links, blank-separated
};

// Gives each test a fresh frame and panel, so page flags set by one test cannot reach the next.
// The panel starts with an empty device and is owned by the frame.
class PageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(700, 200));
        // The archive path is only compared as text inside the picture addresses the page builds.
        panel = new DevicePanel(DeviceData(), "/a/kmxlistbox.rsc", frame);
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        test::PumpFor(20);
    }
    // The '\0' turns off wxJoin's escaping, so the links come out exactly as listed.
    wxString Links() const { return wxJoin(ListHtmlLinks(*panel->GetPage()), ' ', '\0'); }

    wxFrame* frame = nullptr;
    DevicePanel* panel = nullptr;
};

} // namespace

// The rows fix the order in which pages win: a record file comes before restricted mode, and
// restricted mode before the device. The first row is restricted and has a connected device with
// its links on, yet expects only the recording page.
TEST_F(PageTest, ThePageForEachState)
{
    DeviceData other("ACME,DMM7,9,1.0", "/dev/ttyS3", 9600, KMX_IF_SERIAL);
    DeviceData gpib("OVK,KMX6,77,2.119", "gpib0", 12, KMX_IF_GPIB);
    DeviceData external("OVK,KMX2,5,3.131", "x", 1, KMX_IF_EXTERNAL);
    DeviceData none("OVK,KMX2,5,3.131", "x", 1, KMX_IF_NONE);
    // Invalidated copy of the usual device: even with its model known, the page must offer a
    // search in place of the identification.
    DeviceData invalid = kEight;
    invalid.Invalidate();
    const PageCase cases[] = {
        {"record file beats restricted", kEight, true, true, true, false, true, "/r/run.wtr", 1, "binaryfile.png",
         "background_ovk_orange.png", "recording to file: | /r/run.wtr", ""},
        {"viewing", kEight, false, false, false, false, false, "/r/old.wtr", 4, "binaryfile.png",
         "background_ovk_orange.png", "viewing recorded file: | /r/old.wtr", ""},
        {"restricted", kEight, true, true, true, false, true, "", 0, "", "",
         "Restricted mode | You can only have one Wattora accessing devices", ""},
        {"connected with links", kEight, true, true, true, false, false, "", 0, "kmx8-4.png",
         "background_ovk_green.png",
         "setup | KMX8, SN: 12345 | Firmware: 4.066 | /dev/ttyS0, 38400 baud | search for devices | show search "
         "results",
         "kmx://info kmx://setup kmx://search kmx://showsearch"},
        {"not connected, list shown", kEight, false, true, true, true, false, "", 0, "kmx8-4off.png",
         "background_ovk_grey.png",
         "connect | KMX8, SN: 12345 | Firmware: 4.066 | /dev/ttyS0, 38400 baud | search for devices | hide search "
         "results",
         "kmx://reconnect kmx://search kmx://hidesearch"},
        {"links off: no picture link, no setup", kEight, true, false, true, false, false, "", 0, "kmx8-4.png",
         "background_ovk_green.png",
         "KMX8, SN: 12345 | Firmware: 4.066 | /dev/ttyS0, 38400 baud | search for devices | show search results",
         "kmx://search kmx://showsearch"},
        {"search link hidden", kEight, true, true, false, false, false, "", 0, "kmx8-4.png",
         "background_ovk_green.png", "setup | KMX8, SN: 12345 | Firmware: 4.066 | /dev/ttyS0, 38400 baud",
         "kmx://info kmx://setup"},
        {"other model connected", other, true, false, false, false, false, "", 0, "scpidevice-4.png",
         "background_ovk_green.png", "DMM7, SN: 9 | Firmware: 1.0 | /dev/ttyS3, 9600 baud", ""},
        {"other model not connected", other, false, false, false, false, false, "", 0, "scpidevice-4.png",
         "background_ovk_grey.png", "DMM7, SN: 9 | Firmware: 1.0 | /dev/ttyS3, 9600 baud", ""},
        {"GPIB", gpib, false, false, false, false, false, "", 0, "kmx6-4off.png", "background_ovk_grey.png",
         "KMX6, SN: 77 | Firmware: 2.119 | gpib0, primary address 12", ""},
        {"interface 3: no identification", external, true, false, false, false, false, "", 0, "kmx2-4.png",
         "background_ovk_green.png", "", ""},
        {"interface -1: no identification", none, false, false, false, false, false, "", 0, "kmx2-4off.png",
         "background_ovk_grey.png", "", ""},
        {"no valid device: search", invalid, false, true, true, false, false, "", 0, "", "background_ovk_grey.png",
         "search for KMX devices", "kmx://search"},
    };
    // One page serves all rows, so every row sets all six inputs; leaving one out would let the
    // previous row's value decide the result.
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        KMXHtmlWindow* page = panel->GetPage();
        page->SetDevice(c.device, c.connected);
        page->EnableDeviceLinks(c.deviceLinks);
        page->ShowSearchLink(c.searchLink);
        page->ShowSearchResults(c.searchResults);
        page->SetRestricted(c.restricted);
        page->SetRecordFile(c.recordFile, c.recordState);
        // The text is read through the panel while the flags were set on its page, so this also
        // checks that the panel reports what the page shows.
        EXPECT_EQ(panel->GetStateText(), c.text);
        EXPECT_EQ(Links(), c.links);
        const wxString html = page->GetPageText();
        if (*c.picture) {
            EXPECT_TRUE(html.Contains("<img src=\"file:/a/kmxlistbox.rsc#zip:" + wxString(c.picture) + "\""))
                << html;
        }
        if (*c.background) {
            EXPECT_TRUE(html.Contains("background=\"file:/a/kmxlistbox.rsc#zip:" + wxString(c.background) + "\""))
                << html;
        } else {
            // Restricted mode is the one row without a background, and here its absence is
            // checked.
            EXPECT_FALSE(html.Contains("background=")) << html;
        }
    }
}

TEST_F(PageTest, HiddenSearchLinksKeepTheirPlaceAsBlanks)
{
    KMXHtmlWindow* page = panel->GetPage();
    page->SetDevice(kEight, true);
    page->ShowSearchLink(false);
    // The HTML source is examined because blanks would be hard to tell apart in the text as read.
    const wxString html = page->GetPageText();
    wxString blanks;
    // One non-breaking blank stands for each character, 18 here; ordinary blanks would collapse
    // into one. The surrounding tags in the check below make the count exact.
    for (size_t i = 0; i < wxString("search for devices").length(); ++i)
        blanks += "&nbsp;";
    EXPECT_TRUE(html.Contains("<b>" + blanks + "</b>")) << html;
    blanks.clear();
    // The list is not shown by default, so the hidden link is "show search results" with 19
    // characters, not the "hide" wording.
    for (size_t i = 0; i < wxString("show search results").length(); ++i)
        blanks += "&nbsp;";
    EXPECT_TRUE(html.Contains("<b>" + blanks + "</b>")) << html;
}

TEST_F(PageTest, OutsideTextsShowAsWrittenAndAddNoLinks)
{
    KMXHtmlWindow* page = panel->GetPage();
    const DeviceData hostile("OVK,<a href=kmx://setup>KMX8</a><img src=x>&amp;,1,4.066", "/dev/tty\"<a href=x>",
                             38400, KMX_IF_SERIAL);
    // An invalid device would bring up the search page, and the hostile texts would never be
    // drawn.
    ASSERT_TRUE(hostile.IsValid());
    page->SetDevice(hostile, true);
    // The page's own links are switched off, so any link still found must have come from the
    // instrument's texts.
    page->EnableDeviceLinks(false);
    page->ShowSearchLink(false);
    EXPECT_EQ(Links(), "") << page->GetPageText();
    // The "&amp;" in the model must be read back as those five characters, which needs its
    // ampersand escaped too; otherwise a bare "&" would show.
    EXPECT_EQ(panel->GetStateText(), "<a href=kmx://setup>KMX8</a><img src=x>&amp;, SN: 1 | Firmware: 4.066 | "
                                     "/dev/tty\"<a href=x>, 38400 baud");
    // The file name reaches the page by another route than the device's texts, so its escaping is
    // checked separately.
    page->SetRecordFile("/r/<a href=\"kmx://search\">x</a>.wtr", 2);
    EXPECT_EQ(Links(), "");
    EXPECT_EQ(panel->GetStateText(), "step recording to file: | /r/<a href=\"kmx://search\">x</a>.wtr");
}

namespace {

// Records what the panel sends its parent.
struct Received
{
    // Event types in order of arrival, so that a duplicate or a wrong event shows up in the
    // comparison.
    std::vector<wxEventType> types;
    std::vector<DeviceData> chosen;
};

} // namespace

TEST_F(PageTest, EachLinkBecomesItsEventAndUnknownLinksAreIgnored)
{
    Received got;
    // Bound on the frame rather than the panel, so an event counts only when it gets as far as the
    // parent.
    const auto record = [&got](WTEvent& e) { got.types.push_back(e.GetEventType()); };
    frame->Bind(WTEVT_DEVICE_INFO, record);
    frame->Bind(WTEVT_RECONNECT, record);
    frame->Bind(WTEVT_REMOTE_SETUP, record);
    frame->Bind(WTEVT_SEARCH_LIST_TOGGLED, record);
    const struct
    {
        const char* link;
        wxEventType type;
    } table[] = {{"kmx://info", WTEVT_DEVICE_INFO},
                 {"kmx://setup", WTEVT_REMOTE_SETUP},
                 {"kmx://reconnect", WTEVT_RECONNECT}};
    KMXHtmlWindow* page = panel->GetPage();
    for (const auto& row : table) {
        SCOPED_TRACE(row.link);
        got.types.clear();
        // The reconnect link is offered only while disconnected, and the info and setup links only
        // while connected, so the state follows the link under test.
        page->SetDevice(kEight, wxString(row.link) != "kmx://reconnect");
        page->EnableDeviceLinks(true);
        ASSERT_TRUE(ClickHtmlLink(*page, row.link)) << page->GetPageText();
        ASSERT_TRUE(test::PumpUntil([&] { return !got.types.empty(); }));
        // The wait above ends at the first event; pumping a little longer gives a second one time
        // to arrive and fail the comparison.
        test::PumpFor(10);
        EXPECT_EQ(got.types, std::vector<wxEventType>{row.type});
    }

    // Showing and hiding the found list: the list unfolds to 150 pixels and the page offers the
    // other link; each toggle tells the frame once.
    page->SetDevice(kEight, true);
    // The show and hide links appear only together with the search link. The device links are
    // still on from the loop above.
    page->ShowSearchLink(true);
    got.types.clear();
    ASSERT_TRUE(ClickHtmlLink(*page, "kmx://showsearch"));
    ASSERT_TRUE(test::PumpUntil([&] { return panel->IsSearchListShown(); }));
    EXPECT_EQ(panel->GetList()->GetMinSize().GetHeight(), DevicePanel::kListHeight);
    EXPECT_TRUE(panel->GetList()->IsShown());
    // Only the last link has changed; the others must survive the redraw.
    EXPECT_EQ(wxJoin(ListHtmlLinks(*page), ' ', '\0'), "kmx://info kmx://setup kmx://search kmx://hidesearch");
    ASSERT_TRUE(ClickHtmlLink(*page, "kmx://hidesearch"));
    ASSERT_TRUE(test::PumpUntil([&] { return !panel->IsSearchListShown(); }));
    EXPECT_EQ(panel->GetList()->GetMinSize().GetHeight(), 0);
    EXPECT_FALSE(panel->GetList()->IsShown());
    // The toggle link comes last on the page, so the last entry tells which of the two wordings is
    // offered.
    EXPECT_TRUE(ListHtmlLinks(*page).back() == "kmx://showsearch");
    test::PumpFor(10);
    EXPECT_EQ(got.types, (std::vector<wxEventType>{WTEVT_SEARCH_LIST_TOGGLED, WTEVT_SEARCH_LIST_TOGGLED}));

    // A link the panel does not know: nothing is posted and the page is not replaced.
    got.types.clear();
    // Both the source and the drawn text are kept, because wxHtmlWindow by default loads the
    // target of a clicked link, which could replace the drawing without touching the page's own
    // text.
    const wxString before = page->GetPageText();
    const wxString shown = page->ToText();
    // The handler is called directly, since the page contains no such link to click.
    page->OnLinkClicked(wxHtmlLinkInfo("http://example.com/"));
    // Having the panel's own scheme is not enough; the rest of the link must be one it knows.
    page->OnLinkClicked(wxHtmlLinkInfo("kmx://plugins/start?/bin/sh"));
    test::PumpFor(30);
    EXPECT_TRUE(got.types.empty());
    EXPECT_EQ(page->GetPageText(), before);
    EXPECT_EQ(page->ToText(), shown);
}

TEST_F(PageTest, SwitchingTheLinksOffFoldsTheListAndHidesTheSearch)
{
    panel->SetDevice(kEight, true);
    panel->EnableLinks(true);
    panel->EnableSearch(true);
    // The list is unfolded first so that switching the links off has something to fold.
    panel->ShowSearchList(true);
    EXPECT_TRUE(panel->AreLinksEnabled());
    // This single call must do three things: disable the links, fold the list and withdraw the
    // search link.
    panel->EnableLinks(false);
    EXPECT_FALSE(panel->AreLinksEnabled());
    EXPECT_FALSE(panel->IsSearchListShown());
    EXPECT_FALSE(panel->GetPage()->GetState().searchLink);
    EXPECT_EQ(wxJoin(ListHtmlLinks(*panel->GetPage()), ' ', '\0'), "");
    // A search that found nothing offers the search again.
    panel->EnableSearch(true);
    // The search comes back without the device links: info and setup stay away until the links are
    // enabled again. The list is still folded, hence "showsearch".
    EXPECT_EQ(wxJoin(ListHtmlLinks(*panel->GetPage()), ' ', '\0'), "kmx://search kmx://showsearch");
    panel->SetDisconnected();
    EXPECT_FALSE(panel->GetPage()->GetState().connected);
    // Disconnecting must also leave no row of the found list selected.
    EXPECT_EQ(panel->GetList()->GetSelection(), wxNOT_FOUND);
}

namespace {

// The right edge of the rightmost link word of the page, in page coordinates.
int RightmostLink(const wxHtmlCell* cell, int x = 0)
{
    // Stays 0 when there is no link, which is also what the recursion returns for a null child.
    int right = 0;
    for (; cell != nullptr; cell = cell->GetNext()) {
        // A cell's position is relative to its parent, so the parent's offset is added: a word at
        // 30 inside a container at 10 starts at 40, and with a width of 50 ends at 90.
        const int left = x + cell->GetPosX();
        // Only cells without children count; a container can be wider than the words in it and
        // would overstate the edge.
        if (cell->GetFirstChild() == nullptr && cell->GetLink() != nullptr)
            right = std::max(right, left + cell->GetWidth());
        right = std::max(right, RightmostLink(cell->GetFirstChild(), left));
    }
    return right;
}

} // namespace

TEST_F(PageTest, EveryLinkFitsThePageWidth)
{
    // The page has no scroll bars: a link beyond its right edge could never be clicked.
    const DeviceData longPort("OVK,KMX8,12345,4.066", "/tmp/wattora-run.XdO3AD/ttyKMXSIM", 38400, KMX_IF_SERIAL);
    // The long port name widens the identification, and each width is laid out anew, so the links
    // must fit in both.
    for (int width : {700, 986}) {
        SCOPED_TRACE(width);
        frame->SetClientSize(width, 200);
        frame->Layout();
        KMXHtmlWindow* page = panel->GetPage();
        page->SetDevice(longPort, true);
        page->EnableDeviceLinks(true);
        page->ShowSearchLink(true);
        page->ShowSearchResults(true);
        test::PumpFor(20);
        // Makes sure all four links are there before measuring; a missing one would let the width
        // check pass without testing it.
        ASSERT_EQ(ListHtmlLinks(*page).size(), 4u);
        EXPECT_LE(RightmostLink(page->GetInternalRepresentation()), page->GetClientSize().GetWidth());
    }
}
