#pragma once

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TiXmlElement;

namespace ovk {

class WTExportBase;

// What the user chose in the export dialog, as the settings element carries it.
struct WTExportChoices
{
    wxString path;
    bool writeHeader = true;
    bool writeColumnHeaders = true;
    // 1 for every row.
    unsigned nthValue = 1;
    char decimalSeparator = ',';
    char csvSeparator = ';';
    int numDigits = 6;
    // Only when the user split the export.
    std::optional<std::uint32_t> maxRows;
    std::optional<std::uint32_t> maxFileSizeKilobytes;
};

// Reading and writing the attribute values of the "exportsettings" element that carries one
// export's choices from the dialog to the export engine and its table writer. The value
// forms are those of formatted stream extraction in the C locale: leading white space
// skipped, the number ends at the first character that is not part of it ("12x" is 12), a
// leading minus on an unsigned value wraps modulo 2^32 ("-1" is 4294967295, "no limit").
namespace exportsettings {

// The largest "maxfilesize" in kilobytes the export dialog's field offers; the byte limit is
// held in 64 bits, so every value of the field is a limit as typed.
inline constexpr std::uint32_t kMaxFileSizeKilobytes = 10000000;

enum class Read
{
    Ok,
    Missing,
    Unreadable,
    // The number is well-formed but does not fit 32 bits; never wrapped.
    OutOfRange,
};

Read ParseUnsigned(const char* text, std::uint32_t& out);
Read ParseInt(const char* text, int& out);
// A byte count: 64 bits, so that limits beyond 4 GiB are what they say. A leading minus wraps
// modulo 2^32 as for ParseUnsigned ("-1" is 4294967295, which a limit reads as "no limit").
Read ParseSize(const char* text, std::uint64_t& out);

Read GetUnsigned(const TiXmlElement& e, const char* name, std::uint32_t& out);
Read GetSize(const TiXmlElement& e, const char* name, std::uint64_t& out);
// Only the numbers 1 and 0.
Read GetYesNo(const TiXmlElement& e, const char* name, bool& out);
// The first character that is not white space.
Read GetFirstNonBlank(const TiXmlElement& e, const char* name, char& out);
// The first character, white space included (a tab or a space is a valid separator).
Read GetFirstChar(const TiXmlElement& e, const char* name, char& out);

void SetUnsigned(TiXmlElement& e, const char* name, std::uint64_t value);
void SetChar(TiXmlElement& e, const char* name, char c);

// The element for one export: the engine's own settings (columns, range, type), then the
// user's choices over them.
std::unique_ptr<TiXmlElement> Build(const WTExportBase& engine, const WTExportChoices& choices);

// A name typed without an extension gets ".csv": the writer is chosen by the extension, and
// a spreadsheet opens the file by it.
wxString WithCsvExtension(const wxString& path);

// The header block of every file (the three device lines, the column line) plus one data
// line: the fewest lines a split file can hold.
std::uint32_t MinimumLinesPerFile(bool writeHeader, bool writeColumnHeaders);

} // namespace exportsettings

} // namespace ovk
