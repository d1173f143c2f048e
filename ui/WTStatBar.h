#pragma once

#include <wx/statusbr.h>

class wxButton;
class wxFrame;
class wxSizeEvent;

namespace ovk {

// The main frame's status bar. Its first field is covered by the "Show log messages" button,
// whose click (command 1018) travels up to the frame like a menu command.
class WTStatBar : public wxStatusBar
{
public:
    static constexpr int kShowLogCommand = 1018;

    explicit WTStatBar(wxFrame* frame);

    wxButton* GetLogButton() const { return m_button; }

private:
    void OnSize(wxSizeEvent& event);

    wxButton* m_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
