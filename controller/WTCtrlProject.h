#pragma once

// The frame's side of projects: the boxes, file dialogs, busy windows, title and geometry
// the project commands (controller/core/WTProjectFlow) show, and the "File" menu's project
// commands. WTCtrl owns one; everything here runs on the GUI thread.

#include "controller/core/WTProjectFlow.h"

#include <memory>

class wxBusyInfo;

namespace ovk {

class WTCtrl;
class WTSessionProjects;

class WTCtrlProject : public WTProjectView
{
public:
    explicit WTCtrlProject(WTCtrl& frame);
    ~WTCtrlProject() override;
    WTCtrlProject(const WTCtrlProject&) = delete;
    WTCtrlProject& operator=(const WTCtrlProject&) = delete;

    WTProjectFlow& GetFlow();

    // WTProjectView.
    int AskSaveProject(const wxString& text) override;
    wxString ChooseSaveFile(bool overwritePrompt) override;
    wxString ChooseOpenFile(const wxString& folder) override;
    void ShowBusy(const wxString& text) override;
    void Report(int level, const wxString& text) override;
    void ShowTitle(const wxString& title) override;
    void GetGeometry(int& x, int& y, int& width, int& height, bool& expanded) const override;
    void SetGeometry(int x, int y, int width, int height, bool expanded) override;
    void DestroyFrame() override;
    wxString GetProjectFolder() const override;
    void SetProjectFolder(const wxString& folder) override;

private:
    void RegisterTestCommands();

    WTCtrl& m_frame;
    WTSessionProjects& m_projects;
    std::unique_ptr<wxBusyInfo> m_busy;
    // Test hooks: where to save a picture of the next save prompt.
    wxString m_promptShot;
};

} // namespace ovk
