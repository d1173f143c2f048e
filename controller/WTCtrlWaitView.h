#pragma once

#include "instrument/io/KMXWaitObserver.h"

#include <wx/string.h>

class wxFrame;

namespace ovk {

// What the main window shows while the GUI thread waits on the instrument: a busy cursor and,
// in the status bar, what it waits for. The window answers nothing meanwhile, so the status bar
// is drawn at once, before the wait. Installed as the link's one observer for its lifetime.
class WTCtrlWaitView : public KMXWaitObserver
{
public:
    explicit WTCtrlWaitView(wxFrame& frame);
    ~WTCtrlWaitView() override;
    WTCtrlWaitView(const WTCtrlWaitView&) = delete;
    WTCtrlWaitView& operator=(const WTCtrlWaitView&) = delete;

    void WaitBegins(const wxString& what) override;
    void WaitEnds() override;

    // The status bar's field that carries the text (the wide one).
    static constexpr int kField = 1;

private:
    wxFrame& m_frame;
    bool m_pushed = false;
    wxString m_screenshot; // a test's picture of the next wait, taken inside it
};

} // namespace ovk
