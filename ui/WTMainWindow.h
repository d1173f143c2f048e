#pragma once

#include <wx/string.h>

class wxFrame;

namespace ovk {

class WTLogWnd;
class WTBubbleArea;

// What the application object and the log need of the controller's main frame. The main frame
// (WTCtrl; until it exists, WTStartFrame) implements it; the log finds it as the application's
// top window.
class WTMainWindow
{
public:
    virtual ~WTMainWindow() = default;

    virtual wxFrame* GetFrame() = 0;
    // The hidden "Recent log messages" window; null while the frame has none.
    virtual WTLogWnd* GetLogWindow() = 0;
    // The client area the log's bubbles stand on; null while the frame has none.
    virtual WTBubbleArea* GetBubbleArea() = 0;

    // Called by the start-up for an input file named on the command line (absolute path).
    virtual void OpenRecording(const wxString& path) = 0;
    virtual void OpenProject(const wxString& path) = 0;
};

} // namespace ovk
