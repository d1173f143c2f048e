#pragma once

#include "instrument/KMXConfigDevice.h"
#include "instrument/OVKThread.h"

#include <wx/string.h>

namespace ovk {

// The configuration services' own side: an instrument link of its own, used by the
// configuration workers while the controller's main link is closed, the catalogue path and
// the language of the texts it writes.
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

    const wxString& GetDatabasePath() const { return m_databasePath; }
    const wxString& GetLanguage() const { return m_language; }
    void SetLanguage(const wxString& code) { m_language = code; }

private:
    KMXConfigDevice m_link;
    wxString m_databasePath;
    wxString m_language;
};

} // namespace ovk
