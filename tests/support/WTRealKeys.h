#pragma once
// Real key presses and clicks for in-process GUI tests, through the X server (the toolkit's
// input simulator sends them with XTest): the native widget sees them first, as it sees a
// person's typing, which events made up in the program never show. Header-only.
//
//   ovk::test::RealKeys keys;
//   ASSERT_TRUE(keys.Focus(text));
//   ASSERT_TRUE(keys.Type("{ctrl+a}0930{tab}{bs}"));   // plain characters and {named} keys
//   ASSERT_TRUE(keys.TripleClick(text));
#include "tests/support/WTGuiTestUtil.h"

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <map>

namespace ovk::test {

class RealKeys : public wxEventFilter
{
public:
    RealKeys() { wxEvtHandler::AddFilter(this); }
    ~RealKeys() override { wxEvtHandler::RemoveFilter(this); }
    RealKeys(const RealKeys&) = delete;
    RealKeys& operator=(const RealKeys&) = delete;

    // Gives `window` the keyboard focus, its top window raised and the pointer over it (on a
    // display without a window manager the keys go where the pointer is).
    bool Focus(wxWindow* window)
    {
        wxWindow* top = wxGetTopLevelParent(window);
        top->Raise();
        m_sim.MouseMove(window->GetScreenRect().GetPosition() + wxPoint(2, 2));
        window->SetFocus();
        return PumpUntil([window] { return wxWindow::FindFocus() == window; });
    }

    // Types `keys`: each character as its key; "{name}" for a named key, with "ctrl+" or
    // "shift+" before it for the modifier ("{ctrl+a}", "{shift+tab}"). Returns once every
    // key has come back up in the program.
    bool Type(const wxString& keys)
    {
        static const std::map<wxString, int> named = {
            {"bs", WXK_BACK},    {"del", WXK_DELETE}, {"tab", WXK_TAB},     {"up", WXK_UP},
            {"down", WXK_DOWN},  {"left", WXK_LEFT},  {"right", WXK_RIGHT}, {"home", WXK_HOME},
            {"end", WXK_END},    {"enter", WXK_RETURN}, {"ins", WXK_INSERT}, {"space", ' '}};
        int sent = 0;
        for (size_t i = 0; i < keys.length(); ++i) {
            int code = keys[i];
            int modifiers = wxMOD_NONE;
            if (keys[i] == '{') {
                const size_t end = keys.find('}', i);
                if (end == wxString::npos)
                    return false;
                wxString name = keys.Mid(i + 1, end - i - 1);
                i = end;
                if (name.StartsWith("ctrl+", &name))
                    modifiers = wxMOD_CONTROL;
                else if (name.StartsWith("shift+", &name))
                    modifiers = wxMOD_SHIFT;
                const auto found = named.find(name);
                if (found != named.end())
                    code = found->second;
                else if (name.length() == 1)
                    code = name[0];
                else
                    return false;
            }
            m_sim.Char(code, modifiers);
            ++sent;
        }
        const int wanted = m_released + sent;
        return PumpUntil([this, wanted] { return m_released >= wanted; });
    }

    // Three quick clicks of the left button in the middle of `window` (the entry selects all).
    bool TripleClick(wxTextCtrl* window)
    {
        const wxRect r = window->GetScreenRect();
        m_sim.MouseMove(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
        PumpFor(20);
        for (int k = 0; k < 3; ++k)
            m_sim.MouseClick();
        return PumpUntil([window] {
            long from = 0, to = 0;
            window->GetSelection(&from, &to);
            return from == 0 && to == window->GetLastPosition() && to > 0;
        });
    }

    // A left click in the middle of `window`.
    void Click(wxWindow* window)
    {
        const wxRect r = window->GetScreenRect();
        ClickAt(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    }

    // A left click at a point of the screen.
    void ClickAt(const wxPoint& where)
    {
        m_sim.MouseMove(where);
        PumpFor(20);
        m_sim.MouseClick();
    }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_KEY_UP) {
            const int code = static_cast<wxKeyEvent&>(event).GetKeyCode();
            if (code != WXK_CONTROL && code != WXK_SHIFT && code != WXK_ALT && code != WXK_RAW_CONTROL)
                ++m_released;
        }
        return Event_Skip;
    }

private:
    wxUIActionSimulator m_sim;
    int m_released = 0;
};

} // namespace ovk::test
