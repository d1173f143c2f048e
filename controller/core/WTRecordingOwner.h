#pragma once

#include "core/WTRequest.h"

#include <wx/defs.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace ovk {

class WTRecordFile;

// What the recording control needs of the controller's state, none of it a window (GUI thread
// only). The session's WTSessionRecording implements it; the tests implement it with plain
// members. The dialogs and questions are WTRecordingOwner's (below).
class WTRecordingSession
{
public:
    virtual ~WTRecordingSession() = default;

    virtual int GetMode() const = 0;
    virtual void SetMode(int mode) = 0;
    virtual int32_t GetFlags() const = 0;
    virtual void SetFlags(int32_t bits) = 0;
    virtual void ClearFlags(int32_t bits) = 0;

    // The value catalogue has the instrument's command list.
    virtual bool HasDeviceCommands() const = 0;
    virtual bool IsKMX2() const = 0;
    // A request made from the catalogue's entry of `value` with that channel (-1 none), no
    // list; false when the catalogue has no such entry.
    virtual bool MakeCatalogueRequest(const wxString& value, int channel, WTRequest& request) const = 0;
    // The request list's AddValue for the controller itself: its result code (14: full).
    virtual int AddControllerValue(const WTRequest& request) = 0;
    // The requests of the request list's blocks, in order.
    virtual std::vector<WTRequest> GetBlockRequests() const = 0;

    virtual bool HasDigitalInputsTriggers() const = 0;
    virtual std::vector<WTRequest> GetMeasuringValueRequests() const = 0;

    // Makes the recording file at `path` as the current one (null when that failed).
    virtual WTRecordFile* CreateRecordFile(const wxString& path) = 0;
    // The current recording file (the one being written or viewed), or null.
    virtual WTRecordFile* GetRecordFile() = 0;
    // Opens `path` for viewing as the current recording file; null when that failed, and `why`
    // says why (translated).
    virtual WTRecordFile* OpenRecordFile(const wxString& path, wxString& why) = 0;
    virtual void StopPlugins() = 0;
    // Message 23 to every plug-in.
    virtual void SendNoSource() = 0;

    virtual wxString GetRecordFolder() const = 0;
    virtual void SetRecordFolder(const wxString& folder) = 0;

    // Event recording: the frame assembler writes every cycle from now on, or stops.
    virtual void SetWriteEveryCycle(bool every) = 0;

    virtual void LogError(const wxString& text) = 0;
};

// The recording control's window work: the record programming and recording dialogs, the file
// choice, its questions, the plug-in panel and the line that names the recording file. The
// frame's side (controller/WTCtrlRecording, through WTRecordingView) implements it; without one
// (headless) nothing is shown, dialogs are cancelled and questions answered No.
class WTRecordingOwner
{
public:
    virtual ~WTRecordingOwner() = default;

    // The record programming dialog, shown modally: wxID_OK or another id.
    virtual int ShowProgrammingDialog(const std::vector<WTRequest>& offered) { return wxID_CANCEL; }
    // "Start recording mode": true with the chosen path and the comment on OK.
    virtual bool ShowRecordingDialog(const std::vector<WTRequest>& blocks, wxString& path, wxString& comment)
    {
        return false;
    }
    // The file dialog for a recording to view; empty when cancelled.
    virtual wxString AskRecordingToOpen(const wxString& folder) { return wxString(); }
    // A yes/no question box; true for Yes.
    virtual bool AskYesNo(const wxString& text, const wxString& caption) { return false; }
    virtual void CollapsePluginPanel() {}
    virtual void ShowRecordingToFile(const wxString& path) {}
};

} // namespace ovk
