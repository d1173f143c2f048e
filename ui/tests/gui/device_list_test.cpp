// The found-device list: row texts per interface type, the pictures by model, escaping of what
// the instrument said, and the list's rows.
#include "ui/panels/KMXListBox.h"
#include "tests/support/WTGuiTestUtil.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

using ovk::DeviceData;
using ovk::KMXListBox;

// The picture name is built from the model and the device's state: a valid KMX8 gives kmx8-4.png,
// and an invalidated one gets "off" before the extension.
TEST(DeviceList, PicturesByModelAndState)
{
    DeviceData eight(ovk::KMX_IF_SERIAL, "/dev/ttyS0", 38400);
    // ParseIdn returns 0 when it accepts the text; maker, model, serial number and firmware are
    // separated by commas.
    ASSERT_EQ(eight.ParseIdn("OVK,KMX8,123,4.066"), 0);
    EXPECT_EQ(KMXListBox::PictureName(eight), "kmx8-4.png");
    // Invalidating keeps the model, so the picture is still that of a KMX8.
    eight.Invalidate();
    EXPECT_EQ(KMXListBox::PictureName(eight), "kmx8-4off.png");
    DeviceData other(ovk::KMX_IF_SERIAL, "/dev/ttyS0", 38400);
    ASSERT_EQ(other.ParseIdn("M,DMM7,1,1.0"), 0);
    // A model without a picture of its own falls back to the generic one.
    EXPECT_EQ(KMXListBox::PictureName(other), "scpidevice-4.png");
}

TEST(DeviceList, RowTextsPerInterfaceEscapeTheInstrumentsTexts)
{
    DeviceData serial("OVK,KMX6,77,4.066", "/dev/ttyUSB0", 115200, ovk::KMX_IF_SERIAL);
    EXPECT_EQ(KMXListBox::RowText(serial, wxString()),
              "<table><tr><td></td><td><font size=+2 color=\"#000000\"><strong>KMX6, SN: 77<br>Firmware: 4.066, "
              "/dev/ttyUSB0, 115200 baud</strong></font></td></tr></table>");
    // The same number argument is a baud rate on a serial port and a primary address on GPIB, so
    // 12 must appear without "baud".
    DeviceData gpib("OVK,KMX8,5,4.066", "gpib0", 12, ovk::KMX_IF_GPIB_BUFFERED);
    EXPECT_TRUE(KMXListBox::RowText(gpib, wxString()).Contains("4.066, gpib0, primary address 12</strong>"));
    // The row is empty for this interface although the identification is complete.
    DeviceData none("OVK,KMX8,5,4.066", "x", 1, ovk::KMX_IF_EXTERNAL);
    EXPECT_EQ(KMXListBox::RowText(none, wxString()), "");
    // The row is HTML, so markup characters in the model or serial number must come out as
    // entities, or they would alter the row.
    DeviceData hostile("OVK,<b>KMX8</b>,1&2,4.066", "/dev/ttyS1", 38400, ovk::KMX_IF_SERIAL);
    const wxString row = KMXListBox::RowText(hostile, wxString());
    EXPECT_TRUE(row.Contains("&lt;b&gt;KMX8&lt;/b&gt;, SN: 1&amp;2")) << row;
    // With its archive the row shows the model's picture from it.
    const wxString archive = wxString(std::getenv("WT_SOURCE_DIR")) + "/CMakeLists.txt";
    // The path goes into the picture's address as given, followed by "#zip:" and the member name.
    EXPECT_TRUE(KMXListBox::RowText(serial, archive)
                    .StartsWith("<table><tr><td><img src=\"file:" + archive + "#zip:kmx6-4.png\"></td>"));
}

TEST(DeviceList, RowsComeAndGo)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list");
    auto* list = new KMXListBox(wxString(), frame);
    frame->Show();
    list->AddDevice(DeviceData("OVK,KMX8,1,4.066", "/dev/ttyS0", 38400, ovk::KMX_IF_SERIAL));
    list->AddDevice(DeviceData("OVK,KMX2,2,4.066", "/dev/ttyS1", 57600, ovk::KMX_IF_SERIAL));
    EXPECT_EQ(list->GetItemCount(), 2u);
    // Indexes count from 0 in the order of adding, so 1 is the second device.
    EXPECT_EQ(list->GetDevice(1).GetSerialNumber(), "2");
    list->SetSelection(1);
    EXPECT_EQ(list->GetSelectedDevice().GetModel(), "KMX2");
    EXPECT_EQ(list->GetDevices().size(), 2u);
    list->Clear();
    EXPECT_EQ(list->GetItemCount(), 0u);
    frame->Destroy();
    // Destroying a frame is deferred to the event loop; pumping lets it go, and the list with it,
    // before the next test.
    ovk::test::PumpFor(20);
}
