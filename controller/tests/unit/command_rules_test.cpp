// The enable rules of the menus and the tool bar as one table over modes, flags, connection
// and restriction, and the commands that stay disabled because their action is not built.
#include "controller/core/WTCommandRules.h"
#include "controller/core/WTCtrlMode.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using ovk::WTCommandRules;
using ovk::WTCommandState;
using M = ovk::WTCtrlMode;
using R = ovk::WTCommandRules;

namespace {

// The ids that Allowed asks about. The gaps at 1009, 1010, 1027 and 1042 are unknown ids, which
// IdsOutsideTheTable checks; 1035 to 1040 are in neither list. A new command has to be added here,
// or the table test cannot notice that it is allowed in the wrong state.
const std::vector<int> kAllIds = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1011, 1012, 1013, 1014, 1015,
                                  1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1028, 1029,
                                  1030, 1031, 1032, 1033, 1034, 1041, 1043};

// Puts each id of kAllIds to RuleAllows and collects those that pass. The result is compared as a
// whole set, so a command allowed by mistake fails a test just as a missing one does.
std::set<int> Allowed(const WTCommandState& state)
{
    std::set<int> out;
    for (int id : kAllIds)
        if (WTCommandRules::RuleAllows(id, state))
            out.insert(id);
    return out;
}

// recordHeld defaults to false, so a state that holds a recording has to say so even when its mode
// is kRecording or kViewRecord; the mode does not imply it.
WTCommandState State(bool connected, bool restricted, int mode, int32_t flags, bool recordHeld = false)
{
    WTCommandState s;
    s.connected = connected;
    s.restricted = restricted;
    s.mode = mode;
    s.flags = flags;
    s.recordHeld = recordHeld;
    return s;
}

// A command in a state and the text it shows there (its reason or its tool's tip).
struct TextCase
{
    const char* what;
    // A plain int, so that an id without a command, such as 1009, can stand in the same table as
    // the named ones.
    int id;
    WTCommandState state;
    // The whole text expected, not a part of it; an empty one means that there is nothing to say.
    const char* text;
};

} // namespace

TEST(CommandRules, RulesOverModesFlagsConnectionAndRestriction)
{
    struct Case
    {
        const char* what;
        WTCommandState state;
        // The complete set: an id of kAllIds that is not listed must be refused.
        std::set<int> allowed;
    };
    // Neighbouring rows differ in little, which shows what each input decides. Connecting an
    // instrument while idle adds 1016, 1020, 1022 to 1026, 1028 and 1029 but takes 1019 away, so
    // the sets are not nested. Step recording adds only 1014 to the recording row, and a held
    // recording adds only 1017 to the viewing row. The ids 1011, 1018, 1034 and 1041 are allowed
    // in every row.
    const std::vector<Case> cases = {
        {"idle without an instrument", State(false, false, M::kConfig, M::kPaused),
         {1001, 1002, 1003, 1004, 1005, 1011, 1013, 1018, 1019, 1021, 1034, 1041, 1043}},
        {"idle with an instrument", State(true, false, M::kConfig, M::kPaused),
         {1001, 1002, 1003, 1004, 1005, 1011, 1013, 1016, 1018, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1028,
          1029, 1034, 1041, 1043}},
        {"restricted", State(false, true, M::kNone, M::kPaused),
         {1001, 1002, 1003, 1004, 1005, 1008, 1011, 1013, 1018, 1034, 1041}},
        {"measuring", State(true, false, M::kInteractive, 0),
         {1001, 1005, 1007, 1008, 1011, 1012, 1013, 1014, 1015, 1018, 1020, 1030, 1031, 1032, 1033, 1034, 1041}},
        {"paused, a recording start pending", State(true, false, M::kInteractive, M::kPaused | M::kRecordStartPending),
         {1001, 1002, 1003, 1004, 1005, 1006, 1008, 1011, 1014, 1018, 1020, 1030, 1031, 1032, 1033, 1034, 1041}},
        // The file being written is not exported; the one viewed is.
        {"recording", State(true, false, M::kRecording, 0, true),
         {1007, 1008, 1011, 1018, 1030, 1031, 1032, 1033, 1034, 1041}},
        {"step recording", State(true, false, M::kRecording, M::kStepRecording, true),
         {1007, 1008, 1011, 1014, 1018, 1030, 1031, 1032, 1033, 1034, 1041}},
        {"viewing a recording", State(false, false, M::kViewRecord, 0, true),
         {1005, 1007, 1008, 1011, 1013, 1017, 1018, 1019, 1034, 1041}},
        {"viewing, no recording held", State(false, false, M::kViewRecord, 0, false),
         {1005, 1007, 1008, 1011, 1013, 1018, 1019, 1034, 1041}},
        {"exclusive", State(true, false, M::kExclusive, 0),
         {1001, 1005, 1011, 1018, 1020, 1034, 1041}},
    };
    // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(Allowed(c.state), c.allowed) << c.what;
}

// Asks IsEnabled and RuleAllows the same question for each id and wants the same answer, be it yes
// or no. An id put into kAllIds before its action exists fails here at IsBuilt.
TEST(CommandRules, EveryCommandHasItsActionSoTheRuleAloneDecides)
{
    // The two states are alike in connection, restriction and held recording; they differ only in
    // the mode and the paused flag.
    const WTCommandState idle = State(true, false, M::kConfig, M::kPaused, true);
    const WTCommandState measuring = State(true, false, M::kInteractive, 0, true);
    for (int id : kAllIds) {
        EXPECT_TRUE(R::IsBuilt(id)) << id;
        for (const WTCommandState& state : {idle, measuring})
            EXPECT_EQ(R::IsEnabled(id, state), R::RuleAllows(id, state)) << id;
    }
}

TEST(CommandRules, IdsOutsideTheTable)
{
    // This state allows 21 of the known ids, so a refusal below comes from the id and not from the
    // state.
    const WTCommandState idle = State(true, false, M::kConfig, M::kPaused);
    // The neighbours just below and just above the range, and the gaps inside it.
    for (int id : {1000, 1009, 1010, 1027, 1042, 1044}) {
        EXPECT_FALSE(R::IsKnown(id)) << id;
        EXPECT_FALSE(R::IsEnabled(id, idle)) << id;
    }
    // The plug-in entries end at the eighth.
    EXPECT_TRUE(R::IsKnown(R::kLastPlugin));
    EXPECT_FALSE(R::IsKnown(R::kLastPlugin + 1));
}

// A refused command says why: the one change of state that would allow it.
TEST(CommandRules, ARefusedCommandSaysWhy)
{
    // The rows fix which reason wins when several could apply. Start while idle without an
    // instrument lacks both an instrument and a plug-in, and the instrument is named first. The
    // search does not need one, so the open plug-ins are named instead. The mode changes the
    // wording too: Stop with the paused flag set gives "Already paused" in interactive mode,
    // "Already ended" in recording mode and "Start a plug-in first" in config mode. A pending
    // recording start already counts as recording. The empty text has four causes: the command is
    // allowed, no single change would help, a pause alone would do, or the id is unknown.
    const std::vector<TextCase> cases = {
        {"Configure with plug-ins", R::kConfigure, State(true, false, M::kInteractive, M::kPaused), "Close all plug-ins first"},
        {"report with plug-ins", R::kProblemReport, State(true, false, M::kInteractive, 0), "Close all plug-ins first"},
        {"script editor in exclusive mode", R::kScriptEditor, State(true, false, M::kExclusive, 0), "Close all plug-ins first"},
        {"settings while recording", R::kSaveConfig, State(true, false, M::kRecording, 0, true), "Not while recording"},
        {"disconnect while recording", R::kDisconnect, State(true, false, M::kRecording, 0, true), "Not while recording"},
        {"record while a start is pending", R::kStartRecording, State(true, false, M::kInteractive, M::kRecordStartPending),
         "Not while recording"},
        {"Configure without an instrument", R::kConfigure, State(false, false, M::kConfig, M::kPaused), "No instrument connected"},
        {"device information without one, plug-ins open", R::kDeviceInfo, State(false, false, M::kInteractive, M::kPaused),
         "No instrument connected"},
        {"Start all without an instrument", R::kStartAll, State(false, false, M::kInteractive, M::kPaused),
         "No instrument connected"},
        {"the search needs no instrument", R::kSearch, State(false, false, M::kInteractive, M::kPaused),
         "Close all plug-ins first"},
        {"Stop when paused", R::kPauseAll, State(true, false, M::kInteractive, M::kPaused), "Already paused"},
        {"Stop with the recording's summary open", R::kPauseAll, State(true, false, M::kRecording, M::kPaused, true),
         "Already ended"},
        {"Start while running", R::kStartAll, State(true, false, M::kInteractive, 0), "Already running"},
        {"Start while recording", R::kStartAll, State(true, false, M::kRecording, 0, true), "Already recording"},
        // Connected, no plug-in open: the first state a user meets.
        {"Start with no plug-in open", R::kStartAll, State(true, false, M::kConfig, M::kPaused), "Start a plug-in first"},
        {"Stop with no plug-in open", R::kPauseAll, State(true, false, M::kConfig, M::kPaused), "Start a plug-in first"},
        {"Record with no plug-in open", R::kStartRecording, State(true, false, M::kConfig, M::kPaused),
         "Start a plug-in first"},
        {"Close all with no plug-in open", R::kCloseAll, State(true, false, M::kConfig, M::kPaused), "No plug-in open"},
        {"interval with no plug-in open", R::kIntervalStart, State(true, false, M::kConfig, M::kPaused),
         "Start a plug-in first"},
        {"Start idle without an instrument", R::kStartAll, State(false, false, M::kConfig, M::kPaused),
         "No instrument connected"},
        {"Record idle without an instrument", R::kStartRecording, State(false, false, M::kConfig, M::kPaused),
         "No instrument connected"},
        {"allowed: no reason", R::kConfigure, State(true, false, M::kConfig, M::kPaused), ""},
        {"no single change allows it", R::kExportRecording, State(true, false, M::kConfig, M::kPaused), ""},
        {"a pause alone would allow it", R::kSaveProject, State(true, false, M::kInteractive, 0), ""},
        {"unknown id", 1009, State(true, false, M::kConfig, M::kPaused), ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(R::WhyRefused(c.id, c.state), c.text) << c.what;
}

// Each tool's tip says what a click does in the state it is in.
TEST(CommandRules, AToolSaysWhatAClickDoesNow)
{
    // One tool can have several tips. Stop has three, chosen by the mode: pause, end the
    // recording, or stop viewing it. Step Record has two: the first click starts single steps, and
    // once a step recording runs the next click takes one more. A command without a tool gives an
    // empty text.
    const std::vector<TextCase> cases = {
        {"Stop while measuring", R::kPauseAll, State(true, false, M::kInteractive, 0), "Pause measurement"},
        {"Stop while recording", R::kPauseAll, State(true, false, M::kRecording, 0, true), "End the recording"},
        {"Stop while viewing a recording", R::kPauseAll, State(false, false, M::kViewRecord, 0, true),
         "Stop viewing the recording"},
        {"Start when paused", R::kStartAll, State(true, false, M::kInteractive, M::kPaused), "Resume measurement"},
        {"Step Record before a recording", R::kStepRecording, State(true, false, M::kInteractive, 0),
         "Record single steps"},
        {"Step Record in a step recording", R::kStepRecording,
         State(true, false, M::kRecording, M::kStepRecording, true), "Record one more step"},
        {"Record", R::kStartRecording, State(true, false, M::kInteractive, 0), "Start the recording"},
        {"Quit", R::kQuit, State(false, false, M::kConfig, M::kPaused), "Exits the application"},
        {"a menu command has no tool", R::kConfigure, State(true, false, M::kConfig, M::kPaused), ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(R::WhatItDoes(c.id, c.state), c.text) << c.what;
}
