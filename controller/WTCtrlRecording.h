#pragma once

// The frame's side of recording: the dialogs and questions of the session's recording
// (controller/core/WTSessionRecording), the trigger program's events, which reach the frame,
// the end-of-recording summary and the recording test hooks. WTCtrl owns one; everything here
// runs on the GUI thread.

#include "controller/core/WTSessionRecording.h"

#include <map>
#include <optional>

class wxDialog;

namespace ovk {

class TriggerEvent;
class WTCtrl;
class WTCtrlSession;

class WTCtrlRecording : public WTRecordingView
{
public:
    explicit WTCtrlRecording(WTCtrl& frame);
    ~WTCtrlRecording() override;
    WTCtrlRecording(const WTCtrlRecording&) = delete;
    WTCtrlRecording& operator=(const WTCtrlRecording&) = delete;

    // After a recording was saved: the statistics; true to view it now.
    bool ShowSummary();

    // WTRecordingView.
    int ShowProgrammingDialog(const std::vector<WTRequest>& offered) override;
    bool ShowRecordingDialog(const std::vector<WTRequest>& blocks, wxString& path, wxString& comment) override;
    wxString AskRecordingToOpen(const wxString& folder) override;
    bool AskYesNo(const wxString& text, const wxString& caption) override;
    void CollapsePluginPanel() override;
    void ShowRecordingToFile(const wxString& path) override;
    void RunLater(std::function<void()> work) override;

private:
    void OnTriggerStart(TriggerEvent& event);
    void OnTriggerStop(TriggerEvent& event);
    void RegisterTestCommands();
    // Test hooks: the dialog as the person would leave it (shown, screenshot when asked).
    void ShowForTest(wxDialog& dialog, const wxString& shot);

    WTCtrl& m_frame;
    WTCtrlSession& m_session;
    // Test hooks: the comment typed into the next "Start recording mode" before "Ok", and
    // where to save pictures of the start and end dialogs.
    std::optional<wxString> m_testComment;
    std::map<wxString, wxString> m_testShots;
    // The next record programming dialog runs for real: a test types into it and clicks it
    // through the X server.
    bool m_testProgrammingShown = false;
};

} // namespace ovk
