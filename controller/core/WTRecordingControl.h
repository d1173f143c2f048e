#pragma once

#include "controller/core/WTRecordingOwner.h"

#include <wx/string.h>

namespace ovk {

class WTRequest;

// The controller's side of recording measured values and of viewing recordings: the checks
// and extra values of an event recording, the start of a recording of the current values in
// one of the three kinds, the trigger program's start and stop events, and opening a
// recording file for viewing with its consistency and version questions. The mode switches
// themselves happen in the run control once every plug-in has acknowledged its stop.
class WTRecordingControl
{
public:
    // Recordings made before this version lack the repaired time columns.
    static constexpr const char* kCurrentRecordingVersion = "1.06";

    // `owner` does the window work (none when null: headless); it may be set later.
    explicit WTRecordingControl(WTRecordingSession& session, WTRecordingOwner* owner = nullptr)
        : m_session(session), m_owner(owner)
    {
    }
    void SetOwner(WTRecordingOwner* owner) { m_owner = owner; }

    // One value the trigger program needs, as the controller's own; false (and the event kind
    // dropped) when the request list is full.
    bool AddTriggerValues(const WTRequest& request);
    // The checks and additions of an event recording; true at once for the other kinds.
    bool CheckRecordingValues();
    // Asks for the file and starts the recording (the run control finishes the switch).
    // `type` is always 0.
    void StartRecording(int type = 0);
    // Opens a recording for viewing (`path` empty: ask). A cancelled choice or a file that
    // cannot be opened leaves the controller in the mode it was in.
    void OpenRecording(const wxString& path);
    // The file dialog of a recording to view, in the folder last used; empty when cancelled.
    wxString ChooseRecording();
    // Whether `path` opens as a recording, tried before anything is given up for it; when it
    // does not, the error says why. The folder is kept as the one last used either way.
    bool CheckOpens(const wxString& path);

    // The trigger program's events.
    void OnTriggerStart();
    void OnTriggerStop();

    // Major, then minor, compared as numbers ("1.5" is older than "1.06").
    static bool IsVersionOlder(const wxString& version, const wxString& than);

private:
    void ReportNotOpened(const wxString& path, wxString why);
    bool IsEventRecordingRunning() const;
    WTRecordingOwner& GetOwner() { return m_owner ? *m_owner : m_headless; }

    WTRecordingSession& m_session;
    WTRecordingOwner* m_owner;
    WTRecordingOwner m_headless; // shows nothing, cancels, answers No
};

} // namespace ovk
