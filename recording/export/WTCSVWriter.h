#pragma once

#include "recording/export/WTTableWriterBase.h"

namespace ovk {

// One line per row, cells joined by one separator character and ended by a line feed. A cell
// that holds the separator, a double quote, a carriage return or a line feed is put in double
// quotes with its quotes doubled (as RFC 4180 does); every other cell is copied byte for byte.
class WTCSVWriter : public WTTableWriterBase
{
public:
    // The "exporttype" of the CSV writer.
    static constexpr int kType = 1;

    WTCSVWriter();

    int BeginFile() override;
    int Finish() override;
    int WriteRow(const Row& cells, bool ignoreLimits = false) override;
    int GetType() const override { return kType; }
    void WriteXml(TiXmlElement& element) const override;
    bool ReadXml(const TiXmlElement& element) override;

    char GetSeparator() const { return m_separator; }
    void SetSeparator(char c) { m_separator = c; }

    // Appends one cell to a line, quoted when it must be.
    static void AppendCell(const std::string& cell, char separator, std::string& line);

private:
    char m_separator = ';';
    std::string m_line;
};

} // namespace ovk
