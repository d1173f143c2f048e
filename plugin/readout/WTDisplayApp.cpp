/*
 * Opens the display window and, while the test hooks are active, registers text commands that
 * drive it. OnInit creates the frame before it adds the commands, which reach it through `m_frame`
 * when they run. Each command splits its text into words where it needs several, then acts on the
 * frame or its list, and does nothing if there is no open frame. The "display" command goes the
 * other way and reports the state that the frame describes.
 */
#include "plugin/readout/WTDisplayApp.h"

#include "plugin/framework/gui/WTPluginStart.h"
#include "plugin/readout/WTDisplayFrame.h"
#include "plugin/readout/WTDisplayRqList.h"
#include "appbase/modal/WTTestHooks.h"

#include <functional>

#include <wx/settings.h>
#include <wx/tokenzr.h>

namespace ovk {

bool WTDisplayApp::OnInit()
{
    // Nothing in this program updates its menus or tools from update-UI events, yet the
    // toolkit would send one to every window after each burst of events (the refresh ticks,
    // the live values): some 4 % of what the program spends while nothing on screen changes.
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    m_frame = WTStartPlugin<WTDisplayFrame>(*this, wxTRANSLATE("Display"), 0, wxSize(300, 200));
    // Returning false from OnInit ends the program before its event loop starts.
    if (!m_frame)
        return false;
    AddTestCommands();
    return true;
}

namespace {

long Num(const wxArrayString& w, size_t i, long fallback = 0)
{
    return WTPluginStart::Number(w, i, fallback);
}

} // namespace

void WTDisplayApp::AddTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    // The frame is looked up each time a command runs, not once here, as it may have been closed
    // since.
    auto live = [this] { return WTPluginStart::Open(m_frame); };
    WTTestHooks::AddCommand("display", [live](const wxString& rest) {
        if (WTDisplayFrame* f = live())
            WTTestHooks::Report("display", "token\t" + rest.BeforeFirst(' ') + "\n" + f->Describe());
    });
    WTTestHooks::AddCommand("font", [live](const wxString& rest) {
        WTDisplayFrame* f = live();
        if (!f)
            return;
        const wxArrayString w = wxStringTokenize(rest, " ");
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetPointSize(int(Num(w, 1, 10)));
        font.SetWeight(Num(w, 2) ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
        // The face is cut from the whole text because it may contain spaces: "0 12 1 Some Face"
        // gives five words, and dropping the first three leaves "Some Face".
        if (w.size() > 3)
            font.SetFaceName(rest.AfterFirst(' ').AfterFirst(' ').AfterFirst(' '));
        WTDisplayRqList* list = f->GetList();
        long n = -1;
        // Word 0 names the target; text that is neither "all" nor the index of an existing entry
        // changes nothing.
        if (w.size() && w[0] == "all")
            list->ApplyFontForAll(font);
        else if (w.size() && w[0].ToLong(&n) && n >= 0 && size_t(n) < list->GetEntries().size())
            list->ApplyEntryFont(list->GetEntries()[size_t(n)], font);
    });
    WTTestHooks::AddCommand("colour", [live](const wxString& rest) {
        WTDisplayFrame* f = live();
        if (!f)
            return;
        const wxArrayString w = wxStringTokenize(rest, " ");
        const wxColour c(int(Num(w, 1)), int(Num(w, 2)), int(Num(w, 3)));
        WTDisplayRqList* list = f->GetList();
        long n = -1;
        if (w.size() && w[0] == "all")
            list->ApplyColourForAll(c);
        else if (w.size() && w[0].ToLong(&n) && n >= 0 && size_t(n) < list->GetEntries().size())
            list->ApplyEntryColour(list->GetEntries()[size_t(n)], c);
    });
    WTTestHooks::AddCommand("background", [live](const wxString& rest) {
        if (WTDisplayFrame* f = live()) {
            const wxArrayString w = wxStringTokenize(rest, " ");
            f->SetDisplayBackground(wxColour(int(Num(w, 0)), int(Num(w, 1)), int(Num(w, 2))));
        }
    });
    // What the toolkit sends every window when the system's theme or colours change.
    WTTestHooks::AddCommand("themechanged", [live](const wxString&) {
        if (WTDisplayFrame* f = live()) {
            // A lambda has no name of its own to call, so it recurses through `send`, captured by
            // reference. That holds because all the calls end before `send` goes out of scope.
            std::function<void(wxWindow*)> send = [&send](wxWindow* w) {
                wxSysColourChangedEvent event;
                event.SetEventObject(w);
                w->GetEventHandler()->ProcessEvent(event);
                for (wxWindow* child : w->GetChildren())
                    send(child);
            };
            send(f);
        }
    });
    WTTestHooks::AddCommand("select", [live](const wxString& rest) {
        if (WTDisplayFrame* f = live()) {
            long y = 0;
            rest.ToLong(&y);
            f->GetList()->SelectAt(wxPoint(20, int(y)));
        }
    });
    WTTestHooks::AddCommand("entrymenu", [live](const wxString& rest) {
        if (WTDisplayFrame* f = live()) {
            // The list's event handler deals with the item before the command returns, without a
            // menu being opened.
            wxCommandEvent e(wxEVT_MENU, int(Num(wxStringTokenize(rest, " "), 0)));
            e.SetEventObject(f->GetList());
            f->GetList()->GetEventHandler()->ProcessEvent(e);
        }
    });
}

} // namespace ovk

wxIMPLEMENT_APP(ovk::WTDisplayApp);
