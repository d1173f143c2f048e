#pragma once

#include "ui/WTMainWindow.h"

#include <wx/frame.h>

namespace ovk {

class WTBubbleArea;
class WTLogWnd;

// The plain main window "Wattora" that the start-up shows until the controller's main frame
// takes its place: a client area for the log's bubbles, the hidden log window and the
// "Show log messages" command (1018). It opens no files.
class WTStartFrame : public wxFrame, public WTMainWindow
{
public:
    static constexpr int kShowLogCommand = 1018;

    WTStartFrame();
    ~WTStartFrame() override;

    wxFrame* GetFrame() override { return this; }
    WTLogWnd* GetLogWindow() override { return m_logWindow; }
    WTBubbleArea* GetBubbleArea() override { return m_area; }
    void OpenRecording(const wxString& path) override;
    void OpenProject(const wxString& path) override;

private:
    void OnShowLog(wxCommandEvent& event);

    WTBubbleArea* m_area = nullptr;
    WTLogWnd* m_logWindow = nullptr;
};

} // namespace ovk
