#pragma once

#include "plugin/framework/gui/WTPlugApp.h"

#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>

namespace ovk {

// The start every plug-in program shares: after WTPlugApp::Init, the value limit, then the
// window, made the top window, disabled until the controller's greeting enables it, sized and
// shown; with the test hooks on, the commands every plug-in window answers.
class WTPluginStart
{
public:
    // Makes `frame` the application's window as above, sized by FirstSize and centred on its
    // screen. Test-hook commands: "check <id> 0|1" sends the menu or tool command `id` with
    // that check state to the window; "size <w> <h> [<x> <y>]" resizes (and moves) it;
    // "request <value> <channel> [<first> <last>]" asks the controller for a value; "source
    // <token>" reports the value source's record count and name and the value-list size as
    // "<hooks>/source"; "hold <ms>" keeps the window's thread reading the source that long.
    static void Show(WTPlugApp& app, wxFrame* frame, const wxSize& size);

    // The size a window opens with before any stored geometry: the wanted size, at least
    // kFirstMin*, or without a wish the window's own; at most the screen's free area.
    static constexpr int kFirstMinWidth = 480;
    static constexpr int kFirstMinHeight = 320;
    static wxSize FirstSize(const wxWindow* frame, const wxSize& wanted);

    // The window while it is still open, else null: a hook command may come after it closed.
    template <class Frame> static Frame* Open(Frame* frame)
    {
        return frame && wxTopLevelWindows.Find(frame) ? frame : nullptr;
    }

    // Word i of a hook command as a number, `fallback` when missing or not a number.
    static long Number(const wxArrayString& words, size_t i, long fallback = 0);
};

// Init (the program ends when it fails), the value limit, the frame made and shown; the new
// frame, or null when Init failed.
template <class Frame>
Frame* WTStartPlugin(WTPlugApp& app, const wxString& name, int maxValues, const wxSize& size = wxDefaultSize)
{
    if (!app.Init(name))
        return nullptr;
    app.SetMaxValues(maxValues);
    auto* frame = new Frame;
    WTPluginStart::Show(app, frame, size);
    return frame;
}

} // namespace ovk
