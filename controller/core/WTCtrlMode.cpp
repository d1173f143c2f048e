/*
 * Holds the controller's mode and flags and decides whether a plug-in's request may proceed.
 * SetMode and SetFlags change the state; Check only reads it, together with what the owner says
 * about the instrument at that moment, and CheckPermission stores the answer in the plug-in.
 * Without an owner no mode text is shown and the instrument counts as not connected.
 */
#include "controller/core/WTCtrlMode.h"

#include "controller/core/WTPluginConnection.h"

#include <wx/intl.h>

namespace ovk {

WTCtrlMode::WTCtrlMode(WTCtrlModeOwner* owner) : m_owner(owner), m_clock([] { return time(nullptr); })
{
}

const char* WTCtrlMode::GetModeText(int32_t mode)
{
    // wxTRANSLATE only marks the text for the catalogue; SetMode translates it when showing it.
    switch (mode) {
    case kNone:
        return wxTRANSLATE("none mode");
    case kInteractive:
        return wxTRANSLATE("interactive mode");
    case kExclusive:
        return wxTRANSLATE("exclusive mode");
    case kRecording:
        return wxTRANSLATE("recording mode");
    case kViewRecord:
        return wxTRANSLATE("view record mode");
    case kConfig:
        return wxTRANSLATE("config mode");
    default: // the sampling transfer has no text of its own
        return wxTRANSLATE("unknown mode");
    }
}

void WTCtrlMode::SetMode(int32_t mode)
{
    // None is never kept as the previous mode: going through modes 1, 0, 5 leaves 1 as the
    // previous one.
    if (m_mode != kNone)
        m_previousMode = m_mode;
    m_mode = mode;
    if (m_owner)
        m_owner->ShowModeText(wxGetTranslation(GetModeText(mode)));
}

void WTCtrlMode::SetFlags(int32_t bits)
{
    m_flags |= bits;
    // Only these three bits are timed. Setting 0x21 stamps 0x1 alone, and setting a bit that is
    // already set stamps and counts it again.
    constexpr int32_t timed = kStopAckAwaited | kClosing | kConfigAckAwaited;
    if ((bits & timed) == 0)
        return;
    const time_t now = m_clock();
    for (int32_t bit : {kStopAckAwaited, kConfigAckAwaited, kClosing}) {
        if (bits & bit) {
            FlagTime& entry = m_flagTimes[bit];
            entry.setAt = now;
            ++entry.count;
        }
    }
}

void WTCtrlMode::ClearFlags(int32_t bits)
{
    // The flag times stay, so the last time and the count can still be read after clearing.
    m_flags &= ~bits;
}

WTCtrlMode::FlagTime WTCtrlMode::GetFlagTime(int32_t bit) const
{
    const auto it = m_flagTimes.find(bit);
    return it == m_flagTimes.end() ? FlagTime{} : it->second;
}

int32_t WTCtrlMode::Check(int kind, const WTPluginConnection* plugin) const
{
    const bool connected = m_owner && m_owner->IsInstrumentConnected();
    const bool holdsExclusive =
        plugin != nullptr && m_owner && m_owner->GetExclusivePlugin() == plugin;
    // A lent instrument is the reason before a closed link: lending it closes the link.
    const bool lent = m_owner && m_owner->IsInstrumentLent();
    const int32_t ifConnected = lent ? kRefusedInstrumentLent : connected ? kGranted : kRefusedNotConnected;
    switch (kind) {
    case kRemoveValues:
    case kAddValues:
        switch (m_mode) {
        case kNone:
            return kRefusedNoMode;
        case kExclusive:
            return kRefusedExclusive;
        // Values come from the recording here, so no open link is needed.
        case kViewRecord:
            return kGranted;
        default:
            return ifConnected;
        }
    case kInstrumentCommand:
        if (m_mode == kExclusive && holdsExclusive)
            return ifConnected;
        return kRefusedNotExclusive;
    case kExclusiveRequest:
        // Tested before the mode, so while closing even the plug-in that already holds exclusive
        // access is refused.
        if (m_flags & kClosing)
            return kRefusedClosing;
        switch (m_mode) {
        case kNone:
            return kRefusedNoMode;
        case kExclusive:
            return holdsExclusive ? kGranted : kRefusedExclusive;
        case kRecording:
        case kViewRecord:
            return kRefusedRecording;
        default: // interactive, sampling transfer, config
            // Granted to another plug-in that waits for the others' stop acknowledgements: a
            // second grant now would take the instrument from it before it had it.
            if ((m_flags & kExclusivePending) && m_owner && m_owner->GetExclusivePlugin() && !holdsExclusive)
                return kRefusedExclusive;
            return ifConnected;
        }
    default:
        // Any other kind hands back the stored code, so CheckPermission writes the same value
        // again.
        return plugin ? plugin->resultCode : kGranted;
    }
}

int32_t WTCtrlMode::CheckPermission(int kind, WTPluginConnection* plugin)
{
    const int32_t result = Check(kind, plugin);
    if (plugin)
        plugin->resultCode = result;
    return result;
}

} // namespace ovk
