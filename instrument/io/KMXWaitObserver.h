#pragma once

#include <wx/string.h>

namespace ovk {

// Told when a thread that holds a wait budget (KMXWaitBudget: the GUI thread inside one of
// its actions) begins to wait on the instrument, and when that wait is over, so that a window
// can say what it waits for while it answers nothing else. Called on that thread, the first
// before the blocking wait, the second after it; the link includes no window header.
class KMXWaitObserver
{
public:
    virtual ~KMXWaitObserver() = default;
    // `what` is the translated sentence ("Waiting for the instrument's answer to ...").
    virtual void WaitBegins(const wxString& what) = 0;
    virtual void WaitEnds() = 0;
};

} // namespace ovk
