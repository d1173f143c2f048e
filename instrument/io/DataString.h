#pragma once

#include <cstddef>

// A growable buffer of raw bytes that owns its memory. The instrument's setup header arrives
// as a block in pieces of varying size and may hold any byte, so it is collected here before
// it is turned into text.
class DataString
{
public:
    DataString() = default;
    DataString(const void* bytes, int length);
    explicit DataString(int size);
    DataString(const DataString& other);
    DataString& operator=(const DataString& other);
    virtual ~DataString();

    virtual void Append(const void* bytes, int length);
    void Append(const DataString& other);
    void Assign(const DataString& other);
    virtual void Clear();

    // The caller keeps index within 0 .. GetLength() - 1.
    unsigned char* ByteAt(int index) { return m_bytes + index; }
    const unsigned char* ByteAt(int index) const { return m_bytes + index; }
    const unsigned char* GetData() const { return m_bytes; }
    int GetLength() const { return m_length; }

private:
    unsigned char* m_bytes = nullptr;
    int m_length = 0;
};
