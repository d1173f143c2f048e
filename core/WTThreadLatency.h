#pragma once

namespace ovk {

// Asks the kernel to run the calling thread soon after it wakes: a thread that sleeps nearly
// all the time and has to take its work within a cycle (the live hand-over at a 1 ms cycle)
// otherwise waits behind a busy thread's whole time slice, several milliseconds on a loaded
// desktop. Only the thread's slice gets shorter; its policy and nice value stay, so no
// privilege is needed and it gets no more of the processor than before. A kernel whose fair
// scheduler knows no slice of its own for a thread ignores the request. True when the kernel
// took it.
bool WTAskPromptWakeUp();

} // namespace ovk
