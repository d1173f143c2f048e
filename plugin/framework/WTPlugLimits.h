#pragma once

namespace ovk {

// The time limits and poll steps of a plug-in, in one place. Each has a setter that tests use
// to make it short; a plug-in program also takes an override from the environment (see
// LoadFromEnvironment), because an end-to-end test cannot reach into the process.
struct WTPlugLimits
{
    // How long the close handshake waits for the controller's acknowledgement in all. The
    // controller answers within a stop and a reply, so this only ends a plug-in whose
    // controller hangs.
    static constexpr int kCloseHandshakeMs = 15000;
    // How long a status query waits for its answer.
    static constexpr int kStatusWaitMs = 5000;
    // The pause between two receive attempts of the close handshake.
    static constexpr int kCloseRetryMs = 100;
    // The synchronous wait's pause while no byte is there.
    static constexpr int kWaitPollMs = 5;
    // A controller that closes the connection before its greeting is busy (it takes only so
    // many nameless connections at a time): the plug-in connects again after a pause, for at
    // most this long in all.
    static constexpr int kRefusedRetryMs = 30000;
    static constexpr int kRefusedPauseMs = 500;
    // How long a connect its controller refused waits to see whether that controller is ending
    // (it stops listening just before), before it says it cannot connect.
    static constexpr int kQuitSettleMs = 2000;

    // The live-recording poller: start, lower and upper bound and step of its pause.
    static constexpr int kPollStartMs = 30;
    static constexpr int kPollMinMs = 30;
    static constexpr int kPollMaxMs = 200;
    static constexpr int kPollStepMs = 25;

    // The frames' refresh timer.
    static constexpr int kRefreshMinMs = 30;
    static constexpr int kRefreshMaxMs = 200;
    static constexpr int kRefreshStepMs = 50;

    static int CloseHandshakeMs();
    static void SetCloseHandshakeMs(int ms); // 0 or less restores the default
    static int StatusWaitMs();
    static void SetStatusWaitMs(int ms);
    static int RefusedRetryMs();
    static void SetRefusedRetryMs(int ms);

    // WATTORA_PLUGIN_CLOSE_LIMIT_MS, WATTORA_PLUGIN_STATUS_WAIT_MS and
    // WATTORA_PLUGIN_RETRY_LIMIT_MS, when set to a number.
    static void LoadFromEnvironment();
};

// The one rule both adaptive pauses follow: no new record lets the pause grow by one step
// while it is below the maximum (so it settles one step above it); two or more bring it down
// by one step each, not below the minimum; exactly one keeps it.
inline int WTAdaptInterval(int interval, int added, int minimum, int maximum, int step)
{
    if (added == 0) {
        if (interval < maximum)
            interval += step;
    } else if (added >= 2 && interval > minimum) {
        const long long lowered = static_cast<long long>(interval) - static_cast<long long>(step) * added;
        interval = lowered < minimum ? minimum : static_cast<int>(lowered);
    }
    return interval;
}

} // namespace ovk
