#include "controller/core/WTCommandRules.h"

#include "controller/core/WTCtrlMode.h"

#include <wx/intl.h>

namespace ovk {

namespace {

using M = WTCtrlMode;

bool Has(const WTCommandState& s, int32_t bit)
{
    return (s.flags & bit) != 0;
}

bool NotRecordingOrViewing(const WTCommandState& s)
{
    return s.mode != M::kRecording && s.mode != M::kViewRecord;
}

bool NeitherIdleNorExclusive(const WTCommandState& s)
{
    return s.mode != M::kConfig && s.mode != M::kExclusive;
}

bool Instrument(const WTCommandState& s)
{
    return s.connected && !s.restricted;
}

struct Row
{
    int first;
    int last;
    bool built; // the action is part of this program
    bool (*rule)(const WTCommandState&);
};

// clang-format off
const Row kRows[] = {
    {1001, 1001, true, [](const WTCommandState& s) { return NotRecordingOrViewing(s); }},
    {1002, 1004, true, [](const WTCommandState& s) {
         return s.mode == M::kConfig || (NotRecordingOrViewing(s) && Has(s, M::kPaused)); }},
    {1005, 1005, true,  [](const WTCommandState& s) { return s.mode != M::kRecording; }},
    {1006, 1006, true,  [](const WTCommandState& s) {
         return Instrument(s) && NeitherIdleNorExclusive(s) && Has(s, M::kPaused); }},
    {1007, 1007, true,  [](const WTCommandState& s) {
         return (Instrument(s) || s.mode == M::kViewRecord) && NeitherIdleNorExclusive(s) && !Has(s, M::kPaused); }},
    {1008, 1008, true,  [](const WTCommandState& s) { return NeitherIdleNorExclusive(s); }},
    {1011, 1011, true,  [](const WTCommandState&) { return true; }},
    {1012, 1012, true, [](const WTCommandState& s) {
         return Instrument(s) && s.mode == M::kInteractive && !Has(s, M::kRecordStartPending); }},
    {1013, 1013, true, [](const WTCommandState& s) {
         return s.mode != M::kExclusive && s.mode != M::kRecording && !Has(s, M::kRecordStartPending); }},
    {1014, 1014, true, [](const WTCommandState& s) {
         return Instrument(s) && (s.mode == M::kInteractive || (s.mode == M::kRecording && Has(s, M::kStepRecording))); }},
    {1015, 1015, true, [](const WTCommandState& s) {
         return Instrument(s) && s.mode == M::kInteractive && !Has(s, M::kRecordStartPending); }},
    {1016, 1016, true, [](const WTCommandState& s) { return Instrument(s) && s.mode == M::kConfig; }},
    // A held recording is exported while it is viewed or after; the file being written is
    // not (its rows are still coming).
    {1017, 1017, true,  [](const WTCommandState& s) { return s.recordHeld && s.mode != M::kRecording; }},
    {1018, 1018, true,  [](const WTCommandState&) { return true; }},
    {1019, 1019, true,  [](const WTCommandState& s) { return !s.connected && !s.restricted; }},
    {1020, 1020, true,  [](const WTCommandState& s) { return s.connected && s.mode != M::kRecording; }},
    {1021, 1021, true,  [](const WTCommandState& s) { return s.mode == M::kConfig && !s.restricted; }},
    {1022, 1022, true,  [](const WTCommandState& s) { return Instrument(s) && s.mode == M::kConfig; }},
    // Settings files, the problem report, the device information and the script editor.
    {1023, 1026, true,  [](const WTCommandState& s) { return Instrument(s) && s.mode == M::kConfig; }},
    {1028, 1028, true,  [](const WTCommandState& s) { return Instrument(s) && s.mode == M::kConfig; }},
    {1029, 1029, true,  [](const WTCommandState& s) { return Instrument(s) && s.mode == M::kConfig; }},
    {1030, 1033, true,  [](const WTCommandState& s) {
         return Instrument(s) && (s.mode == M::kInteractive || s.mode == M::kRecording); }},
    {1034, 1041, true,  [](const WTCommandState&) { return true; }},
    {1043, 1043, true,  [](const WTCommandState& s) { return s.mode == M::kConfig; }},
};
// clang-format on

const Row* Find(int id)
{
    for (const Row& row : kRows)
        if (row.first <= id && id <= row.last)
            return &row;
    return nullptr;
}

} // namespace

bool WTCommandRules::RuleAllows(int id, const WTCommandState& state)
{
    const Row* row = Find(id);
    return row != nullptr && row->rule(state);
}

bool WTCommandRules::IsBuilt(int id)
{
    const Row* row = Find(id);
    return row != nullptr && row->built;
}

bool WTCommandRules::IsKnown(int id)
{
    return Find(id) != nullptr;
}

wxString WTCommandRules::WhyRefused(int id, const WTCommandState& state)
{
    if (!IsKnown(id) || RuleAllows(id, state))
        return wxString();
    // Each reason is the one change of state that would allow the command; the instrument
    // first, as closing the plug-ins would not help without one.
    WTCommandState withInstrument = state;
    withInstrument.connected = true;
    withInstrument.restricted = false;
    WTCommandState idle = state;
    idle.mode = M::kConfig;
    WTCommandState idleWithInstrument = withInstrument;
    idleWithInstrument.mode = M::kConfig;
    // The measuring commands (Start, Stop, the recordings, the interval) work for plug-ins:
    // while idle they wait for one, running or paused.
    const auto measuringAllows = [id](WTCommandState s) {
        s.mode = M::kInteractive;
        WTCommandState toggledPause = s;
        toggledPause.flags ^= M::kPaused;
        return RuleAllows(id, s) || RuleAllows(id, toggledPause);
    };
    const bool waitsForPlugin = state.mode == M::kConfig && measuringAllows(withInstrument);
    // An instrument is the reason only where idle without one would not do (the search needs
    // none).
    if (!Instrument(state) && (RuleAllows(id, withInstrument) ||
                               (RuleAllows(id, idleWithInstrument) && !RuleAllows(id, idle)) ||
                               (waitsForPlugin && !measuringAllows(state))))
        return _("No instrument connected");
    if (waitsForPlugin)
        return id == kCloseAll ? _("No plug-in open") : _("Start a plug-in first");
    // Start and Stop are refused where the run already is what a click would make it.
    WTCommandState toggled = state;
    toggled.flags ^= M::kPaused;
    if ((id == kStartAll || id == kPauseAll) && RuleAllows(id, toggled)) {
        if (id == kStartAll)
            return state.mode == M::kRecording ? _("Already recording") : _("Already running");
        return state.mode == M::kRecording ? _("Already ended") : _("Already paused");
    }
    if (state.mode == M::kRecording || Has(state, M::kRecordStartPending))
        return _("Not while recording");
    // What a pause alone allows (the project commands while measuring) is not a matter of
    // closing the plug-ins.
    WTCommandState paused = state;
    paused.flags |= M::kPaused;
    if (state.mode != M::kConfig && !RuleAllows(id, paused) && RuleAllows(id, idle))
        return _("Close all plug-ins first");
    return wxString();
}

wxString WTCommandRules::WhatItDoes(int id, const WTCommandState& state)
{
    switch (id) {
    case kQuit: return _("Exits the application");
    case kNewProject: return _("Creates a new project");
    case kOpenProject: return _("Opens an existing project");
    case kSaveProject: return _("Saves the current project");
    case kStartRecording: return _("Start the recording");
    case kStepRecording:
        // In a step recording the same tool takes the next step.
        return state.mode == M::kRecording && Has(state, M::kStepRecording) ? _("Record one more step")
                                                                              : _("Record single steps");
    case kEventRecording: return _("Start recording based on events");
    case kSampling: return _("Start recording sampling values");
    case kStartAll: return _("Resume measurement");
    case kPauseAll:
        // Stopping the plug-ins ends a recording (it is saved) and leaves a viewed one.
        if (state.mode == M::kRecording)
            return _("End the recording");
        if (state.mode == M::kViewRecord)
            return _("Stop viewing the recording");
        return _("Pause measurement");
    default: return wxString();
    }
}

} // namespace ovk
