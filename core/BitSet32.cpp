/*
 * Edits and counts the mask's bits, and walks them through one shared cursor: First rewinds it,
 * Next moves it on, and changing bits leaves it where it is.
 */
#include "core/BitSet32.h"

#include <bit>

namespace ovk {

void BitSet32::Set(int bit, bool on)
{
    const uint32_t b = 1u << Bit(bit);
    m_mask = on ? (m_mask | b) : (m_mask & ~b);
}

int BitSet32::Count(bool set) const
{
    const int ones = std::popcount(m_mask);
    return set ? ones : 32 - ones;
}

int BitSet32::Next(bool set)
{
    for (int bit = m_cursor; bit < 32; ++bit) {
        if (Test(bit) == set) {
            m_cursor = bit + 1;
            return bit;
        }
    }
    return -1;
}

int BitSet32::First(bool set)
{
    m_cursor = 0;
    return Next(set);
}

} // namespace ovk
