/*
 * Turns the payload of a controller message into typed values, or refuses it with a reason in
 * error. The two decoders of request lists share ReadRecords, which checks and collects the
 * records behind a fixed head; the decoder then splits them by the count that head carries.
 * Layouts and request lists are built in a local vector and handed over only after the last check,
 * so a refusal leaves those output vectors empty.
 */
#include "plugin/framework/WTPlugPayload.h"

#include "core/WTMessage.h"

namespace ovk::WTPlugPayload {

namespace {

// Returns false every time, so that a failed check can store its reason and leave the decoder in
// one statement.
bool Refuse(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

// Whole records from `offset` to the end; a piece shorter than a record refuses the message,
// and so does a record whose list range is not a range.
bool ReadRecords(const WTMessage& m, size_t offset, std::vector<WTRequest>& out,
                 std::string& error)
{
    // The offset is compared first because length - offset is unsigned and would wrap. With an
    // offset of 8 and two and a half records behind it, end lands right after the second record.
    const size_t length = static_cast<size_t>(m.GetLength());
    if (offset > length)
        return Refuse(error, "the message is shorter than its fixed part");
    // Whole records only; a trailing piece shorter than a record is not read.
    const size_t end = offset + (length - offset) / WTRequestRecordSize * WTRequestRecordSize;
    int64_t values = 0;
    for (size_t at = offset; at < end; at += WTRequestRecordSize) {
        WTRequest r;
        if (!m.ReadRecord(at, r))
            return Refuse(error, "a record ends outside the payload");
        if (!r.HasValidRange())
            return Refuse(error, "a record holds no valid list range");
        // Added and tested record by record, so the 64-bit sum cannot overflow before it is
        // refused; a total of exactly kMaxValues still passes.
        values += r.GetValueCount();
        if (values > kMaxValues)
            return Refuse(error, "the records ask for more values than a plug-in takes");
        out.push_back(std::move(r));
    }
    return true;
}

} // namespace

bool ReadLayout(const WTMessage& m, int32_t blockSize, std::vector<wxSHMRange>& ranges,
                std::string& error)
{
    ranges.clear();
    // Whole pairs only; a trailing piece shorter than a pair is not read.
    const size_t length = static_cast<size_t>(m.GetLength()) / 8 * 8;
    // A range must fit behind the first cycle block's stamp: 8 bytes of words, 8 of stamp.
    const int64_t doubles = blockSize > 16 ? (int64_t(blockSize) - 16) / 8 : 0;
    std::vector<wxSHMRange> read;
    int64_t total = 0;
    for (size_t at = 0; at < length; at += 8) {
        wxSHMRange r;
        if (!m.ReadInt32(at, r.offset) || !m.ReadInt32(at + 4, r.count))
            return Refuse(error, "the layout ends inside a pair");
        if (r.offset < 0 || r.count < 0)
            return Refuse(error, "the layout holds a negative offset or count");
        // Added in 64 bits, since two large int32 values would overflow. A block of 4096 bytes
        // gives 510 doubles: offset 500 with count 10 just fits, with count 11 it is refused.
        if (int64_t(r.offset) + int64_t(r.count) > doubles)
            return Refuse(error, "a layout range lies outside the shared memory");
        // Ranges may overlap and each still fit, so the sum needs a bound of its own: the cycle
        // reader sizes its buffer by the sum of these counts.
        total += r.count;
        if (total > doubles)
            return Refuse(error, "the layout holds more values than the shared memory");
        read.push_back(r);
    }
    ranges = std::move(read);
    return true;
}

bool ReadInt(const WTMessage& m, int32_t& value, std::string& error)
{
    if (!m.ReadInt32(0, value))
        return Refuse(error, "the payload is shorter than its number");
    return true;
}

bool ReadHello(const WTMessage& m, int32_t& number, std::string& error)
{
    if (!m.ReadInt32(0, number))
        return Refuse(error, "the greeting holds no plug-in number");
    return true;
}

bool ReadText(const WTMessage& m, std::string& text, std::string& error)
{
    size_t offset = 0;
    text.clear();
    if (!m.ReadText(offset, text))
        return Refuse(error, "the text does not end inside the payload");
    return true;
}

bool ReadValuesAdded(const WTMessage& m, int32_t& flag, std::vector<WTRequest>& added,
                     std::vector<WTRequest>& list, std::string& error)
{
    added.clear();
    list.clear();
    int32_t n = 0;
    if (!m.ReadInt32(0, flag) || !m.ReadInt32(4, n))
        return Refuse(error, "the message is shorter than its flag and count");
    std::vector<WTRequest> records;
    if (!ReadRecords(m, 8, records, error))
        return false;
    // With five records and n = 2, added gets the first two and list the other three; n = 5 leaves
    // list empty.
    if (n < 0 || size_t(n) > records.size())
        return Refuse(error, "the count of added values exceeds the records");
    added.assign(records.begin(), records.begin() + n);
    list.assign(records.begin() + n, records.end());
    return true;
}

bool ReadValuesChanged(const WTMessage& m, std::vector<WTRequest>& pairs,
                       std::vector<WTRequest>& list, std::string& error)
{
    pairs.clear();
    list.clear();
    int32_t n = 0;
    if (!m.ReadInt32(0, n))
        return Refuse(error, "the message is shorter than its count");
    std::vector<WTRequest> records;
    if (!ReadRecords(m, 4, records, error))
        return false;
    // Doubled in 64 bits, so a huge n cannot wrap to a small number and pass. With seven records,
    // n = 3 takes six and leaves one for list, while n = 4 would need eight and is refused.
    if (n < 0 || 2 * uint64_t(n) > records.size())
        return Refuse(error, "the count of changed pairs exceeds the records");
    pairs.assign(records.begin(), records.begin() + 2 * n);
    list.assign(records.begin() + 2 * n, records.end());
    return true;
}

} // namespace ovk::WTPlugPayload
