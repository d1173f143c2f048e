#pragma once

#include <cstddef>
#include <string>

namespace ovk {

// An answer the link still owes: its question gave up before the answer (or the rest of it)
// came. The instrument answers its questions in order, so the late answer arrives before the
// answer to anything asked after it; it is read away first, or it would be taken for that
// later answer. Fed the bytes that arrive, it tells where the owed answer ends: a text answer
// at the line end outside double quotes, a block answer after its blocks at the line end.
class KMXOwedAnswer
{
public:
    KMXOwedAnswer() = default;
    // The rest of a text answer; `inQuotes` when the part already taken opened a quote.
    static KMXOwedAnswer Text(const std::string& question, int limitMs, bool inQuotes);
    // A whole block answer, or what follows the blocks already taken.
    static KMXOwedAnswer Block(const std::string& question, int limitMs);
    // The last `count` bytes of an answer whose length is known, and nothing after them.
    static KMXOwedAnswer Bytes(const std::string& question, int limitMs, size_t count);

    bool IsOwed() const { return m_state != kNone; }
    const std::string& GetQuestion() const { return m_question; }
    // The limit the question gave up at.
    int GetLimitMs() const { return m_limitMs; }
    // Takes the next byte of the line; true when it ended the owed answer.
    bool Feed(char c);

private:
    enum State
    {
        kNone,
        kText,       // up to the line end outside quotes
        kBlockStart, // a line end, or '#' and the next block
        kBlockDigit, // the count of length digits
        kBlockLength,
        kBlockData,
        kBytes // the rest of an answer of known length
    };

    void BecomeText(char first);

    State m_state = kNone;
    bool m_inQuotes = false;
    size_t m_digits = 0;
    size_t m_left = 0; // data bytes still to come
    int m_limitMs = 0;
    std::string m_question;
};

} // namespace ovk
