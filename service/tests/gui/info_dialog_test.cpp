/*
 * Checks the device information HTML at two levels. The first tests build the page text straight
 * from device data and answer strings and search it for rows, colours, escaped text and line
 * breaks, with no instrument behind it. The fixture tests construct the real dialog against a
 * simulated instrument, then look at the commands received, the finished page and the laid-out
 * window. In those tests the fixture's own device is released before the dialog is constructed,
 * because the dialog makes its own connection over the same link.
 */
#include "service/info/KMXInfoDialog.h"
#include "service/info/KMXInfoPanel.h"
#include "service/tests/SettingsSim.h"

#include "tests/support/WTGuiTestUtil.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/html/htmlwin.h>

#include <cstdlib>
#include <unistd.h>

using ovk::DeviceData;
using ovk::KMXInfoPanel;

namespace {

// Passes no theme, so the page comes out in the default colours, black on white. The archive path
// is fixed so that the picture's address can be compared as text.
std::string Page(const DeviceData& device, const std::vector<int>& channels, const char* current, const char* voltage)
{
    return KMXInfoPanel::BuildPageText(device, "/app/dist/kmxlistbox.rsc", channels, current, voltage).utf8_string();
}

bool Has(const std::string& page, const std::string& part)
{
    return page.find(part) != std::string::npos;
}

// The page is in the theme's colours, as the controller's own pages: light on a dark theme's
// background under a dark theme, black on white under a light one.
TEST(InfoPage, ThePageTakesTheThemesColours)
{
    const DeviceData device("OVK,KMX8,12345,4.066", "/dev/ttyS0", 38400, ovk::KMX_IF_SERIAL);
    const std::string light = Page(device, {1}, "PSU60", "U1");
    // rfind with position 0 can only match at the very start, so this is a starts-with test that
    // doesn't scan the rest of the page.
    EXPECT_EQ(light.rfind("<html><body bgcolor=\"#ffffff\" text=\"#000000\"", 0), 0u) << light;
    const std::string dark = KMXInfoPanel::BuildPageText(device, "/app/dist/kmxlistbox.rsc", {1}, "PSU60", "U1",
                                                         ovk::KMXPageTheme(wxColour(36, 36, 36), wxColour(250, 250, 250)))
                                 .utf8_string();
    // The colours appear as two hex digits per channel: 36 is 24 and 250 is fa.
    EXPECT_EQ(dark.rfind("<html><body bgcolor=\"#242424\" text=\"#fafafa\"", 0), 0u) << dark;
    EXPECT_TRUE(Has(dark, "<tr><td>Channel 1</td><td>PSU60</td><td>U1</td></tr>"));
    // The two closing tags are 7 characters each, hence 14.
    EXPECT_EQ(dark.substr(dark.size() - 14), "</body></html>");
}

TEST(InfoPage, InterfaceRowsByInterfaceType)
{
    // The number after the port is shown according to the interface type: 38400 as a baud rate on
    // the serial row, while types 1 and 2 get an address row instead. The external interface has
    // neither row, so both flags are false.
    const struct
    {
        DeviceData device;
        bool baud, address;
    } table[] = {
        {DeviceData("OVK,KMX6,777,4.1", "/dev/ttyS0", 38400, ovk::KMX_IF_SERIAL), true, false},
        {DeviceData("OVK,KMX6,777,4.1", "GPIB0", 7, 1), false, true},
        {DeviceData("OVK,KMX6,777,4.1", "GPIB1", 9, 2), false, true},
        {DeviceData("OVK,KMX6,777,4.1", "ext", 0, ovk::KMX_IF_EXTERNAL), false, false},
    };
    for (const auto& row : table) {
        const std::string page = Page(row.device, {1}, "", "");
        EXPECT_EQ(Has(page, "Baudrate:</strong></td><td><strong>38400"), row.baud) << page;
        EXPECT_EQ(Has(page, "Primary Address:"), row.address) << page;
        EXPECT_TRUE(Has(page, "<td><strong>KMX6</strong></td></font></tr>"));
        EXPECT_TRUE(Has(page, "file:/app/dist/kmxlistbox.rsc#zip:kmx6.png"));
    }
}

TEST(InfoPage, ClampRowsPairPartsInOrderAndEscapeTheInstrumentsTexts)
{
    const DeviceData k8("OVK,KMX8,<b>1</b>,4.0", "/dev/ttyS0", 38400, ovk::KMX_IF_SERIAL);
    // Without its empty part the current answer holds three parts, PSU60, the italic x and C3,
    // against two voltage parts. Three channels therefore give two rows, and C3 is left without a
    // partner. The quotes around the parts are not printed.
    std::string page = Page(k8, {1, 2, 3}, "\"PSU60\";;\"<i>x</i>\";\"C3\"", "\"U1\";\"U2\"");
    EXPECT_TRUE(Has(page, "<tr><td>Channel 1</td><td>PSU60</td><td>U1</td></tr>")) << page;
    EXPECT_TRUE(Has(page, "<tr><td>Channel 2</td><td>&lt;i&gt;x&lt;/i&gt;</td><td>U2</td></tr>"))
        << "the empty part is skipped, so the third current part moves up: " << page;
    EXPECT_FALSE(Has(page, "Channel 3")) << "one row fewer when an answer has fewer parts";
    EXPECT_FALSE(Has(page, "<b>1</b>"));
    EXPECT_TRUE(Has(page, "&lt;b&gt;1&lt;/b&gt;"));

    // The row takes its number from the channel list, not from its position, so the only row is
    // Channel 5 with the first part of each answer.
    page = Page(k8, {5}, "A;B", "C;D");
    EXPECT_TRUE(Has(page, "<tr><td>Channel 5</td><td>A</td><td>C</td></tr>"));
    EXPECT_FALSE(Has(page, "<td>B</td>")) << "parts beyond the channels belong to no channel";
}

TEST(InfoPage, ALongInterfacePathIsBrokenIntoLinesAfterItsSeparators)
{
    const std::string head = "Interface:</strong></td><td><strong>";
    // The first path fits on one line and the second needs several. The third has 70 characters in
    // a row without a separator, so it must be cut inside that run, and it ends in markup
    // characters that have to be escaped.
    for (const std::string& path : {std::string("/dev/ttyS0"),
                                   std::string("/tmp/wattora-tests-4711/settings/ttySettings4711"),
                                   std::string("/tmp/") + std::string(70, 'x') + "/tty<b>1"}) {
        SCOPED_TRACE(path);
        const std::string page = Page(DeviceData("OVK,KMX8,1,4.0", wxString::FromUTF8(path), 38400, ovk::KMX_IF_SERIAL),
                                      {1}, "", "");
        const size_t from = page.find(head);
        ASSERT_NE(from, std::string::npos) << page;
        const std::string cell = page.substr(from + head.size(), page.find("</strong>", from + head.size()) - from - head.size());
        std::string joined;
        // Walks the cell one line at a time. The last line has no break after it, so find returns
        // npos and min turns that into the cell's end; adding 4, the length of the break tag, then
        // moves past the end and stops the loop.
        for (size_t at = 0; at <= cell.size();) {
            const size_t end = std::min(cell.find("<br>", at), cell.size());
            std::string line = cell.substr(at, end - at);
            // Entities are turned back into single characters before measuring, so the limit of 28
            // applies to what the reader sees and the joined lines can equal the raw path.
            for (size_t amp; (amp = line.find("&lt;")) != std::string::npos;)
                line.replace(amp, 4, "<");
            for (size_t amp; (amp = line.find("&gt;")) != std::string::npos;)
                line.replace(amp, 4, ">");
            EXPECT_LE(line.size(), 28u) << line;
            joined += line;
            at = end + 4;
        }
        EXPECT_EQ(joined, path) << "the whole path, in order";
        // The line break tag does not contain this string, so a match could only come from the
        // path's own text left unescaped.
        EXPECT_FALSE(Has(cell, "<b>"));
    }
}

// Adds nothing to the simulator fixture; it gives these tests their own suite name.
class InfoDialog : public settingstest::SettingsSim
{
};

TEST_F(InfoDialog, AsksTheFittedChannelsOverItsOwnConnection)
{
    core->SetFittedChannels({1, 2, 3, 4});
    // Has to be read before the reset below, after which there is no device to ask.
    const DeviceData description = device->GetDeviceData();
    device.reset(); // the dialog opens its own
    ovk::KMXInfoDialog dialog(description, "/nowhere/kmxlistbox.rsc", nullptr, wxID_ANY, "KMX Information",
                              wxDefaultPosition, wxSize(600, 500));
    // No events are processed before this, so the page must already be complete when the
    // constructor returns.
    const std::string page = dialog.GetPanel()->GetPageText().utf8_string();
    EXPECT_TRUE(Has(page, "<td><strong>12345</strong>")) << page;
    const std::string received = wttest::WithoutMarks(core->GetReceived());
    EXPECT_TRUE(Has(received, "frmt 0\n")) << received;
    EXPECT_TRUE(Has(received, "idni1?;idni2?;idni3?;idni4?\n")) << received;
    EXPECT_TRUE(Has(received, "idnu1?;idnu2?;idnu3?;idnu4?\n")) << received;
    // Four channels are fitted, so the query line must end at channel 4.
    EXPECT_FALSE(Has(received, "idni5?")) << received;
    EXPECT_GE(dialog.GetMinSize().GetWidth(), 600);
    EXPECT_NE(dialog.FindWindow(wxID_OK), nullptr);
}

// The interface path of a pseudo-terminal is long: the page shows it whole, and Enter closes
// the dialog as Escape does.
TEST_F(InfoDialog, ShowsTheWholeInterfacePathAndEnterPressesOk)
{
    // Where a pseudo-terminal's link may lie: deep in a folder of long names.
    const std::string deep = wttest::TempDir() + "/wattora-device-information-" + std::to_string(::getpid()) +
                             "/simulated-instruments-for-the-settings-tests";
    ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
    // The name is removed first because symlink fails when it already exists. The process id in
    // the folder keeps parallel runs apart.
    const std::string port = deep + "/ttyKMX8-information";
    ::unlink(port.c_str());
    ASSERT_EQ(::symlink(link.c_str(), port.c_str()), 0);
    const auto german = ovk::test::ScreenshotLocale();
    const DeviceData description("OVK,KMX8,12345,4.066", wxString::FromUTF8(port), 38400, ovk::KMX_IF_SERIAL);
    device.reset();
    const char* app = std::getenv("WT_APP_DIR");
    const wxString archive = app ? wxString::FromUTF8(app) + "/dist/kmxlistbox.rsc" : wxString();
    ovk::KMXInfoDialog dialog(description, archive, nullptr, wxID_ANY, "KMX Information", wxDefaultPosition,
                              wxSize(600, 500));
    dialog.Show();
    // Layout and focus settle only while events are handled, and the size and focus checks below
    // depend on both.
    ovk::test::PumpFor(100);
    auto* html = dynamic_cast<wxHtmlWindow*>(dialog.FindWindow("htmlWindow"));
    ASSERT_NE(html, nullptr);
    // The root cell of the laid-out page; its width and height are the page's real extent, which
    // can be compared with the window's client area.
    const wxHtmlContainerCell* page = html->GetInternalRepresentation();
    ASSERT_NE(page, nullptr);
    EXPECT_LE(page->GetWidth(), html->GetClientSize().x) << "nothing of the page lies beyond the window's right edge";
    // The running theme's colours (this test runs under a dark theme as well).
    const ovk::KMXPageTheme theme = ovk::KMXPageTheme::FromSystem();
    EXPECT_EQ(html->GetBackgroundColour(), theme.GetBackground(ovk::KMXPageTheme::kPlain));
    EXPECT_TRUE(dialog.GetPanel()->GetPageText().Contains("text=\"" + ovk::KMXPageTheme::Hex(theme.GetText()) + "\""));
    // A language takes precedence over the theme in the picture's name: "de" gives info_dialog_de
    // even when GTK_THEME is set.
    if (std::getenv("WT_SCREENSHOT_DIR")) {
        const char* language = std::getenv("WT_SCREENSHOT_LANG");
        ovk::test::CaptureWindow(&dialog, language ? wxString("info_dialog_") + language
                                                   : wxString(std::getenv("GTK_THEME") ? "info_dialog_dark" : "info_dialog"));
    }
    auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(dialog.GetDefaultItem(), ok);
    EXPECT_TRUE(ok->HasFocus() || wxWindow::FindFocus() == ok) << "Enter reaches the OK button";
    EXPECT_EQ(dialog.GetEscapeId(), wxID_ANY) << "Escape closes through Cancel or OK";
    EXPECT_TRUE(dialog.GetPanel()->GetPageText().Contains("Voltage input 1")) << "the link behind the path was used";
    // The page is no taller than the client area, so nothing has to be scrolled into view.
    EXPECT_GE(html->GetClientSize().y, page->GetHeight()) << "every clamp row in sight";
    ::unlink(port.c_str());
}

} // namespace
