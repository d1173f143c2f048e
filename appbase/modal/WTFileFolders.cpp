/*
 * Picks a file dialog's start folder by testing the configured folders in turn, and stores the
 * folder of a chosen file for the next dialog.
 */
#include "appbase/modal/WTFileFolders.h"

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace ovk {

namespace {

wxString ReadFolder(const wxString& key)
{
    // With false, wxWidgets creates no configuration object; when none is set, the folder counts
    // as not stored.
    const wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->Read(key, wxString()) : wxString();
}

} // namespace

wxString WTStartFolderFrom(const wxString& folder)
{
    if (!folder.empty() && wxDirExists(folder))
        return folder;
    const wxString recordings = ReadFolder(kRecordFolderKey);
    if (!recordings.empty() && wxDirExists(recordings))
        return recordings;
    // A fresh account may have no documents folder yet: its home then, which always exists.
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    return wxDirExists(documents) ? documents : wxGetHomeDir();
}

wxString WTStartFolder(const wxString& key)
{
    return WTStartFolderFrom(ReadFolder(key));
}

void WTRememberFolder(const wxString& key, const wxString& path)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config || path.empty())
        return;
    // "/data/a.wtr" stores "/data". The last part is taken for a file name, so a folder passed
    // here needs a trailing separator.
    config->Write(key, wxFileName(path).GetPath(wxPATH_GET_VOLUME));
    config->Flush();
}

} // namespace ovk
