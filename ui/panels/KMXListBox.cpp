/*
 * Keeps the devices a search found and hands the toolkit one HTML row for each on request.
 * AddDevice and Clear change m_devices, set the item count to match and refresh, upon which
 * OnGetItem builds the rows through RowText. The pictures come from a zip archive, so the
 * constructor registers the handlers for it.
 */
#include "ui/panels/KMXListBox.h"

#include "appbase/WTHtmlText.h"
#include "ui/panels/KMXPageTheme.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace ovk {

KMXListBox::KMXListBox(const wxString& archivePath, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style, const wxString& name)
    : wxHtmlListBox(parent, id, pos, size, style, name), m_archivePath(archivePath)
{
    AddResourceHandlers();
    // The list keeps the theme's colours; its rows are written in the theme's text colour.
    SetItemCount(0);
}

void KMXListBox::AddResourceHandlers()
{
    wxLogNull quiet;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    // The flag keeps repeated calls from adding a second zip handler; the PNG handler is looked up
    // instead. The toolkit owns both once added.
    static bool zipAdded = false;
    if (!zipAdded) {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        zipAdded = true;
    }
}

wxString KMXListBox::PictureName(const DeviceData& device)
{
    const wxString model = device.GetModel().Lower();
    if (model != "kmx2" && model != "kmx6" && model != "kmx8")
        return "scpidevice-4.png";
    // No connection state is at hand here, so validity picks the form: a valid "KMX8" gives
    // "kmx8-4.png".
    return model + (device.IsValid() ? "-4.png" : "-4off.png");
}

wxString KMXListBox::RowText(const DeviceData& device, const wxString& archivePath, const wxColour& text)
{
    wxString where;
    switch (device.GetInterfaceType()) {
    case KMX_IF_SERIAL:
        where = ", " + HtmlEscape(device.GetPort()) + ", " + wxString::Format(_("%ld baud"), device.GetParameter());
        break;
    case KMX_IF_GPIB:
    case KMX_IF_GPIB_BUFFERED:
        where = ", " + HtmlEscape(device.GetPort()) + ", " + _("primary address") + " " +
                wxString::Format("%ld", device.GetParameter());
        break;
    default:
        // Without a row form the device stays in the list as an empty row, so row numbers still
        // match m_devices.
        return wxString();
    }
    wxString picture;
    // Without the archive the row goes without its picture rather than with a broken one.
    if (!archivePath.empty() && wxFileName::FileExists(archivePath))
        picture = "<img src=\"file:" + archivePath + "#zip:" + PictureName(device) + "\">";
    return "<table><tr><td>" + picture + "</td><td><font size=+2 color=\"" + KMXPageTheme::Hex(text) + "\"><strong>" +
           HtmlEscape(device.GetModel()) + ", SN: " + HtmlEscape(device.GetSerialNumber()) +
           "<br>Firmware: " + HtmlEscape(device.GetFirmware()) + where + "</strong></font></td>" +
           "</tr></table>";
}

void KMXListBox::AddDevice(const DeviceData& device)
{
    m_devices.Add(device);
    SetItemCount(m_devices.size());
    RefreshAll();
}

void KMXListBox::Clear()
{
    m_devices.Empty();
    SetItemCount(0);
    RefreshAll();
}

wxString KMXListBox::OnGetItem(size_t n) const
{
    // Guards against an index past the end, and reads the text colour anew for each row built.
    return n < m_devices.size() ? RowText(m_devices.Item(n), m_archivePath, GetForegroundColour()) : wxString();
}

} // namespace ovk
