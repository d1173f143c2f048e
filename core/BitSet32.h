#pragma once

#include <cstdint>

namespace ovk {

// A set of up to 32 members kept as one plain mask, with a cursor so that callers can walk
// the members without knowing the mask layout. The mask is what files and messages carry.
class BitSet32
{
public:
    explicit BitSet32(uint32_t mask = 0) : m_mask(mask) {}

    // Bits are taken modulo 32, so every integer names some bit.
    bool Test(int bit) const { return (m_mask >> Bit(bit)) & 1u; }
    void Set(int bit, bool on);

    // How many of the 32 bits are set (set = true) or clear (set = false).
    int Count(bool set = true) const;

    // From the cursor upward, the first bit whose state equals set; the cursor moves behind
    // it. -1 when none is left, and the cursor then stays where it was.
    int Next(bool set = true);
    int First(bool set = true);

    uint32_t GetMask() const { return m_mask; }
    void SetMask(uint32_t mask) { m_mask = mask; }

    bool operator==(const BitSet32& other) const { return m_mask == other.m_mask; }

private:
    static unsigned Bit(int bit) { return static_cast<unsigned>(bit) & 31u; }

    uint32_t m_mask;
    int m_cursor = 0;
};

} // namespace ovk
