#include "appbase/modal/WTFileFolders.h"

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace ovk {

wxString WTStartFolder(const wxString& key)
{
    const wxConfigBase* config = wxConfigBase::Get(false);
    const wxString folder = config ? config->Read(key, wxString()) : wxString();
    if (!folder.empty() && wxDirExists(folder))
        return folder;
    // A fresh account may have no documents folder yet: its home then, which always exists.
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    return wxDirExists(documents) ? documents : wxGetHomeDir();
}

void WTRememberFolder(const wxString& key, const wxString& path)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config || path.empty())
        return;
    config->Write(key, wxFileName(path).GetPath(wxPATH_GET_VOLUME));
    config->Flush();
}

} // namespace ovk
