#include "plugin/framework/gui/WTPluginStart.h"

#include "core/KMXModeSet.h"
#include "core/WTRequest.h"
#include "plugin/framework/WTPlugSrc.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/display.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace ovk {

long WTPluginStart::Number(const wxArrayString& words, size_t i, long fallback)
{
    long v = fallback;
    if (i < words.size() && !words[i].ToLong(&v))
        v = fallback;
    return v;
}

wxSize WTPluginStart::FirstSize(const wxWindow* frame, const wxSize& wanted)
{
    wxSize size = frame->GetSize();
    if (wanted != wxDefaultSize) {
        size = wanted;
        size.IncTo(wxSize(kFirstMinWidth, kFirstMinHeight));
    }
    const int display = wxDisplay::GetFromWindow(frame);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    size.DecTo(area.GetSize());
    return size;
}

void WTPluginStart::Show(WTPlugApp& app, wxFrame* frame, const wxSize& size)
{
    app.SetTopWindow(frame);
    frame->Enable(false);
    frame->SetSize(FirstSize(frame, size));
    // Without a stored geometry (the project's arrives later and moves it) the window manager
    // may place it anywhere, also partly off the screen.
    frame->CentreOnScreen();
    frame->Show(true);
    if (!WTTestHooks::IsActive())
        return;
    WTTestHooks::AddCommand("check", [frame](const wxString& rest) {
        wxFrame* f = Open(frame);
        if (!f)
            return;
        const wxArrayString w = wxStringTokenize(rest, " ");
        wxCommandEvent e(wxEVT_MENU, int(Number(w, 0)));
        e.SetInt(int(Number(w, 1)));
        e.SetEventObject(f);
        f->GetEventHandler()->ProcessEvent(e);
    });
    // What the controller's value dialog would add for the plug-in: the controller completes
    // the request from its catalogue by name, channel and range.
    WTTestHooks::AddCommand("request", [a = &app](const wxString& rest) {
        const wxArrayString w = wxStringTokenize(rest, " ");
        if (w.empty())
            return;
        WTRequest r;
        r.Set(w[0], w[0], KMXModeSet::FromMask(KMXModeSet::AllModes), 2, "", int(Number(w, 1, -1)),
              int(Number(w, 2, -1)), int(Number(w, 3, -1)));
        a->SendRequestList({r}, false);
    });
    // The synchronous status query, as a plug-in asks it before a step that needs the
    // controller's consent; what the value list holds afterwards shows what was dispatched.
    WTTestHooks::AddCommand("status", [a = &app](const wxString& rest) {
        const int code = a->QueryStatus();
        WTTestHooks::Report("status", "token\t" + rest.BeforeFirst(' ') + "\ncode\t" +
                                          wxString::Format("%d", code) + "\nvalues\t" +
                                          wxString::Format("%d", a->GetValueList().GetCount()) + "\n");
    });
    WTTestHooks::AddCommand("source", [a = &app](const wxString& rest) {
        const WTPlugSrc* src = a->GetSource();
        WTTestHooks::Report("source", "token\t" + rest.BeforeFirst(' ') + "\ncount\t" +
                                          wxString::Format("%d", src ? src->GetCount() : -1) + "\nname\t" +
                                          (src ? src->GetName() : wxString()) + "\nvalues\t" +
                                          wxString::Format("%d", a->GetValueList().GetCount()) + "\nrunning\t" +
                                          (a->IsRunning() ? "1" : "0") + "\n");
    });
    // "hold <ms>": the window's thread reads the whole value source over and over for that long,
    // as a plot fitting a long run does; the reader goes on taking every cycle meanwhile.
    WTTestHooks::AddCommand("hold", [a = &app](const wxString& rest) {
        long ms = 0;
        WTPlugSrc* src = a->GetSource();
        if (!src || !rest.BeforeFirst(' ').ToLong(&ms) || ms <= 0 || ms > 60000)
            return;
        std::vector<double> values;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            values.resize(size_t(std::max(src->GetCount(), 1)));
            src->GetValues(0, int(values.size()), 0, values.data());
        }
    });
    WTTestHooks::AddCommand("size", [frame](const wxString& rest) {
        wxFrame* f = Open(frame);
        const wxArrayString w = wxStringTokenize(rest, " ");
        const long width = Number(w, 0, -1), height = Number(w, 1, -1);
        if (f && width > 0 && height > 0)
            f->SetSize(int(Number(w, 2, -1)), int(Number(w, 3, -1)), int(width), int(height));
    });
}

} // namespace ovk
