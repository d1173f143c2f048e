#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovk {

// Cuts the instrument's continuous output (definite-length blocks "#<n><length><data>",
// each line closed by "\n") into 4-byte little-endian items. The stream may arrive in pieces
// cut anywhere: a block that lies wholly in one piece is taken in one pass, the rest one
// byte at a time through the same state machine.
//
// Memory stays bounded over a run: every Parse call first drops the items of the previous
// call (they have been handed on by then) and reuses their storage.
class KMXBlockParser
{
public:
    static constexpr size_t kGrowStep = 1020;

    enum State { EXPECT_HASH = 0, EXPECT_DIGITS = 1, LENGTH = 2, DATA = 3, ERROR = 5 };

    KMXBlockParser();

    void Reset();
    void Feed(unsigned char c);
    // Feeds the bytes; stops after blockLimit closed blocks (0: no limit). Returns the index
    // of the first item this call added; items run from there to GetItemCount().
    size_t Parse(const unsigned char* bytes, size_t length, int blockLimit = 0);
    bool Grow(size_t count);

    const uint32_t* GetItems() const { return m_items.data(); }
    size_t GetItemCount() const { return m_items.size(); }
    uint32_t GetItem(size_t i) const { return m_items[i]; }
    static float AsFloat(uint32_t item);
    static int32_t AsInt(uint32_t item) { return static_cast<int32_t>(item); }

    int GetState() const { return m_state; }
    bool IsError() const { return m_state == ERROR; }
    int GetCompleteBlocks() const { return m_completeBlocks; }
    size_t GetInputPosition() const { return m_inputPosition; }
    // The text of the last stream error ("error read beginning with: 'X'").
    const std::string& GetErrorText() const { return m_errorText; }

    // What was skipped where a block was due: rows that are not blocks (the text answers of an
    // instrument left in "FRMT 0", an answer to something else) and bytes before a block. A row
    // of blanks alone (a stray line feed) is nothing the instrument meant to say and is not
    // counted. The excerpt is the start of the first row counted since the last TakeSkipped.
    struct Skipped
    {
        uint64_t rows = 0;  // rows ended (by a line feed or the next block)
        uint64_t bytes = 0; // their bytes, blanks before a row's first character left out
        std::string excerpt;
    };
    static constexpr size_t kExcerptBytes = 48;
    bool HasSkipped() const { return m_skipped.bytes != 0; }
    // The counts so far, then from 0 again.
    Skipped TakeSkipped();

private:
    void AppendItem();
    void TakeData(const unsigned char* bytes, size_t length);
    size_t TakeWholeBlocks(const unsigned char* bytes, size_t length, size_t pos, int blockLimit,
                           bool& limitReached);
    void Fail(unsigned char c);
    void NoteSkipped(const unsigned char* bytes, size_t length);
    void EndSkippedRow()
    {
        if (m_skipRowOpen) {
            ++m_skipped.rows;
            m_skipRowOpen = false;
        }
    }

    std::vector<uint32_t> m_items;
    unsigned char m_scratch[12] = {};
    size_t m_scratchPos = 0;
    int m_state = EXPECT_HASH;
    long m_number = 0;
    long m_dataCount = 0;
    size_t m_inputPosition = 0;
    int m_completeBlocks = 0;
    std::string m_errorText;
    Skipped m_skipped;
    bool m_skipRowOpen = false;
};

} // namespace ovk
