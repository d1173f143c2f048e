#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ovk {

// The plug-in command line: "-p <port>" (or "-p<port>") and "-c <slot>" (or "-c<slot>"),
// examined from the first argument on, argv[0] included, as the controller writes them
// ("%s -p %hu", "%s -c %d -p %hu").
class WTPlugArgs
{
public:
    static constexpr int kDefaultPort = 4141;

    explicit WTPlugArgs(std::vector<std::string> args) : m_args(std::move(args)) {}

    // The last "-p" wins; 4141 without one. A value that is not a port number (or a "-p" with
    // nothing after it) counts as absent for that argument.
    int GetPort() const;
    // Every "-c" value in order; an option without a number after it is left out.
    std::vector<int> GetSlots() const;

    // argv[0] when it is absolute; else "<cwd>/<argv[0]>" when that file exists; else argv[0].
    std::string GetExecutablePath() const;
    // The directory of GetExecutablePath when that is absolute, else an empty text.
    std::string GetExecutableDir() const;

private:
    std::vector<std::optional<std::string>> ValuesOf(const char* option) const;

    std::vector<std::string> m_args;
};

} // namespace ovk
