#pragma once

#include <wx/string.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>

namespace ovk {

class WTPluginConnection;

// What the controller mode needs of the session that holds it.
class WTCtrlModeOwner
{
public:
    virtual ~WTCtrlModeOwner() = default;
    // Shows the mode's status text (the status bar's mode field, when a window shows one).
    virtual void ShowModeText(const wxString& text) = 0;
    // An instrument driver exists and its link is open.
    virtual bool IsInstrumentConnected() const = 0;
    // The plug-in that holds exclusive instrument access, or null.
    virtual const WTPluginConnection* GetExclusivePlugin() const = 0;
    // A window or a run other than the controller's has the instrument (WTInstrumentLoan).
    virtual bool IsInstrumentLent() const { return false; }
};

// The controller's mode (where the plug-ins' values come from), its flags (what it waits for
// and what it does once the plug-ins have answered) and the check every plug-in request passes.
// GUI thread only.
class WTCtrlMode
{
public:
    enum Mode : int32_t
    {
        kNone = 0,
        kInteractive = 1,
        kExclusive = 2,
        kRecording = 3,
        kSampling = 4,
        kViewRecord = 5,
        kConfig = 6
    };

    enum Flag : int32_t
    {
        kStopAckAwaited = 0x1,
        kClosing = 0x2,
        kConfigAckAwaited = 0x4,
        kRestartPending = 0x8,
        kStopped = 0x10,
        kPaused = 0x20,
        kRecordStartPending = 0x40,
        kExclusivePending = 0x80,
        kViewRecordPending = 0x100,
        kStepRecording = 0x200,
        kEventRecording = 0x400,
        kValueDialogPending = 0x1000
    };

    enum Permission : int
    {
        kRemoveValues = 0,
        kAddValues = 1,
        kInstrumentCommand = 2,
        kExclusiveRequest = 3
    };

    enum Result : int32_t
    {
        kGranted = 0,
        kRefusedClosing = 2,
        kRefusedNoMode = 3,
        kRefusedRecording = 4,
        kRefusedExclusive = 5,
        kRefusedNotExclusive = 6,
        kRefusedNotConnected = 12,
        kRefusedInstrumentLent = 13 // another part of the controller has the instrument
    };

    struct FlagTime
    {
        time_t setAt = 0;
        int count = 0;
    };

    explicit WTCtrlMode(WTCtrlModeOwner* owner);

    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    int32_t GetPreviousMode() const { return m_previousMode; }

    void SetFlags(int32_t bits);
    void ClearFlags(int32_t bits);
    int32_t GetFlags() const { return m_flags; }
    bool HasFlags(int32_t bits) const { return (m_flags & bits) == bits; }
    bool HasAnyFlag(int32_t bits) const { return (m_flags & bits) != 0; }
    // For the construction, which sets the flags to an exact value.
    void SetFlagsExactly(int32_t bits) { m_flags = bits; }
    // When the bits 0x1, 0x2, 0x4 were last set and how often; empty entry when never.
    FlagTime GetFlagTime(int32_t bit) const;
    const std::map<int32_t, FlagTime>& GetFlagTimes() const { return m_flagTimes; }

    void SetRestricted(bool restricted) { m_restricted = restricted ? 1 : 0; }
    int32_t GetRestricted() const { return m_restricted; }
    bool IsRestricted() const { return m_restricted != 0; }

    // The check of a plug-in request; the result is also stored in the plug-in's result code
    // (when a plug-in is given). Kinds other than the four return the stored code unchanged.
    int32_t CheckPermission(int kind, WTPluginConnection* plugin);

    // The status text of a mode (untranslated; "unknown mode" for a mode without its own).
    static const char* GetModeText(int32_t mode);

    // Tests replace the calendar clock the flag times are read from.
    void SetClock(std::function<time_t()> clock) { m_clock = std::move(clock); }

private:
    int32_t Check(int kind, const WTPluginConnection* plugin) const;

    int32_t m_flags = 0;
    std::map<int32_t, FlagTime> m_flagTimes;
    int32_t m_restricted = 0;
    int32_t m_mode = kNone;
    int32_t m_previousMode = kNone;
    WTCtrlModeOwner* m_owner;
    std::function<time_t()> m_clock;
};

} // namespace ovk
