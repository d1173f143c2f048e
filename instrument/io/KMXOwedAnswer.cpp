/*
 * Follows an overdue answer byte by byte, so that it can be read away before the next one. Text,
 * Block and Bytes set the state Feed starts in; Feed moves it on with each byte and returns true
 * once nothing is owed. m_left serves twice: it gathers a block's length, then counts down the
 * data.
 */
#include "instrument/io/KMXOwedAnswer.h"

namespace ovk {

KMXOwedAnswer KMXOwedAnswer::Text(const std::string& question, int limitMs, bool inQuotes)
{
    KMXOwedAnswer owed;
    owed.m_limitMs = limitMs;
    owed.m_state = kText;
    owed.m_inQuotes = inQuotes;
    owed.m_question = question;
    return owed;
}

KMXOwedAnswer KMXOwedAnswer::Block(const std::string& question, int limitMs)
{
    KMXOwedAnswer owed;
    owed.m_limitMs = limitMs;
    owed.m_state = kBlockStart;
    owed.m_question = question;
    return owed;
}

KMXOwedAnswer KMXOwedAnswer::Bytes(const std::string& question, int limitMs, size_t count)
{
    KMXOwedAnswer owed;
    owed.m_limitMs = limitMs;
    // Zero bytes owe nothing. Starting in kBytes with m_left 0, the decrement in Feed would wrap
    // round and the answer would not end.
    owed.m_state = count == 0 ? kNone : kBytes;
    owed.m_left = count;
    owed.m_question = question;
    return owed;
}

void KMXOwedAnswer::BecomeText(char first)
{
    // The byte that shows it is text belongs to the text: a quote there opens a quoted part.
    m_state = kText;
    m_inQuotes = first == '"';
}

bool KMXOwedAnswer::Feed(char c)
{
    switch (m_state) {
    case kNone:
        return true;
    case kText:
        // A doubled quote inside a quoted part flips the flag twice and so changes nothing.
        if (c == '"')
            m_inQuotes = !m_inQuotes;
        else if (c == '\n' && !m_inQuotes)
            m_state = kNone;
        break;
    case kBlockStart:
        if (c == '\n')
            m_state = kNone;
        else if (c == '#')
            m_state = kBlockDigit;
        else
            BecomeText(c); // not a block after all (an error text): its line end ends it
        break;
    case kBlockDigit:
        if (c >= '1' && c <= '9') {
            m_digits = static_cast<size_t>(c - '0');
            m_left = 0;
            m_state = kBlockLength;
        } else if (c == '\n') {
            m_state = kNone;
        } else {
            BecomeText(c);
        }
        break;
    case kBlockLength:
        if (c < '0' || c > '9') {
            if (c == '\n')
                m_state = kNone;
            else
                BecomeText(c);
            break;
        }
        // Nine digits at most: the length cannot overflow.
        m_left = m_left * 10 + static_cast<size_t>(c - '0');
        // "#15HELLO" and a line end: '1' sets m_digits to 1, '5' makes m_left 5, five data bytes
        // return to kBlockStart, and the line end closes the answer. "#10" has no data and skips
        // kBlockData.
        if (--m_digits == 0)
            m_state = m_left == 0 ? kBlockStart : kBlockData;
        break;
    case kBlockData:
        if (--m_left == 0)
            m_state = kBlockStart;
        break;
    case kBytes:
        if (--m_left == 0)
            m_state = kNone;
        break;
    }
    return m_state == kNone;
}

} // namespace ovk
