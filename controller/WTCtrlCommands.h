#pragma once

#include "controller/core/WTCommandRules.h"

#include <wx/string.h>

#include <map>

class wxUpdateUIEvent;

namespace ovk {

class WTCtrl;

// The main frame's user commands: the menu bar, the tool bar, the enable rules (through the
// one table of WTCommandRules) and the dispatch of each command to the session, its parts or
// the window that shows it.
class WTCtrlCommands
{
public:
    explicit WTCtrlCommands(WTCtrl& frame) : m_frame(frame) {}

    void CreateMenuBar();
    bool CreateToolBar();
    // What the rules look at, read from the frame.
    WTCommandState GetState() const;
    void OnUpdateUI(wxUpdateUIEvent& event);
    // The reason a command's menu item and tool show for being disabled (empty when none).
    wxString GetHelpShown(int id) const;
    // The tip the command's tool shows now (empty without a tool).
    wxString GetToolTip(int id) const;
    // Carries out a command; false for an id it has no action for.
    bool Execute(int id);
    // Pause all (1007): paused, no step recording, the plug-ins stop.
    void PauseAll();

private:
    void ResetDevice();
    void WriteToDevice(const char* text);
    // The reason and, for a tool, what a click does now.
    void ShowWhyRefused(int id, const wxString& reason, const wxString& tip);

    WTCtrl& m_frame;
    // The tools' own tips, and the reason each command shows now.
    std::map<int, wxString> m_tips;
    std::map<int, wxString> m_reasons;
    std::map<int, wxString> m_tipsShown;
    // The state each command was last shown for, and whether it was enabled in it.
    struct Shown
    {
        WTCommandState state;
        bool enabled = false;
    };
    std::map<int, Shown> m_shownFor;
    // The menu items' own labels, before a reason was added to them.
    std::map<int, wxString> m_labels;
};

} // namespace ovk
