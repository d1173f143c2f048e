#pragma once

namespace ovk {

// The desktop's session bus, as the toolkit's settings store and accessibility bridge need it.
// On a machine without one (a bare server, a container, the tests' own X servers) the toolkit
// would try to reach it at every settings write and print a warning each time; a program that
// finds no bus runs with the settings kept in memory and without the accessibility bridge,
// neither of which can work there anyway.
class WTSessionBus
{
public:
    // Whether a session bus can be there: its address is given, or the user's runtime folder
    // holds its socket.
    static bool IsThere();
    // Without a bus: the in-memory settings store and no accessibility bridge, unless the
    // environment already chose. Call before the toolkit starts (in the application object's
    // constructor); the programs a program starts inherit the choice.
    static void QuietWithoutBus();
};

} // namespace ovk
