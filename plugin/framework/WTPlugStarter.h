#pragma once

#include <wx/string.h>

namespace ovk {

// The controller that started this plug-in program, as that controller's program start named
// it in the environment (core/WTStartedBy.h). A plug-in started by hand, or by a controller
// that does not name itself, knows no starter and keeps to its parent as it was at the first
// connect.
class WTPlugStarter
{
public:
    // Reads the variable and takes it out of the environment (programs this one starts are no
    // plug-ins of that controller). With a starter, SIGTERM is then heard: the controller's end
    // sends it (its start asked for that), and the program says why and ends at once, wherever
    // it is; anyone else's SIGTERM ends it as before.
    static void Load();
    // Whether the program may talk to the controller on its port: the starter still runs (or,
    // unknown, the parent is the one of the first call).
    static bool Lives();
    // What the program says as it ends because its starter has gone; set again once the
    // catalogue is loaded (the signal handler writes it as it stands).
    static wxString GoneText();
    static void TranslateGoneText();
    // Says GoneText on standard error.
    static void TellGone();
    // The program is ending anyway (the close handshake is over): the starter's end, which
    // may come meanwhile, ends it without a word.
    static void SetEnding();
};

} // namespace ovk
