#include "instrument/io/KMXBlockParser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace ovk {

namespace {

// count little-endian items from in.
void StoreItems(const unsigned char* in, size_t count, uint32_t* out)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, in, count * 4);
    } else {
        for (size_t i = 0; i < count; ++i, in += 4)
            out[i] = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                     static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
    }
}

} // namespace

KMXBlockParser::KMXBlockParser()
{
    m_items.reserve(kGrowStep);
}

void KMXBlockParser::Reset()
{
    m_items.clear();
    m_scratchPos = 0;
    m_state = EXPECT_HASH;
    m_number = 0;
    m_dataCount = 0;
    m_inputPosition = 0;
    m_completeBlocks = 0;
    m_errorText.clear();
    m_skipped = Skipped();
    m_skipRowOpen = false;
}

KMXBlockParser::Skipped KMXBlockParser::TakeSkipped()
{
    Skipped taken = std::move(m_skipped);
    m_skipped = Skipped();
    return taken;
}

// Off the hot path: only bytes that are no block come here.
void KMXBlockParser::NoteSkipped(const unsigned char* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\n') {
            EndSkippedRow();
            continue;
        }
        if (!m_skipRowOpen) {
            if (c == ' ' || c == '\r' || c == '\t')
                continue;
            m_skipRowOpen = true;
        }
        ++m_skipped.bytes;
        // The line end's carriage return is no part of what is shown.
        if (m_skipped.rows == 0 && m_skipped.excerpt.size() < kExcerptBytes && c != '\r')
            m_skipped.excerpt.push_back(static_cast<char>(c));
    }
}

bool KMXBlockParser::Grow(size_t count)
{
    try {
        if (count < m_items.size())
            m_items.resize(count);
        else
            m_items.reserve(count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

float KMXBlockParser::AsFloat(uint32_t item)
{
    float f;
    std::memcpy(&f, &item, sizeof f);
    return f;
}

void KMXBlockParser::AppendItem()
{
    if (m_items.size() == m_items.capacity() && !Grow(m_items.capacity() + kGrowStep)) {
        m_state = ERROR;
        return;
    }
    uint32_t v = static_cast<uint32_t>(m_scratch[0]) | static_cast<uint32_t>(m_scratch[1]) << 8 |
                 static_cast<uint32_t>(m_scratch[2]) << 16 | static_cast<uint32_t>(m_scratch[3]) << 24;
    m_items.push_back(v);
    m_scratchPos = 0;
}

void KMXBlockParser::Fail(unsigned char c)
{
    m_errorText = std::string("error read beginning with: '") + static_cast<char>(c) + "'";
    m_state = ERROR;
}

void KMXBlockParser::Feed(unsigned char c)
{
    switch (m_state) {
    case EXPECT_HASH:
        if (c == '#') {
            EndSkippedRow();
            m_state = EXPECT_DIGITS;
        } else {
            NoteSkipped(&c, 1);
        }
        return;
    case EXPECT_DIGITS:
        if (c < '1' || c > '9') {
            Fail(c);
            return;
        }
        m_number = c - '0';
        m_scratchPos = 0;
        m_state = LENGTH;
        return;
    case LENGTH:
        if (m_scratchPos < static_cast<size_t>(m_number)) {
            if (c < '0' || c > '9') {
                Fail(c);
                return;
            }
            m_scratch[m_scratchPos++] = c;
            return;
        }
        {
            long length = 0;
            for (size_t i = 0; i < m_scratchPos; ++i)
                length = length * 10 + (m_scratch[i] - '0');
            m_number = length;
        }
        m_scratchPos = 0;
        m_dataCount = 0;
        m_state = DATA;
        // A block of length 0 has no data: this byte is already what follows the block.
        if (m_number == 0) {
            Feed(c);
            return;
        }
        m_scratch[m_scratchPos++] = c;
        m_dataCount = 1;
        if (m_scratchPos == 4)
            AppendItem();
        return;
    case DATA:
        if (m_dataCount < m_number) {
            ++m_dataCount;
            m_scratch[m_scratchPos++] = c;
            if (m_scratchPos == 4)
                AppendItem();
            return;
        }
        m_scratchPos = 0; // bytes short of a whole item are dropped
        if (c == '\n') {
            ++m_completeBlocks;
            m_state = EXPECT_HASH;
        } else if (c == '#') {
            m_state = EXPECT_DIGITS;
        } else {
            Fail(c);
        }
        return;
    default:
        return;
    }
}

// The data of a block in bulk: the same result as feeding its bytes one by one, without a
// state step per byte.
void KMXBlockParser::TakeData(const unsigned char* bytes, size_t length)
{
    size_t take = std::min(length - m_inputPosition, static_cast<size_t>(m_number - m_dataCount));
    const unsigned char* in = bytes + m_inputPosition;
    size_t used = 0;
    while (m_scratchPos != 0 && used < take) {
        m_scratch[m_scratchPos++] = in[used++];
        if (m_scratchPos == 4) {
            AppendItem();
            if (m_state == ERROR)
                break;
        }
    }
    size_t whole = (take - used) / 4;
    if (m_state != ERROR && whole) {
        size_t need = m_items.size() + whole;
        if (need > m_items.capacity()) {
            size_t room = m_items.capacity();
            while (room < need)
                room += kGrowStep;
            if (!Grow(room)) {
                m_state = ERROR;
                whole = 0;
            }
        }
        const size_t at = m_items.size();
        m_items.resize(at + whole);
        StoreItems(in + used, whole, m_items.data() + at);
        used += 4 * whole;
    }
    while (m_state != ERROR && used < take)
        m_scratch[m_scratchPos++] = in[used++];
    m_dataCount += static_cast<long>(used);
    m_inputPosition += used;
    if (m_state == ERROR)
        m_inputPosition = length;
}

// Whole blocks of this input in one pass each: from a block's start (or the terminator of the
// previous one) the digit count, the length and the items are taken straight from the input
// when the block lies in it completely. Anything else (a block cut by the end of the input,
// a malformed byte) is left where it is, for the byte steps to take with the same result.
size_t KMXBlockParser::TakeWholeBlocks(const unsigned char* bytes, size_t length, size_t pos,
                                       int blockLimit, bool& limitReached)
{
    limitReached = false;
    for (;;) {
        if (m_state == DATA) {
            // The data of the block is complete: its terminator.
            if (pos >= length)
                return pos;
            const unsigned char c = bytes[pos];
            if (c == '\n') {
                ++pos;
                m_scratchPos = 0;
                ++m_completeBlocks;
                m_state = EXPECT_HASH;
                if (blockLimit > 0 && m_completeBlocks >= blockLimit) {
                    limitReached = true;
                    return pos;
                }
            } else if (c == '#') {
                ++pos;
                m_scratchPos = 0;
                m_state = EXPECT_DIGITS;
            } else {
                return pos;
            }
        }
        if (m_state == EXPECT_HASH) {
            // The next block nearly always begins right here; bytes before it are skipped.
            if (pos < length && bytes[pos] == '#') {
                ++pos;
            } else {
                const void* hash = pos < length ? std::memchr(bytes + pos, '#', length - pos) : nullptr;
                const size_t at = hash ? size_t(static_cast<const unsigned char*>(hash) - bytes) : length;
                NoteSkipped(bytes + pos, at - pos);
                if (!hash)
                    return length;
                pos = at + 1;
            }
            EndSkippedRow();
            m_state = EXPECT_DIGITS;
        }
        // EXPECT_DIGITS: the digit count, the length digits and the data, all in this input.
        if (pos >= length)
            return pos;
        const unsigned digits = unsigned(bytes[pos]) - '0';
        if (digits < 1 || digits > 9 || length - pos <= size_t(digits) + 1)
            return pos;
        long blockLength = 0;
        for (unsigned i = 1; i <= digits; ++i) {
            const unsigned d = unsigned(bytes[pos + i]) - '0';
            if (d > 9)
                return pos;
            blockLength = blockLength * 10 + long(d);
        }
        const size_t data = pos + 1 + digits;
        if (length - data < size_t(blockLength))
            return pos;
        const size_t whole = size_t(blockLength) / 4;
        if (whole) {
            const size_t at = m_items.size();
            if (at + whole > m_items.capacity()) {
                size_t room = m_items.capacity();
                while (room < at + whole)
                    room += kGrowStep;
                if (!Grow(room)) {
                    m_state = ERROR;
                    return length;
                }
            }
            const unsigned char* in = bytes + data;
            if (whole <= 4) {
                // Short blocks (the time columns, single values) are the common case.
                for (size_t i = 0; i < whole; ++i, in += 4)
                    m_items.push_back(static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                                      static_cast<uint32_t>(in[2]) << 16 |
                                      static_cast<uint32_t>(in[3]) << 24);
            } else {
                m_items.resize(at + whole);
                StoreItems(in, whole, m_items.data() + at);
            }
        }
        m_number = blockLength;
        m_dataCount = blockLength;
        m_scratchPos = 0; // the bytes short of a whole item are dropped at the terminator
        m_state = DATA;
        pos = data + size_t(blockLength);
    }
}

size_t KMXBlockParser::Parse(const unsigned char* bytes, size_t length, int blockLimit)
{
    m_items.clear(); // handed on after the previous call; the storage is reused
    m_completeBlocks = 0;
    for (m_inputPosition = 0; m_inputPosition < length;) {
        if (m_state == ERROR) {
            m_inputPosition = length; // every further byte is ignored
            break;
        }
        if (m_state == EXPECT_HASH || m_state == EXPECT_DIGITS ||
            (m_state == DATA && m_dataCount >= m_number)) {
            bool limitReached = false;
            const size_t at = m_inputPosition;
            m_inputPosition = TakeWholeBlocks(bytes, length, at, blockLimit, limitReached);
            if (limitReached)
                break;
            if (m_inputPosition != at)
                continue;
        } else if (m_state == DATA) {
            TakeData(bytes, length);
            continue;
        }
        Feed(bytes[m_inputPosition++]);
        if (blockLimit > 0 && m_completeBlocks >= blockLimit)
            break;
    }
    return 0;
}

} // namespace ovk
