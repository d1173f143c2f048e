#include "appbase/modal/WTBoxQueue.h"

#include <wx/app.h>

#include <deque>

namespace ovk {

namespace {

struct QueueState
{
    int depth = 0;        // scopes open
    bool running = false; // a step runs (a box is open)
    bool posted = false;  // a run is asked of the event loop
    std::deque<std::function<void()>> steps;
};

QueueState& State()
{
    static QueueState state;
    return state;
}

} // namespace

WTBoxQueue::Scope::Scope()
{
    ++State().depth;
}

WTBoxQueue::Scope::~Scope()
{
    if (--State().depth == 0)
        Schedule();
}

bool WTBoxQueue::IsDeferring()
{
    return State().depth > 0;
}

void WTBoxQueue::Add(std::function<void()> step)
{
    State().steps.push_back(std::move(step));
    Schedule();
}

void WTBoxQueue::AfterBoxes(std::function<void()> step)
{
    QueueState& state = State();
    if (state.steps.empty() && !state.running) {
        step();
        return;
    }
    Add(std::move(step));
}

void WTBoxQueue::Drop()
{
    State().steps.clear();
}

size_t WTBoxQueue::Pending()
{
    const QueueState& state = State();
    return state.steps.size() + (state.running ? 1 : 0);
}

void WTBoxQueue::Schedule()
{
    QueueState& state = State();
    // A step that runs takes the ones queued meanwhile when it is done.
    if (state.depth > 0 || state.running || state.posted || state.steps.empty() || !wxTheApp)
        return;
    state.posted = true;
    wxTheApp->CallAfter([] { RunQueued(); });
}

void WTBoxQueue::RunQueued()
{
    QueueState& state = State();
    state.posted = false;
    // The event loop of a wait inside a handler (a loop that is not a box) comes here too:
    // the steps wait for the handler's end, which schedules them again.
    while (state.depth == 0 && !state.running && !state.steps.empty()) {
        std::function<void()> step = std::move(state.steps.front());
        state.steps.pop_front();
        state.running = true;
        step();
        state.running = false;
    }
    Schedule();
}

} // namespace ovk
