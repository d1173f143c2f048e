#pragma once

#include "controller/core/WTContinuation.h"

#include <cstdint>
#include <vector>

namespace ovk {

class WTPluginConnection;
class WTPluginHost;
class WTPluginHostOwner;
class WTPluginHostSession;

// Stopping, starting and closing the plug-ins through the acknowledgement handshake: every
// change of what the plug-ins receive stops them all (15), waits for each answer (17), then
// continues by the controller's mode and flags (WTContinuationTable) and restarts them (16)
// when a restart is pending. Closing works the same with 19 and 20. GUI thread only.
class WTRunControl
{
public:
    explicit WTRunControl(WTPluginHost& host);

    void StopPlugins();
    // False when the measuring could not be started (the communication error is under way).
    bool StartPlugins();
    // Flag 0x8, then StopPlugins.
    void RestartPlugins();
    // The continuation after the last stop acknowledgement.
    void OnAllPluginsAcked();
    void CloseAllPlugins();
    void OnPluginStopAck(WTPluginConnection& plugin);
    void OnPluginCloseAck(WTPluginConnection& plugin);

    // After a plug-in went without its handshake: ends the phases that only it kept open.
    // `named`: the one that went had named itself (a viewed recording ends with the last
    // such plug-in, not with a stray connection before the table has come; once the table's
    // program has ended, with the last connection of any kind).
    void CheckPhases(bool named = true);

    int SetUpSharedMemory();
    bool SetUpPlugin(WTPluginConnection& plugin, int pair);
    std::vector<WTPluginConnection*> SendStopToPlugins();
    void SendStartToPlugins();
    void SendToAllPlugins(int32_t type);

    bool AllStopAcked();
    bool AllCloseAcked() const;
    bool AllConfigAcked() const;

    void GrantExclusive(WTPluginConnection& plugin);
    // The owner gives exclusive access back (or is gone): paused, no restart, all stopped.
    void StopExclusive();
    // Start all (menu): false when there was nothing to do.
    bool OnStartAll();
    // The trigger program's stop-writing event.
    void OnTriggerStop();

    // What the last continuation did (for the log and the tests).
    WTContinuationCase GetLastCase() const { return m_lastCase; }

private:
    // The host's window owner (a headless one without a window).
    WTPluginHostOwner& GetOwner();
    // Each returns false when the continuation ends there, without its closing steps.
    bool FinishRecording();
    bool StartRecording();
    bool StartViewing();
    bool LeaveViewing();
    bool LeaveExclusive();
    bool StartExclusive();
    bool OpenValueDialog();
    void AllClosed();
    // With no plug-in connected, interactive mode ends in idle: true when it went idle.
    bool IdleWithoutPlugins();
    // Asks the instrument for its measuring mode and stores it: true when it changed; a failed
    // query counts as unchanged, and `read` says whether the mode came.
    bool QueryInstrumentMode(bool& read);
    // The error that a run was not started because the instrument did not tell its mode.
    void TellRunNotStarted();
    // After a mode change: asks whether to remove the requests the catalogue no longer offers.
    void OfferToRemoveUnavailable();
    // Start all: a mode changed on the instrument reaches the catalogue and the plug-ins.
    // False when the instrument's mode could not be read.
    bool TakeModeChangedOnInstrument();
    // The plug-ins back on the shared memory in interactive mode, or idle without plug-ins.
    void BackToLiveValues();
    // Another part of the controller has the instrument: the user is told who (true), and
    // nothing may start.
    bool RefusedWhileLent();

    WTPluginHost& m_host;
    WTPluginHostSession& m_session;
    WTContinuationCase m_lastCase = WTContinuationCase::None;
};

} // namespace ovk
