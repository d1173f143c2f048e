#pragma once

#include "core/WTHarmRequest.h"
#include "core/WTRecordHeaderBase.h"
#include "core/WTValueFormatter.h"
#include "core/WTWaveRequest.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

namespace ovk {

class WTRecordSyncer;

// One recording file: a 30000-byte header area holding the header's XML text padded with
// NUL bytes, then fixed rows of an int64 stamp and one 4-byte value per column (a float
// where the column's data type is 2, an int32 otherwise). Offsets are 64-bit.
//
// No lock of its own: one thread at a time per object. Other processes read the growing
// file through their own objects; every write-out is flushed so that they see whole rows.
class WTRecordFile
{
public:
    enum { TypeValues = 0, TypeWaveform = 1, TypeSpectrum = 2 };

    static constexpr int kHeaderSize = 30000;
    static constexpr int kBufferSize = 30000;
    static constexpr int kMaxColumns = WTRecordHeaderBase::kMaxColumns;
    // What an integer column holds for a value that has no integer (NaN, an infinity, or a
    // magnitude beyond 64 bits): the bit pattern 0x80000000.
    static constexpr int32_t kNoIntegerValue = INT32_MIN;
    // Per-cycle flushes sync the disk at most this often, on the syncer's thread (the caller
    // never waits for the disk); write-outs of a full buffer, Save and closing always do, and
    // wait.
    static constexpr int kSyncIntervalMs = 1000;

    WTRecordFile();
    // Takes ownership of the header.
    WTRecordFile(int type, WTRecordHeaderBase* header);
    ~WTRecordFile();

    WTRecordFile(const WTRecordFile&) = delete;
    WTRecordFile& operator=(const WTRecordFile&) = delete;

    static WTRecordHeaderBase* CreateHeader(const std::vector<WTRequest>& requests);
    static WTRecordHeaderBase* CreateWaveHeader(const std::vector<WTWaveRequest>& requests);
    static WTRecordHeaderBase* CreateSpectrumHeader(const std::vector<WTHarmRequest>& requests);

    // A file of that name is replaced only once the new header is on disk.
    bool Create(const wxString& path);
    // Where a header rewrite keeps the complete new header text (NUL-terminated) until the
    // rewrite in place is on disk; Open reads the header from there while it exists.
    static std::string JournalPath(const std::string& path);
    bool Open(const wxString& path);

    // One value per column; false without writing when `count` differs from the columns.
    bool AppendRow(int64_t stamp, const double* values, size_t count);
    bool AppendRow(int64_t stamp, const std::vector<double>& values)
    {
        return AppendRow(stamp, values.data(), values.size());
    }
    // Row s gets the stamp start + s and sample s of every column. False without writing
    // when the column count differs from the header's or a column is shorter than the first.
    bool AppendSamples(int64_t start, const std::vector<std::vector<float>>& columns);
    bool Flush();
    bool WriteHeader();
    bool Save();

    bool CheckRowCount();
    bool Finish();
    bool RepairTimeColumns();

    int GetRowCount() const;
    int GetColumnCount() const;
    const std::vector<WTRequest>& GetRequests() const;
    int GetType() const { return m_type; }
    WTRecordHeaderBase* GetHeader() const { return m_header.get(); }
    const wxString& GetPath() const { return m_path; }
    bool IsOpen() const { return m_file != nullptr; }
    // Why the last Create, Open or write failed. After any failed write the next write-out
    // still goes behind the last whole row (never into the header area), or is refused when
    // that place is no longer known.
    const wxString& GetLastError() const { return m_error; }
    // Whole rows on disk now, which differs from GetRowCount after a crash.
    int64_t GetRowsOnDisk() const;

    // NaN when the row or column lies outside the file.
    double GetValue(int row, int column) const;
    // 0 when the row lies outside the file.
    int64_t GetStamp(int row) const;
    // Invalid when the row is missing or its seconds (column 0) do not make a 64-bit time.
    wxDateTime GetRowTime(int row) const;
    wxString GetText(int row, int column) const;
    // All columns of one row; NaN in each and false when the row is not on disk.
    bool ReadRow(int row, double* out) const;

    // Bulk reading: rows [first, first + count) of the chosen columns into `out`, one row
    // after the other (count x columns.size() doubles), optionally with each row's stamp.
    // The same numbers GetValue gives. Returns the number of whole rows read, fewer when the
    // file ends earlier (the rest of `out` is left alone), or -1 when a column or `first` is
    // out of range.
    int ReadRows(int first, int count, std::span<const int> columns, double* out,
                 int64_t* stamps = nullptr) const;
    // One column over a range of rows; the same result convention.
    int ReadColumn(int column, int first, int count, double* out) const;
    // The same rows as floats, for the sampled recordings' analysis: float columns as they
    // are, integer columns rounded to the nearest float (what a double turned into a float
    // gives as well).
    int ReadRows(int first, int count, std::span<const int> columns, float* out) const;

    void InitFormatters();
    // Separator and digits of every column; the unit text is the column's unit when
    // `withUnit`, else empty. Whether a formatter appends it stays its own SetWithUnit.
    void SetFormat(char separator, int digits, bool withUnit);
    WTValueFormatter* GetFormatter(int column);

    // The two time columns of a values recording computed from a stamp in milliseconds:
    // seconds since 1970 of the stamp moved back by the local offset (-1 outside the int32
    // range) and the milliseconds of the day of that instant in local time (-1 when the
    // instant has no local time, as for stamps near the 64-bit limits).
    static void ComputeTimeColumns(int64_t stampMs, int32_t& seconds, int32_t& msOfDay);
    // The same in the time zone read last (ReadTimeZone): for a caller that converts a stamp
    // per measuring cycle, which should not look the zone up again each time (a file system
    // lookup). The zone is then the one of the run's start.
    static void ReadTimeZone();
    static void ComputeTimeColumnsInZone(int64_t stampMs, int32_t& seconds, int32_t& msOfDay);

private:
    bool Fail(const wxString& why);
    // The text of a complete journal beside path; false when there is none.
    static bool ReadJournal(const std::string& path, std::string& text);
    bool WriteOut(bool sync);
    bool PlaceRowDone();
    bool WriteHeaderText(const std::string& text);
    bool HeaderFailed(const char* what);
    bool Sync();
    bool CloseFile();
    bool RewriteHeaderForReading();
    bool ReopenFile(const char* mode);
    bool ReadAt(int64_t offset, void* data, size_t size) const;
    int64_t RowOffset(int64_t row) const;
    double Convert(const uint8_t* p, int column) const;
    // The one read path of rows: rows [first, first + count) as they lie on disk into
    // `dest` (count x row size bytes) in large reads. Returns the whole rows that were there.
    int64_t ReadRowBytes(int64_t first, int64_t count, uint8_t* dest) const;
    // One row's bytes through the read cache; null when the row is not on disk.
    const uint8_t* CachedRow(int row) const;
    void DropReadCache() const;
    // Whole rows from `row` on (`want` of them asked for) through the read-ahead window of the
    // short bulk reads: their bytes and in `rows` how many lie there; null when the row is not
    // on disk.
    const uint8_t* ReadAhead(int64_t row, int64_t want, int64_t& rows) const;
    template <typename T>
    int ReadRowsAs(int first, int count, std::span<const int> columns, T* out, int64_t* stamps) const;

    int m_type = TypeValues;
    std::unique_ptr<WTRecordHeaderBase> m_header;
    std::vector<uint8_t> m_buffer;
    size_t m_cursor = 0;
    int m_bufferSize = kBufferSize;
    // Where the whole rows written so far end (a writer's file); -1 once that is unknown.
    int64_t m_rowsEnd = -1;
    FILE* m_file = nullptr;
    bool m_writable = false;
    wxString m_path;
    mutable std::vector<WTValueFormatter> m_formatters;
    std::vector<bool> m_floatColumn;
    wxString m_error;
    std::chrono::steady_clock::time_point m_lastSync{};
    std::unique_ptr<WTRecordSyncer> m_syncer; // made by the first per-cycle sync
    // The read cache behind the single-value getters: a block of whole rows as they were on
    // disk when it was read. Rows on disk never change while a file is open for reading (the
    // rewrites of Finish and RepairTimeColumns reopen it and drop the cache), so only rows
    // beyond the block need a fresh read, and a row appended later is read when asked for.
    mutable std::vector<uint8_t> m_cache;
    mutable int64_t m_cacheFirst = 0;
    mutable int64_t m_cacheRows = 0;
    // The short bulk reads' window, in the same way.
    mutable std::vector<uint8_t> m_ahead;
    mutable int64_t m_aheadFirst = 0;
    mutable int64_t m_aheadRows = 0;
};

} // namespace ovk
