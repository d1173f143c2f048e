#pragma once

#include "instrument/io/DeviceData.h"

#include <wx/htmllbox.h>

namespace ovk {

// The list of instruments a device search found: one row per description with the model's
// picture from a resource archive, the identification and the interface.
class KMXListBox : public wxHtmlListBox
{
public:
    KMXListBox(const wxString& archivePath, wxWindow* parent, wxWindowID id = wxID_ANY,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = 0, const wxString& name = "kmxlistbox");

    void AddDevice(const DeviceData& device);
    void Clear();
    const DeviceData& GetDevice(size_t row) const { return m_devices.Item(row); }
    // Only with a current row.
    const DeviceData& GetSelectedDevice() const { return m_devices.Item(static_cast<size_t>(GetSelection())); }
    DeviceDataArray GetDevices() const { return m_devices; }

    // The HTML of one row in the text colour (empty for an interface type without a row form).
    static wxString RowText(const DeviceData& device, const wxString& archivePath,
                            const wxColour& text = *wxBLACK);
    // Makes sure the toolkit reads PNG pictures and zip archives (its complaints suppressed);
    // every HTML view that shows pictures from a resource archive calls it.
    static void AddResourceHandlers();
    // The picture of a description in the archive.
    static wxString PictureName(const DeviceData& device);

protected:
    wxString OnGetItem(size_t n) const override;

private:
    wxString m_archivePath;
    DeviceDataArray m_devices;
};

} // namespace ovk
