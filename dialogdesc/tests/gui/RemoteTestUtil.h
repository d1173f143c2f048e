#pragma once

// Shared by the remote setup's window tests: the simulator's page descriptions, widgets found
// by their element ID, and widget changes raised as the toolkit raises them.

#include "dialogdesc/dialog/KMXDEvents.h"
#include "dialogdesc/KMXDHandler.h"
#include "dialogdesc/KMXDLex.h"
#include "tests/support/WTGuiTestUtil.h"
#include "tools/kmxsim/KMXSimCore.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remotetest {

// The simulator's reply to a page query, without the quotes and the line feed, taken from
// the core directly (no link).
inline std::string Describe(ovk::KMXSimCore& core, int page)
{
    const std::string query = "*tst? " + std::to_string(page) + "\n";
    core.Receive(query.data(), query.size());
    std::string reply;
    char buf[4096];
    bool quoted = false;
    for (int round = 0; round < 200; ++round) {
        const size_t n = core.TakeOutput(buf, sizeof buf, 50);
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == '"') {
                quoted = !quoted;
                continue;
            }
            if (buf[i] == '\n' && !quoted)
                return reply;
            reply.push_back(buf[i]);
        }
    }
    ADD_FAILURE() << "no description for page " << page;
    return reply;
}

template <class T> T* Widget(wxWindow* root, int elementId)
{
    wxWindow* w = wxWindow::FindWindowById(KMXDWindowId(elementId), root);
    T* typed = dynamic_cast<T*>(w);
    EXPECT_NE(typed, nullptr) << "no widget of element " << elementId;
    return typed;
}

inline void Choose(wxChoice* choice, int index)
{
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    event.SetString(index >= 0 ? choice->GetString(static_cast<unsigned>(index)) : wxString());
    choice->ProcessWindowEvent(event);
}

inline void Tick(wxCheckBox* check, bool on)
{
    check->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
    event.SetEventObject(check);
    event.SetInt(on ? 1 : 0);
    check->ProcessWindowEvent(event);
}

// The value typed and Enter pressed.
inline void Enter(wxTextCtrl* control, const wxString& text)
{
    control->ChangeValue(text);
    wxCommandEvent event(wxEVT_TEXT_ENTER, control->GetId());
    event.SetEventObject(control);
    event.SetString(text);
    control->ProcessWindowEvent(event);
}

inline void Click(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

inline bool IsRed(wxWindow* w)
{
    return w != nullptr && w->GetBackgroundColour() == wxColour(255, 0, 0);
}

// Stands where a page stands: keeps every command event its panel posts.
class ActionSink : public wxPanel
{
public:
    explicit ActionSink(wxWindow* parent) : wxPanel(parent)
    {
        Bind(wxEVT_KMX_ACTION, [this](wxActionEvent& e) {
            texts.push_back(e.GetText());
            refusals.push_back(e.GetRefusal());
            senders.push_back(e.GetSender());
        });
    }
    std::vector<wxString> texts;
    std::vector<wxString> refusals;
    std::vector<wxWindow*> senders;
};

} // namespace remotetest
