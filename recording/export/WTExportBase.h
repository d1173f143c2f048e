#pragma once

#include "core/WTRecordFile.h"
#include "recording/export/WTTableWriterBase.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

namespace ovk {

class WTExportProgress;

// Writes one recording as a table: the header lines about the instrument, the date and the
// comment, the line of column titles, and one line per exported row with the selected
// columns in the chosen order, over a row range and only every n-th row. One class per
// kind of recording; they differ in the time-stamp column (-1 in the selected columns).
class WTExportBase
{
public:
    // Results of Run. Negative results are failures, reported by GetResultMessage.
    static constexpr int kOk = 0;
    static constexpr int kBadSettings = -1;
    static constexpr int kCancelled = -2;
    static constexpr int kOpenFailed = WTTableWriterBase::kOpenFailed;
    static constexpr int kWriteFailed = WTTableWriterBase::kWriteFailed;
    static constexpr int kReadFailed = -12;
    // The recording holds no rows: refused before any file is made.
    static constexpr int kNoRows = -13;
    // Every row of the range was written, but rows the chosen times name lie outside it
    // (GetRowsLeftOut says which): never a complete export.
    static constexpr int kRowsLeftOut = -14;

    // The title of the time-stamp column (never translated).
    static constexpr const char* kTimestampTitle = "TIMESTAMP (ms)";

    virtual ~WTExportBase();

    WTExportBase(const WTExportBase&) = delete;
    WTExportBase& operator=(const WTExportBase&) = delete;

    // 0 values, 1 sampled waveforms, 2 harmonics; null for any other type. Caller owns it.
    static WTExportBase* Create(int recordType);

    bool Open(const wxString& path);
    void SetSelectedColumns(const std::vector<int>& columns) { m_selected = columns; }
    const std::vector<int>& GetSelectedColumns() const { return m_selected; }

    virtual int Run(const TiXmlElement& settings, WTExportProgress& progress);
    virtual unsigned GetFirstIndex() const { return 0; }
    // The last row; all bits set (no row) for an empty recording.
    virtual unsigned GetLastIndex() const;
    // Refuses (0, range kept) a range that is not inside the recording; else last - first + 1.
    virtual unsigned SetRange(unsigned first, unsigned last);
    virtual void WriteXml(TiXmlElement& element) const;
    virtual bool ReadXml(const TiXmlElement& element);
    bool CreateWriter(const TiXmlElement& element, unsigned exportType);

    // The header's title of every column of the recording.
    std::vector<wxString> GetColumnTitles() const;

    unsigned GetStartIndex() const { return m_startIdx; }
    unsigned GetEndIndex() const { return m_endIdx; }
    unsigned GetNthValue() const { return m_nthValue; }
    bool GetWriteHeader() const { return m_writeHeader; }
    bool GetWriteColumnHeaders() const { return m_writeColumnHeaders; }
    char GetDecimalSeparator() const { return m_decimalSeparator; }
    int GetNumberOfDigits() const { return m_numDigits; }
    const WTTableWriterBase* GetWriter() const { return m_writer.get(); }
    WTRecordFile& GetRecord() { return m_record; }

    // The data rows written by the last Run.
    std::uint64_t GetRowsWritten() const { return m_rowsWritten; }
    // Rows after the range whose times lie between the chosen times (0 for a range of rows),
    // and the first of them.
    unsigned GetRowsLeftOut() const { return m_rowsLeftOut; }
    unsigned GetFirstRowLeftOut() const { return m_firstRowLeftOut; }
    // The text the user is shown for a result of Run (translated), with the reason when the
    // run failed.
    wxString GetResultMessage(int result) const;
    // The reason of the last failure, in English (also for the log).
    const std::string& GetError() const { return m_error; }

protected:
    WTExportBase();

    virtual int BeginFile();
    virtual int WriteHeader();
    virtual int WriteColumnHeaders();
    // Fills the row cells for m_currentRow; false when the recording cannot be read.
    virtual bool FillRow();
    // The time-stamp cell of m_currentRow.
    virtual void FormatTimestamp(std::string& cell) = 0;
    // A check of the recording before any file is written; false with m_error set.
    virtual bool CheckRecord() { return true; }

    int WriteLine(const WTTableWriterBase::Row& cells);
    int WriteDataRow();
    // The stamp of m_currentRow (from the block FillRow read).
    std::int64_t CurrentStamp() const;
    // The stamp of m_currentRow minus that of the recording's first row, in decimal.
    void FormatStampSinceFirst(std::string& cell) const;
    // Reads the block of rows that holds m_currentRow through the bulk path when needed.
    bool LoadBlock();

    std::unique_ptr<WTTableWriterBase> m_writer;
    WTRecordFile m_record;
    std::vector<int> m_selected;
    unsigned m_startIdx = 0;
    unsigned m_endIdx = 0;
    unsigned m_nthValue = 1;
    bool m_writeHeader = true;
    bool m_writeColumnHeaders = true;
    char m_decimalSeparator = '.';
    int m_numDigits = 6;
    WTTableWriterBase::Row m_cells;
    unsigned m_currentRow = 0;

    // A block of rows of the selected value columns, read in one call.
    std::vector<int> m_readColumns;        // distinct columns >= 0 in m_selected
    std::vector<int> m_readIndex;          // per selected position: index in m_readColumns
    std::vector<double> m_blockValues;
    std::vector<std::int64_t> m_blockStamps;
    std::int64_t m_blockFirst = -1;
    int m_blockRows = 0;

    std::int64_t m_firstStamp = 0;
    std::uint64_t m_rowsWritten = 0;
    std::uint32_t m_dataRowsInFile = 0;
    unsigned m_rowsLeftOut = 0;
    unsigned m_firstRowLeftOut = 0;
    std::string m_error;
};

} // namespace ovk
