#pragma once

#include "core/WTSafeOutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

namespace ovk {

// Writes rows of text cells into table files for the export, beginning a new numbered file
// ("name_00001.ext", "name_00002.ext", ...) whenever a limit per file (lines or bytes) is
// reached. Each file is written under a temporary name and appears under its own name when it
// is complete (the next BeginFile, Finish or the destructor).
class WTTableWriterBase
{
public:
    using Row = std::vector<std::string>;

    // Results of WriteRow.
    static constexpr int kRowWritten = 0;   // or an empty row, which writes nothing
    static constexpr int kNoFile = 1;
    static constexpr int kRowLimit = 2;     // the file already holds the maximum lines
    static constexpr int kSizeLimit = 3;    // the line would take the file past its size
    // Failures (negative, so that the export stops): of BeginFile, WriteRow and Finish.
    static constexpr int kOpenFailed = -10;
    static constexpr int kWriteFailed = -11;

    static constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

    WTTableWriterBase() = default;
    virtual ~WTTableWriterBase();

    WTTableWriterBase(const WTTableWriterBase&) = delete;
    WTTableWriterBase& operator=(const WTTableWriterBase&) = delete;

    // Completes the current file and begins the next one: 0, kOpenFailed (no file is open
    // afterwards) or kWriteFailed (the previous file could not be completed).
    virtual int BeginFile() = 0;
    // Completes the open file so that it appears under its name: 0 or kWriteFailed. Nothing
    // to do when no file is open.
    virtual int Finish() = 0;
    // With ignoreLimits the line goes into the open file whatever the limits say (the export
    // uses that for the header lines of each file and for the first data line of a fresh
    // file, so that no row is lost to a limit smaller than one line); it still counts.
    virtual int WriteRow(const Row& cells, bool ignoreLimits = false) = 0;
    // Called once the header lines of a file are in. When they alone have reached a limit,
    // that limit counts the file's data lines (or bytes) from here on instead, so that a
    // limit smaller than the header still gives files of several rows each.
    void MarkHeaderEnd();
    virtual int GetType() const = 0;
    virtual void WriteXml(TiXmlElement& element) const;
    // False when "filename" is missing, or when a limit does not fit its field (32 bits of
    // lines, 64 bits of bytes).
    virtual bool ReadXml(const TiXmlElement& element);

    const std::string& GetFileName() const { return m_fileName; }
    void SetFileName(const std::string& name) { m_fileName = name; }
    std::uint32_t GetMaxRows() const { return m_maxRows; }
    std::uint64_t GetMaxFileSize() const { return m_maxFileSize; }
    void SetMaxRows(std::uint32_t n) { m_maxRows = n; }
    void SetMaxFileSize(std::uint64_t n) { m_maxFileSize = n; }
    std::uint32_t GetRowsInFile() const { return m_rowsInFile; }
    int GetFileCounter() const { return m_fileCounter; }
    // The paths of the files completed so far, in order.
    const std::vector<std::string>& GetWrittenFiles() const { return m_written; }
    // The reason of the last failure (English, with the path and the system's message).
    const std::string& GetError() const { return m_error; }

    // The path of file number `counter`: the file name itself without limits, else the base
    // name with "_%05i" before the extension.
    std::string PathForFile(int counter) const;

protected:
    int CompleteFile();

    std::string m_fileName;
    std::uint32_t m_maxRows = kNoLimit;
    // Bytes; kNoLimit (the settings' "4294967295") means none.
    std::uint64_t m_maxFileSize = kNoLimit;
    std::uint32_t m_rowsInFile = 0;
    std::uint32_t m_rowBase = 0;
    std::uint64_t m_sizeBase = 0;
    int m_fileCounter = 0;
    WTSafeOutputFile m_out;
    std::vector<std::string> m_written;
    std::string m_error;
};

} // namespace ovk
