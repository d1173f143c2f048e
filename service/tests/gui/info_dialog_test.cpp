#include "service/info/KMXInfoDialog.h"
#include "service/info/KMXInfoPanel.h"
#include "service/tests/SettingsSim.h"

#include <gtest/gtest.h>

using ovk::DeviceData;
using ovk::KMXInfoPanel;

namespace {

std::string Page(const DeviceData& device, const std::vector<int>& channels, const char* current, const char* voltage)
{
    return KMXInfoPanel::BuildPageText(device, "/app/dist/kmxlistbox.rsc", channels, current, voltage).utf8_string();
}

bool Has(const std::string& page, const std::string& part)
{
    return page.find(part) != std::string::npos;
}

TEST(InfoPage, InterfaceRowsByInterfaceType)
{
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
    std::string page = Page(k8, {1, 2, 3}, "\"PSU60\";;\"<i>x</i>\";\"C3\"", "\"U1\";\"U2\"");
    EXPECT_TRUE(Has(page, "<tr><td>Channel 1</td><td>PSU60</td><td>U1</td></tr>")) << page;
    EXPECT_TRUE(Has(page, "<tr><td>Channel 2</td><td>&lt;i&gt;x&lt;/i&gt;</td><td>U2</td></tr>"))
        << "the empty part is skipped, so the third current part moves up: " << page;
    EXPECT_FALSE(Has(page, "Channel 3")) << "one row fewer when an answer has fewer parts";
    EXPECT_FALSE(Has(page, "<b>1</b>"));
    EXPECT_TRUE(Has(page, "&lt;b&gt;1&lt;/b&gt;"));

    page = Page(k8, {5}, "A;B", "C;D");
    EXPECT_TRUE(Has(page, "<tr><td>Channel 5</td><td>A</td><td>C</td></tr>"));
    EXPECT_FALSE(Has(page, "<td>B</td>")) << "parts beyond the channels belong to no channel";
}

class InfoDialog : public settingstest::SettingsSim
{
};

TEST_F(InfoDialog, AsksTheFittedChannelsOverItsOwnConnection)
{
    core->SetFittedChannels({1, 2, 3, 4});
    const DeviceData description = device->GetDeviceData();
    device.reset(); // the dialog opens its own
    ovk::KMXInfoDialog dialog(description, "/nowhere/kmxlistbox.rsc", nullptr, wxID_ANY, "KMX Information",
                              wxDefaultPosition, wxSize(600, 500));
    const std::string page = dialog.GetPanel()->GetPageText().utf8_string();
    EXPECT_TRUE(Has(page, "<td><strong>12345</strong>")) << page;
    const std::string received = wttest::WithoutMarks(core->GetReceived());
    EXPECT_TRUE(Has(received, "frmt 0\n")) << received;
    EXPECT_TRUE(Has(received, "idni1?;idni2?;idni3?;idni4?\n")) << received;
    EXPECT_TRUE(Has(received, "idnu1?;idnu2?;idnu3?;idnu4?\n")) << received;
    EXPECT_FALSE(Has(received, "idni5?")) << received;
    EXPECT_GE(dialog.GetMinSize().GetWidth(), 600);
    EXPECT_NE(dialog.FindWindow(wxID_OK), nullptr);
}

} // namespace
