#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ovk {

// Starts a program as a new process from an argument vector (no shell: a path with blanks or
// quotes stays one argument) without waiting for it; a small thread reaps it when it ends.
// False when the process could not be created.
bool WTStartProgram(const std::vector<std::string>& argv);

// The starter the host uses; tests put a recorder here.
using WTProgramStarter = std::function<bool(const std::vector<std::string>& argv)>;

} // namespace ovk
