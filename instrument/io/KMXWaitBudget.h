#pragma once

#include <chrono>
#include <string>

namespace ovk {

class KMXWaitObserver;

// What one action may wait on the instrument in all. A user's action on the GUI thread often
// asks several questions in a row (a connect asks four); each may wait its answer's limit,
// and a line out of step waits again to come back in step. Opened on the thread around the
// action, a budget caps the time the link's waits inside it spend with nothing coming from
// the instrument at one in-step limit (KMXLinkLimits::InStepMs) in all; once it is spent,
// every further wait of that action gives up at once: its answer stays owed, as it would at
// the wait's own limit, and the in-step machinery takes it up later from a wait that blocks
// no more. Time in which the answer's bytes come is not charged: an instrument that answers,
// however long its answer, is not late.
//
// Budgets are per thread; a thread that never opens one (the acquisition thread, the search,
// the configuration workers) waits its limits as before. A budget opened while another is open
// on the thread is the same action (a handler calling another) unless it is `fresh`: an event
// handled in a loop of its own (a modal dialog, a yield), in which the window has answered.
// A fresh budget is the nested action's own, and once it closes the enclosing action starts
// afresh as well, since its window was not standing still meanwhile.
class KMXWaitBudget
{
public:
    explicit KMXWaitBudget(bool fresh = false) { Enter(fresh); }
    ~KMXWaitBudget() { Leave(); }
    KMXWaitBudget(const KMXWaitBudget&) = delete;
    KMXWaitBudget& operator=(const KMXWaitBudget&) = delete;

    // The same for a dispatcher that cannot keep an object on its stack; paired calls.
    static void Enter(bool fresh);
    static void Leave();
    // Whether a budget is open on this thread.
    static bool IsOpen();
    // What is left of this thread's budget in milliseconds; -1 when none is open.
    static int LeftMs();

    // The one observer (the main window's), null for none. Told only of the waits of a
    // thread inside a budget.
    static void SetObserver(KMXWaitObserver* observer);

    // A wait still shorter than this is not told: most answers come within it, and a window
    // that flickers its text at every question says nothing.
    static constexpr int kTellAfterMs = 100;

    // One wait of the link for the instrument: its stretches with nothing coming are charged
    // to the thread's budget, each blocking step is cut to what the budget has left, and once
    // the wait lasts the observer is told what it waits for.
    class Wait
    {
    public:
        enum Kind
        {
            kAnswer, // the answer to `question`
            kInStep  // the late answer to `question`, and the line back in step
        };
        Wait(Kind kind, const std::string& question);
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
        // The next blocking step of at most `ms` (> 0): what it may take; 0 once the action's
        // budget is spent, and the wait then gives up as at its own limit.
        int Step(int ms);
        // Bytes came since the last step: that stretch was no wait on a late answer.
        void Came() { m_came = true; }

    private:
        void Charge();

        bool m_inBudget; // first: the rest is only kept inside a budget
        std::chrono::steady_clock::time_point m_start;
        std::chrono::steady_clock::time_point m_mark;
        Kind m_kind;
        std::string m_question;
        bool m_came = false;
        bool m_told = false;
    };
};

} // namespace ovk
