#pragma once

#include <wx/string.h>

#include <cstdint>

namespace ovk {

// What the enable rule of a command looks at.
struct WTCommandState
{
    bool connected = false;  // a driver exists and its link is open
    bool restricted = false; // another controller holds the shared memory
    int mode = 0;            // the controller mode
    int32_t flags = 0;       // the controller flags
    bool recordHeld = false; // a recording file is held

    bool operator==(const WTCommandState&) const = default;
};

// The one table of the controller's commands (menus, tool bar, status bar button): for each
// command id whether its action is built into this program, and the rule over mode, flags,
// connection and restriction that enables it. A command whose action is not built yet stays
// disabled whatever the rule says, so that nothing pretends to work.
class WTCommandRules
{
public:
    enum Id
    {
        kNewProject = 1001,
        kSaveProject = 1002,
        kSaveProjectAs = 1003,
        kOpenProject = 1004,
        kQuit = 1005,
        kStartAll = 1006,
        kPauseAll = 1007,
        kCloseAll = 1008,
        kPreferences = 1011,
        kStartRecording = 1012,
        kOpenRecording = 1013,
        kStepRecording = 1014,
        kEventRecording = 1015,
        kSampling = 1016,
        kExportRecording = 1017,
        kShowLog = 1018,
        kReconnect = 1019,
        kDisconnect = 1020,
        kSearch = 1021,
        kConfigure = 1022,
        kLoadConfig = 1023,
        kSaveConfig = 1024,
        kProblemReport = 1025,
        kDeviceInfo = 1026,
        kScriptEditor = 1028,
        kResetDevice = 1029,
        kIntervalMenu = 1030,
        kIntervalStart = 1031,
        kIntervalStop = 1032,
        kIntervalReset = 1033,
        kFirstPlugin = 1034,
        kLastPlugin = 1041,
        kDevicePanel = 1043
    };

    // The rule alone (as if every action were built); false for ids outside the table.
    static bool RuleAllows(int id, const WTCommandState& state);
    // Whether the command's action is built into this program.
    static bool IsBuilt(int id);
    // What the menus and the tool bar show: built and allowed.
    static bool IsEnabled(int id, const WTCommandState& state) { return IsBuilt(id) && RuleAllows(id, state); }
    // Whether the id has a row in the table.
    static bool IsKnown(int id);
    // Why the rule refuses the command in this state, for its help text (translated): "No
    // instrument connected", "Not while recording", "Close all plug-ins first", "Start a
    // plug-in first" (the measuring commands while idle), "No plug-in open" (Close all then), or for Start and Stop that the run
    // already is as a click would make it; empty when it is allowed or none of these would
    // allow it.
    static wxString WhyRefused(int id, const WTCommandState& state);
    // What a click on the command's tool does in this state, for its tip (translated); empty
    // for an id without a tool.
    static wxString WhatItDoes(int id, const WTCommandState& state);
};

} // namespace ovk
