#pragma once

// Recordings of the three kinds made by the project's own writer, for the export and the
// spectrum analysis tests.
#include "core/WTHarmRequest.h"
#include "core/WTWaveRequest.h"
#include "core/WTWaveformParams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wttest {

// The start every fixture records: 2026-12-15 10:00:00 UTC.
inline constexpr std::int64_t kStartSeconds = 1797328800;

// Dates and times of the fixtures' headers and time columns read the same everywhere.
void UseUtc();

// Columns DATE_MS, TIME_MS, U1 (V), I (:0) and I (:1) (A); row i at stamp start + 100 i ms
// with U = 230.456789 + i, I0 = 1.5 + i, I1 = -0.5 + i. Returns the path.
std::string MakeValuesRecording(const std::string& path, int rows, std::int64_t firstStampMs = 0);
std::string MakeWaveRecording(const std::string& path, const ovk::WTWaveformParams& params,
                              const std::vector<ovk::WTWaveRequest>& requests,
                              const std::vector<std::vector<float>>& columns);
std::string MakeSpectrumRecording(const std::string& path,
                                  const std::vector<ovk::WTHarmRequest>& requests,
                                  const std::vector<std::vector<float>>& columns);

} // namespace wttest
