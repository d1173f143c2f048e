#pragma once

#include "controller/core/WTCtrlMode.h"
#include "core/WTRequest.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

class wxEvtHandler;

namespace ovk {

class WTPluginConnection;

// The modes, flags and permission kinds the host reads and sets are WTCtrlMode's.
enum class WTHostLog { Error, Warning, Message, ErrorBox, Debug };

// What the plug-in host (server, connections, dispatcher, run control, watchdog, launcher)
// needs of the controller's state, none of it a window. The session (WTCtrlSession) implements
// it from its own parts; tests implement it with a recording fake. The window work is asked of
// WTPluginHostOwner (below) directly.
class WTPluginHostSession
{
public:
    virtual ~WTPluginHostSession() = default;

    // Where the server, the reader threads and the watchdog post their events; its handlers
    // hand them back to the host on the GUI thread.
    virtual wxEvtHandler* GetPluginEventTarget() = 0;

    // Controller mode and flags.
    virtual int GetMode() const = 0;
    virtual void SetMode(int mode) = 0;
    virtual int GetPreviousMode() const = 0;
    virtual int32_t GetFlags() const = 0;
    virtual void SetFlags(int32_t bits) = 0;
    virtual void ClearFlags(int32_t bits) = 0;
    // When flag 0x1, 0x2 or 0x4 was last set (whole seconds of the calendar clock).
    virtual time_t GetFlagTime(int32_t bit) const = 0;
    // The same calendar clock in milliseconds (when a plug-in was asked for an answer).
    virtual int64_t GetClockMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    virtual bool IsRestricted() const = 0;
    // Stores the result in the plug-in's result code and returns it.
    virtual int CheckPermission(int kind, WTPluginConnection& plugin) = 0;

    // The instrument: a driver exists and its link is open.
    virtual bool IsInstrumentConnected() const = 0;
    // Why no run can start now because another part of the controller has the instrument
    // (WTInstrumentLoan); empty while the controller has it.
    virtual wxString GetInstrumentLentReason() const { return wxString(); }
    // The instrument's current measuring mode, -1 when unknown.
    virtual int GetMeasuringMode() const = 0;
    // The driver's plain write with its write time limit; the result is not used.
    virtual void WriteInstrument(const void* bytes, size_t n) = 0;

    // The request list.
    virtual std::vector<int> AddValues(const std::vector<WTRequest>& requests,
                                       WTPluginConnection* plugin, bool flag) = 0;
    virtual int RemoveValue(const WTRequest& request, WTPluginConnection* plugin) = 0;
    // Everything the plug-in requested goes from the list (the plug-in is being removed).
    virtual void DropPluginRequests(WTPluginConnection& plugin) = 0;
    virtual bool HasRequestBlocks() const = 0;
    // The plug-ins that receive values, in the list's bookkeeping order.
    virtual std::vector<WTPluginConnection*> GetRequesters() const = 0;
    // {offset, count} of each entry of the plug-in's received values.
    virtual std::vector<std::pair<int32_t, int32_t>> GetLayout(WTPluginConnection& plugin) const = 0;
    // The requests a default configuration lists: the open recording's in modes 3 and 5,
    // else every block's, in list order.
    virtual std::vector<WTRequest> GetConfigurationRequests() const = 0;

    // Shared memory and the measuring run.
    virtual int CreateSemaphores(int pairs) = 0; // the first pair number, -1 on failure
    // Why the last CreateSemaphores failed (which name is taken, or the system's error).
    virtual wxString GetSemaphoreError() const { return wxString(); }
    // The writer no longer waits for this pair (its plug-in went), from now on (any wait in
    // progress ends); any thread (a connection's reader calls it when its connection ends).
    // And the pairs it gave up on because their plug-in stopped taking cycles.
    virtual void DropPair(int32_t pair) { (void)pair; }
    virtual std::vector<unsigned> TakeLatePairs() { return {}; }
    // Every plug-in has answered the stop sent after it was told its pair: the names of the
    // pairs of the runs before may go.
    virtual void RemoveRetiredPairs() {}
    // The cycles the pair's reader missed in this run (left behind while it was not ready);
    // false when the pair is not one of this run's.
    virtual bool GetPairMissed(int32_t pair, uint64_t& missed) const
    {
        (void)pair;
        (void)missed;
        return false;
    }
    // The cycles the pair's reader missed in its run, as they stood when that run closed its
    // pairs; false when the pair is not one of the runs that ended lately.
    virtual bool GetEndedPairMissed(int32_t pair, uint64_t& missed) const
    {
        (void)pair;
        (void)missed;
        return false;
    }
    // How long a plug-in may take no cycle before it is detached, in whole seconds.
    virtual int GetSilentLimitSeconds() const { return 10; }
    virtual void InitBlocks(int values) = 0;
    virtual int GetValueCount() const = 0;
    virtual bool StartMeasuring() = 0;
    virtual void StopMeasuring() = 0;
    // Whether the acquisition thread runs.
    virtual bool IsMeasuring() const { return false; }
    virtual bool HasCommunicationError() const = 0;
    virtual void ClearCommunicationError() = 0;

    // Recordings: the path of the recording being written (mode 3) or viewed (mode 5).
    virtual wxString GetRecordingPath() const = 0;
    virtual void StampRecordingDate() = 0;
    virtual bool SaveRecording() = 0;
    virtual void CloseRecording() = 0;
    virtual void ResetAssembler() = 0;
    virtual void AttachRecordCounter() = 0;
    // The value catalogue: the recording's requests, the instrument's values, or nothing.
    virtual void CatalogueFromRecording() = 0;
    virtual void CatalogueFromInstrument() = 0;
    virtual void ClearCatalogue() = 0;
    virtual bool HasCommandList() const = 0;
    virtual void RefreshValueCatalogue() = 0;

    // Exclusive mode ends: the instrument back into the controller's state, its mode queried.
    virtual void PrepareDevice() = 0;
    virtual bool QueryMeasuringMode(int& mode) = 0;
    virtual std::vector<WTRequest> FindUnavailableRequests() = 0;
    virtual void GoIdle() = 0;

    // Projects.
    virtual void AddProjectPlugin(const std::string& program, const std::string& config) = 0;
    virtual bool FindProjectConfig(int slot, std::string& config) const = 0;
    virtual void FinishSaveProject() = 0;
    // Every plug-in has closed: the pending project, recording or quit action goes on.
    virtual void OnAllPluginsClosed() = 0;

    // The log.
    virtual void Log(WTHostLog level, const wxString& text) = 0;
    // The same text `times` times over, counted on one row of the log.
    virtual void LogRepeated(WTHostLog level, const wxString& text, int times)
    {
        (void)times;
        Log(level, text);
    }

    // The plug-in that holds exclusive access changed (null: none). The acquisition thread
    // sends the raw bytes to it; it is changed only while no run is active.
    virtual void OnExclusiveOwnerChanged(WTPluginConnection* plugin) {}
};

// The plug-in host's window work: its boxes, the value selection dialog, the device panel's
// recording line, what follows a recording or the last plug-in's close. The frame's side of
// the host (controller/WTCtrlPluginHost) implements it; without one (headless) nothing is
// shown, every question is answered No and the screen has no size.
class WTPluginHostOwner
{
public:
    virtual ~WTPluginHostOwner() = default;

    virtual void GetScreenSize(int& width, int& height) const
    {
        width = 0;
        height = 0;
    }
    virtual void SetDeviceRecordDisplay(const wxString& path, int state) {}
    virtual void EnableDeviceLinks(bool enable) {}
    // A yes/no box with a warning icon; true on Yes.
    virtual bool AskYesNo(const wxString& caption, const wxString& text) { return false; }
    // The list of plug-ins that do not respond; true when the user detaches them.
    virtual bool AskDetach(const std::vector<int32_t>& numbers) { return false; }

    // The value selection dialog: the plug-in it serves, shown modally, forgotten.
    virtual void SetDialogPlugin(WTPluginConnection* plugin) {}
    virtual void RunValueDialog() {}
    virtual void CancelValueDialogFor(WTPluginConnection& plugin) {}

    // The summary dialog after a recording; true when the user chose to view it.
    virtual bool ShowRecordingSummary() { return false; }
    // Opens the recording for viewing (the frame's command, with the table plug-in).
    virtual void OpenRecording(const wxString& path) {}
};

} // namespace ovk
