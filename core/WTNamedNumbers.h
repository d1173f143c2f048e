#pragma once

#include <functional>
#include <string>

namespace ovk {

// Reads "name=value,name=value" (the shorter limits a test hands a real program through its
// environment): `take` gets each name with its whole number, in order, and says whether it
// knows the name. False at the first item that is no name, no number of at most six digits,
// or unknown; an empty text holds no item.
bool ReadNamedNumbers(const std::string& text, const std::function<bool(const std::string& name, int value)>& take);

} // namespace ovk
