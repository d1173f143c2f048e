#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ovk {

// Starts a program as a new process from an argument vector (no shell: a path with blanks or
// quotes stays one argument) without waiting for it; a small thread reaps it when it ends.
// False when the process could not be created or the program could not be run.
bool WTStartProgram(const std::vector<std::string>& argv);

// The same for a plug-in program, which belongs to this controller alone: it learns from its
// environment which controller started it (kWTStartedByVariable, core/WTStartedBy.h), so that
// it never connects to another one that took the port meanwhile, and it is sent SIGTERM as soon
// as the thread that started it ends. That thread is the main thread, whose end is the
// controller's; started from another thread, the plug-in is not tied to the thread's end and
// relies on the variable alone.
// `ended`, when given, is called on the thread that reaps the program once it has ended
// (however it ended: before it connected, crashed, killed, closed); it must only post.
using WTProgramEnded = std::function<void()>;
bool WTStartPluginProgram(const std::vector<std::string>& argv, WTProgramEnded ended = {});

// The starter the host uses; tests put a recorder here.
using WTProgramStarter = std::function<bool(const std::vector<std::string>& argv)>;
// A starter that also tells when the started program has ended (a test keeps `ended` and
// calls it as the program's end).
using WTWatchedStarter = std::function<bool(const std::vector<std::string>& argv, WTProgramEnded ended)>;

} // namespace ovk
