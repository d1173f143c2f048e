/*
 * Holds raw bytes in one heap block that is replaced by a larger one whenever bytes are added,
 * with no spare capacity. Copying and assigning both go through the pointer form of Append, so the
 * length check and the reallocation sit in one place. An empty buffer is a null pointer with
 * length 0.
 */
#include "instrument/io/DataString.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

DataString::DataString(const void* bytes, int length)
{
    Append(bytes, length);
}

DataString::DataString(int size)
{
    if (size > 0) {
        m_bytes = new unsigned char[size]();
        m_length = size;
    }
}

DataString::DataString(const DataString& other)
{
    Append(other.m_bytes, other.m_length);
}

DataString& DataString::operator=(const DataString& other)
{
    Assign(other);
    return *this;
}

DataString::~DataString()
{
    // Not through the virtual slot: a subclass is already gone here.
    delete[] m_bytes;
}

void DataString::Append(const void* bytes, int length)
{
    if (length <= 0 || !bytes)
        return;
    // Subtracting first keeps the check itself from overflowing.
    if (length > INT32_MAX - m_length)
        throw std::length_error("DataString: buffer would exceed 2 GiB");
    auto* grown = new unsigned char[m_length + length];
    if (m_length)
        std::memcpy(grown, m_bytes, m_length);
    std::memcpy(grown + m_length, bytes, length);
    // Freed only after both copies, so a failed allocation leaves the old content intact.
    delete[] m_bytes;
    m_bytes = grown;
    m_length += length;
}

void DataString::Append(const DataString& other)
{
    if (&other == this) {
        // Appending to itself: copy first, the block is replaced during the append.
        const DataString copy(other);
        Append(copy.m_bytes, copy.m_length);
        return;
    }
    Append(other.m_bytes, other.m_length);
}

void DataString::Assign(const DataString& other)
{
    // Must come before Clear, which would free the bytes about to be copied.
    if (&other == this)
        return;
    Clear();
    Append(other.m_bytes, other.m_length);
}

void DataString::Clear()
{
    if (m_bytes) {
        delete[] m_bytes;
        m_bytes = nullptr;
        m_length = 0;
    }
}
