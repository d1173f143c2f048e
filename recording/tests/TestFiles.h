#pragma once

// Small file helpers shared by the recording tests: a fresh directory per test and whole-file
// reads for byte-exact comparisons.
#include <string>
#include <vector>

namespace wttest {

// A new empty directory below TMPDIR, unique per call.
std::string MakeTempDir();
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in a directory, sorted (hidden ones included, "." and ".." not).
std::vector<std::string> ListDir(const std::string& dir);

} // namespace wttest
