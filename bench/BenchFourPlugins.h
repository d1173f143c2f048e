#pragma once

// The four viewing plug-ins the live-path benchmarks start, each with the values it asks
// for: ten values each for the plot, the display and the table, a harmonic list for the
// harmonics chart. One set, so that their figures stay comparable.

#include <string>
#include <vector>

namespace wtbench {

struct Plugin
{
    const char* program;
    std::vector<std::string> requests;
};

inline const std::vector<std::string> kTen = {"UTRMS 1", "UTRMS 2", "UTRMS 3", "UTRMS 4", "UTRMS 5",
                                              "ITRMS 1", "ITRMS 2", "ITRMS 3", "ITRMS 4", "ITRMS 5"};

inline const std::vector<Plugin> kPlugins = {
    {"plugin_curves", kTen},
    {"plugin_orders", {"UHAM 1 0 20"}},
    {"plugin_readout", kTen},
    {"plugin_grid", kTen},
};

} // namespace wtbench
