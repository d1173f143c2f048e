#pragma once

#include "core/WTRequest.h"
#include "core/wxSHMBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovk {

class WTMessage;

// Reading the controller's messages. Every payload is checked against its own length before
// anything is taken from it: a message that does not hold what its type promises is refused
// as a whole (the decoder returns false and leaves its outputs empty), so a broken or hostile
// peer can change nothing by it. `error` says why, for the plug-in's log.
namespace WTPlugPayload {

// The most values a request list may hold in all. A shared-memory cycle holds at most 16382
// and a recording row 7498; a list range from a peer that asks for more would only size a
// value list out of all proportion.
inline constexpr int64_t kMaxValues = 65536;

// Message 3: the whole {offset, count} pairs (a trailing piece shorter than a pair is not
// read). A negative offset or count, or a range that cannot lie inside a block of
// `blockSize` bytes, refuses the message.
bool ReadLayout(const WTMessage& m, int32_t blockSize, std::vector<wxSHMRange>& ranges,
                std::string& error);

// Messages 9, 14 (from the controller: none), 21: one int32 at the start.
bool ReadInt(const WTMessage& m, int32_t& value, std::string& error);

// Message 13: the plug-in number (the restricted flag after it is not used).
bool ReadHello(const WTMessage& m, int32_t& number, std::string& error);

// Messages 1, 7, 22: a text that ends (with its NUL) inside the payload.
bool ReadText(const WTMessage& m, std::string& text, std::string& error);

// Records are read whole up to the end (a trailing piece shorter than a record is not read);
// a record whose list range is no range, or records asking for more than kMaxValues values,
// refuse the message.
// Message 11: int32 flag, int32 n, then the records; n must lie between 0 and the number
// of records. `added` gets the first n, `list` the rest.
bool ReadValuesAdded(const WTMessage& m, int32_t& flag, std::vector<WTRequest>& added,
                     std::vector<WTRequest>& list, std::string& error);

// Message 12: int32 n, then 2n records of old/new pairs, then the whole list; 2n must not
// exceed the records.
bool ReadValuesChanged(const WTMessage& m, std::vector<WTRequest>& pairs,
                       std::vector<WTRequest>& list, std::string& error);

} // namespace WTPlugPayload

} // namespace ovk
