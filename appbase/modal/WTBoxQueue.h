#pragma once

#include <cstddef>
#include <functional>

namespace ovk {

// Boxes that only inform, asked for while a peer's message is handled, wait until that
// handling is over and are then shown from the event loop, one at a time, in the order they
// were asked for. A box runs a loop of its own until the user answers it; run inside the
// handler of a message it would hold up every message behind it (a plug-in would answer its
// controller's stop only when the user pressed OK, and the whole run would stand meanwhile).
// Shown from the event loop, the box's loop goes on reading and answering the peer.
class WTBoxQueue
{
public:
    // Opened around the handling of one message; nested scopes count as one.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // A message is being handled: an informing box asked for now is queued (WTMessageBox).
    static bool IsDeferring();
    // Queues a step (a box); it runs from the event loop once no message is handled and the
    // steps before it are done.
    static void Add(std::function<void()> step);
    // Runs `step` at once when no box waits or is open, else after the last one queued (a
    // program that ends after a fault first shows the box that says so).
    static void AfterBoxes(std::function<void()> step);
    // Forgets the steps not yet run (the program ends and no one is left to read them).
    static void Drop();
    // Steps queued and not yet run, the one running included.
    static size_t Pending();

private:
    static void Schedule();
    static void RunQueued();
};

} // namespace ovk
