#pragma once

namespace ovk {

// Brackets the GUI thread's handling of events: every event handler the toolkit calls and
// every round of posted events (WTApp). A program installs what it needs kept per user action
// there (the controller's budget for waits on the instrument). `fresh` tells a handling that
// runs in a loop of its own (a modal dialog) or in a yield: the window has answered since
// the handling around it began.
class WTDispatchHooks
{
public:
    using Enter = void (*)(bool fresh);
    using Leave = void (*)();
    static void Set(Enter enter, Leave leave);

    // One handling; does nothing off the GUI thread or without hooks.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_entered = false;
        const void* m_outerLoop = nullptr;
    };
};

} // namespace ovk
