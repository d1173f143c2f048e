#pragma once

#include "plugin/framework/WTPlugSrc.h"

#include <atomic>
#include <memory>
#include <vector>

namespace ovk {

class WTRecordFile;

// A recording as a value source: the plug-in's values are mapped onto the recording's
// columns by request. While the controller still writes the recording, the poller thread
// raises the row count (an atomic, read by the GUI thread); only the GUI thread reads the
// file.
class WTPlugRecSrc : public WTPlugSrc
{
public:
    explicit WTPlugRecSrc(WTValueList& values);
    ~WTPlugRecSrc() override;

    // Opens the recording and maps the columns; false (no reader kept) when it cannot be
    // read.
    bool Open(const wxString& path);
    // Maps every value of the value list onto a recording column: a plain value onto the
    // column of the first equal recording request, element k of a list value onto its place
    // in the first overlapping recording request. A value without a match reads column 0
    // (the controller's date column); a place outside the recording's columns reads NaN.
    void MapColumns();

    bool GetRecord(int record, double* out) override;
    double GetValue(int record, int index) override;
    // 0 while the value list is empty, else the known row count.
    int GetCount() const override;
    int GetValueCount(int record) const override;
    int64_t GetStamp(int record) const override;
    int GetText(int record, int column, wxString& out) override;
    wxString GetName() const override;

    // Rows the controller reports as written; the count never goes back.
    void AddRows(int n);
    int GetRowCount() const { return m_rows.load(std::memory_order_acquire); }
    // The recording column of a value index, -1 when it reads NaN.
    int GetColumnOf(int index) const;
    WTRecordFile* GetFile() const { return m_file.get(); }

private:
    // Reads one row into the row buffer unless it is there already; false when the row is
    // not readable.
    bool LoadRow(int record);

    std::unique_ptr<WTRecordFile> m_file;
    std::vector<int> m_map;
    std::vector<double> m_row;
    int m_rowInBuffer = -1;
    std::atomic<int> m_rows{0};
};

} // namespace ovk
