#pragma once

#include "instrument/io/DeviceData.h"
#include "instrument/catalogue/KMXCommandDatabase.h"
#include "instrument/drivers/KMXConfigDevice.h"
#include "instrument/search/DeviceSearch.h"
#include "instrument/OVKThread.h"

#include <wx/string.h>

namespace ovk {

// The configuration services' own side: an instrument link of its own, used by the
// configuration workers while the controller's main link is closed, a device search of its
// own that fills the instruments a connect chooses from, the command catalogue the workers
// make the settings list from, and what an action needs between its steps.
class KMXConfigCore : public ThreadContext
{
public:
    KMXConfigCore();
    ~KMXConfigCore();
    KMXConfigCore(const KMXConfigCore&) = delete;
    KMXConfigCore& operator=(const KMXConfigCore&) = delete;

    // The link's description; an open link is closed first.
    int SetDevice(const DeviceData& description);
    int OpenLink();
    int CloseLink();
    bool IsLinkOpen() const { return m_link.IsOpen(); }
    int SendCommand(const wxString& command) { return m_link.SendCommand(command); }
    int ClearStatus() { return m_link.ClearStatus(); }
    KMXConfigDevice& GetLink() { return m_link; }

    // The catalogue "dist/kmxcommands.db" (relative to the working directory by default).
    KMXCommandDatabase& GetCatalogue() { return m_catalogue; }
    const wxString& GetDatabasePath() const { return m_catalogue.GetPath(); }
    void SetDatabasePath(const wxString& path) { m_catalogue.SetPath(path); }
    // The language of the report's answers (the templates' display texts): English, whatever
    // language the program's own texts are in.
    static constexpr const char* kReportLanguage = "en";
    const wxString& GetLanguage() const { return m_language; }
    void SetLanguage(const wxString& code) { m_language = code; }

    // The settings file of an upload; empty when none is chosen.
    const wxString& GetUploadPath() const { return m_uploadPath; }
    void SetUploadPath(const wxString& path) { m_uploadPath = path; }

    // Instruments a connect can choose from, and the chosen one (-1: none).
    DeviceDataArray& GetFoundDevices() { return m_found; }
    int GetSelected() const { return m_selected; }
    void SetSelected(int index) { m_selected = index; }

    // The search of action 1; its events go to the action controller's target.
    DeviceSearch& GetSearch() { return m_search; }

private:
    KMXConfigDevice m_link;
    DeviceSearch m_search;
    KMXCommandDatabase m_catalogue;
    wxString m_language;
    wxString m_uploadPath;
    DeviceDataArray m_found;
    int m_selected = -1;
};

} // namespace ovk
