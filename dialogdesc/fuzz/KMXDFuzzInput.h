#pragma once

#include <cstddef>
#include <cstdint>

// Parses one arbitrary input as a description and walks whatever tree it gave, checking the
// invariants a page relies on (aborts on a broken one). Shared by the libFuzzer target and
// the deterministic mutation test.
void KMXDFuzzInput(const std::uint8_t* data, std::size_t size);
