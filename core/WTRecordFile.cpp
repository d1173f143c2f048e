#include "core/WTRecordFile.h"

#include "core/WTRecordHeader.h"
#include "core/WTRecordSyncer.h"
#include "core/WTSafeOutputFile.h"
#include "core/WTSpectrumRecordHeader.h"
#include "core/WTWaveRecordHeader.h"

#include <wx/intl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovk {

namespace {

// The header text ends before the last byte of its area, so that at least one NUL follows.
constexpr size_t kMaxHeaderText = WTRecordFile::kHeaderSize - 1;
constexpr size_t kPadPiece = 512;
// Bulk reads fetch this many bytes of rows per system call: large enough that the calls cost
// nothing beside the copy, small enough that the decoding finds the bytes still in the cache.
constexpr size_t kBulkChunkBytes = 256 << 10;
// The single-value getters' read cache holds one block of about this size.
constexpr size_t kCacheBytes = 64 << 10;
// Short bulk reads (a plot's condensation reads 16 rows at a time) are served from a window
// of whole rows about this large, filled by one read: the file is then read in large
// preads, not in one system call per short read.
constexpr size_t kReadAheadBytes = 1 << 20;
// A read-ahead window serves reads of fewer rows than this share of it; longer ones read
// straight in their own chunks.
constexpr size_t kReadAheadShare = 4;

int32_t ToIntColumn(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 9223372036854775808.0)
        return WTRecordFile::kNoIntegerValue;
    // Truncated toward zero, then the low 32 bits.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v))));
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// How many bytes the header text can gain before its last rewrite: the row count grows to at
// most ten digits, and a request read back for the recovery carries every mode ("-1"). Create
// keeps this much room, so that Save, Finish and RepairTimeColumns always find the text fitting
// instead of failing when the recording is done.
size_t RewriteGrowth(const WTRecordHeaderBase& header)
{
    const size_t rowsNow = std::to_string(header.GetRows()).size();
    size_t growth = rowsNow < 10 ? 10 - rowsNow : 0;
    if (const auto* values = dynamic_cast<const WTRecordHeader*>(&header)) {
        for (const WTRequest& r : values->GetRequests()) {
            const size_t modes = std::to_string(r.GetModes().GetMaskInt()).size();
            if (modes < 2)
                growth += 2 - modes;
        }
    }
    return growth;
}

wxString Extension(const wxString& path)
{
    const wxString name = path.AfterLast('/');
    const int dot = name.Find('.', true);
    return dot == wxNOT_FOUND ? wxString() : name.Mid(size_t(dot) + 1);
}

} // namespace

WTRecordFile::WTRecordFile() = default;

WTRecordFile::WTRecordFile(int type, WTRecordHeaderBase* header)
    : m_type(type)
    , m_header(header)
{
}

WTRecordFile::~WTRecordFile()
{
    // Rows still in the buffer are measured data: put them on disk even when the writer did not
    // close the recording itself. The row count in the header is the writer's to save; readers
    // count whole rows on disk.
    if (m_file && m_cursor > 0)
        WriteOut(true);
    CloseFile();
}

WTRecordHeaderBase* WTRecordFile::CreateHeader(const std::vector<WTRequest>& requests)
{
    return new WTRecordHeader(requests);
}

WTRecordHeaderBase* WTRecordFile::CreateWaveHeader(const std::vector<WTWaveRequest>& requests)
{
    return new WTWaveRecordHeader(requests);
}

WTRecordHeaderBase* WTRecordFile::CreateSpectrumHeader(const std::vector<WTHarmRequest>& requests)
{
    return new WTSpectrumRecordHeader(requests);
}

bool WTRecordFile::Fail(const wxString& why)
{
    m_error = why;
    return false;
}

// ---------------------------------------------------------------- writing

bool WTRecordFile::Create(const wxString& path)
{
    if (!m_header)
        return Fail(_("the recording has no header"));
    if (m_header->GetColumnCount() > kMaxColumns)
        return Fail(wxString::Format(_("a row holds at most %i columns"), kMaxColumns));
    std::string text;
    if (!m_header->ToXmlWithin(kMaxHeaderText - RewriteGrowth(*m_header), text))
        return Fail(_("the recording header does not fit its area"));
    if (text.empty())
        return Fail(_("the recording header is empty"));
    // The new recording appears under its name only with its whole header on disk: a failure
    // part-way leaves a file that was there before as it was.
    const std::string name(path.fn_str());
    WTSafeOutputFile out;
    std::string area = text;
    area.resize(size_t(kHeaderSize), '\0');
    if (!out.Open(name) || !out.Write(area.data(), area.size()) || !out.Commit())
        return Fail(wxString(out.GetError()));
    // A journal beside the name belongs to a recording that is gone now.
    ::unlink(JournalPath(name).c_str());
    m_file = std::fopen(name.c_str(), "r+b");
    if (!m_file || fseeko(m_file, 0, SEEK_END) != 0) {
        const int error = errno;
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        return Fail(wxString::Format(_("cannot create %s: %s"), path, std::strerror(error)));
    }
    m_writable = true;
    m_lastSync = std::chrono::steady_clock::now();
    m_buffer.assign(size_t(m_bufferSize), 0);
    m_cursor = 0;
    m_rowsEnd = kHeaderSize;
    m_path = path;
    InitFormatters();
    return true;
}

std::string WTRecordFile::JournalPath(const std::string& path)
{
    return path + ".journal";
}

bool WTRecordFile::WriteHeaderText(const std::string& text)
{
    // The header is rewritten in place, and a rewrite cut short (power loss, a full disk, a
    // file-size limit) leaves old and new text mixed, shifted against each other where the
    // row count changed its length. The new text goes into the journal first, complete and
    // synced; Open takes it from there while it exists, and it goes once the rewrite is on
    // disk.
    const std::string journal = JournalPath(std::string(m_path.fn_str()));
    {
        WTSafeOutputFile out;
        if (!out.Open(journal) || !out.Write(text.data(), text.size() + 1) || !out.Commit()) {
            // The header in place is untouched and whole; no journal may outlive it.
            ::unlink(journal.c_str());
            return Fail(wxString::Format(_("cannot write the header journal: %s"), out.GetError()));
        }
    }
    // A failure part-way leaves the position inside the header area; the next row write-out
    // must not land there, so every failure goes through HeaderFailed.
    if (fseeko(m_file, 0, SEEK_SET) != 0)
        return HeaderFailed(wxTRANSLATE("cannot seek to the header"));
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        return HeaderFailed(wxTRANSLATE("cannot write the header"));
    static const char zeros[kPadPiece] = {};
    for (size_t p = text.size(); p < size_t(kHeaderSize);) {
        const size_t n = std::min(kPadPiece, size_t(kHeaderSize) - p);
        if (std::fwrite(zeros, 1, n, m_file) != n)
            return HeaderFailed(wxTRANSLATE("cannot write the header"));
        p += n;
    }
    if (fseeko(m_file, 0, SEEK_END) != 0 || std::fflush(m_file) != 0)
        return HeaderFailed(wxTRANSLATE("cannot flush the header"));
    if (!Sync())
        return false;
    ::unlink(journal.c_str());
    return true;
}

bool WTRecordFile::HeaderFailed(const char* what)
{
    const int error = errno;
    // Drop what the stream still holds of the header: written later, it would go wherever
    // the position then stands. The rows' own position is restored by the next write-out.
    __fpurge(m_file);
    std::clearerr(m_file);
    return Fail(wxString::Format("%s: %s", wxGetTranslation(what), std::strerror(error)));
}

bool WTRecordFile::Sync()
{
    m_lastSync = std::chrono::steady_clock::now();
    if (fdatasync(fileno(m_file)) != 0) {
        const int error = errno; // before the catalogue is asked
        return Fail(wxString::Format(_("cannot sync %s: %s"), m_path, std::strerror(error)));
    }
    return true;
}

bool WTRecordFile::WriteHeader()
{
    if (!m_file || !m_header)
        return Fail(_("the recording is not open"));
    std::string text;
    if (!m_header->ToXmlWithin(kMaxHeaderText, text))
        return Fail(_("the recording header does not fit its area"));
    return WriteHeaderText(text);
}

bool WTRecordFile::WriteOut(bool sync)
{
    const size_t n = m_cursor;
    m_cursor = 0;
    if (n == 0)
        return m_file ? true : Fail(_("the recording is not open"));
    // The rows were counted as they were buffered; those that do not reach the disk here are
    // lost and must not be counted, or the next Save records rows the file does not have.
    struct Uncount
    {
        WTRecordHeaderBase& header;
        int rows;
        bool written = false;
        ~Uncount()
        {
            if (!written)
                header.SetRows(std::max(0, header.GetRows() - rows));
        }
    } uncount{*m_header, int(n / size_t(m_header->GetRowSize()))};
    if (!m_file)
        return Fail(_("the recording is not open"));
    // Rows go exactly behind the last whole row, wherever an earlier failed write (of rows or
    // of the header) left the stream; when that place is unknown nothing more is written.
    if (m_rowsEnd < 0)
        return Fail(_("the recording's end is unknown after a failed write; no more rows are written"));
    if (fseeko(m_file, off_t(m_rowsEnd), SEEK_SET) != 0) {
        const int error = errno;
        __fpurge(m_file);
        std::clearerr(m_file);
        return Fail(wxString::Format(_("cannot seek to the end of the rows: %s"), std::strerror(error)));
    }
    const bool written = std::fwrite(m_buffer.data(), 1, n, m_file) == n;
    const bool flushed = std::fflush(m_file) == 0;
    if (!written || !flushed) {
        const int error = errno;
        // The rows of this write-out are lost, but a part of them on disk would shift every row
        // written later: cut the file back to its last whole row.
        __fpurge(m_file);
        std::clearerr(m_file);
        if (m_rowsEnd >= 0 && (ftruncate(fileno(m_file), off_t(m_rowsEnd)) != 0 ||
                               fseeko(m_file, off_t(m_rowsEnd), SEEK_SET) != 0))
            m_rowsEnd = -1;
        return Fail(wxString::Format(_("cannot write rows: %s"), std::strerror(error)));
    }
    uncount.written = true;
    if (m_rowsEnd >= 0)
        m_rowsEnd += int64_t(n);
    return sync ? Sync() : true;
}

bool WTRecordFile::PlaceRowDone()
{
    m_header->AddRows(1);
    const size_t r = size_t(m_header->GetRowSize());
    m_cursor += r;
    if (m_cursor + r < m_buffer.size())
        return true;
    return WriteOut(true);
}

bool WTRecordFile::AppendRow(int64_t stamp, const double* values, size_t count)
{
    if (!m_file || m_buffer.empty() || !m_header)
        return Fail("the recording is not open for writing");
    const int columns = m_header->GetColumnCount();
    if (count != size_t(columns) || (columns > 0 && !values))
        return Fail(wxString::Format("a row needs %i values, not %zu", columns, count));
    uint8_t* p = m_buffer.data() + m_cursor;
    std::memcpy(p, &stamp, 8);
    p += 8;
    for (int c = 0; c < columns; ++c, p += 4) {
        if (m_floatColumn[size_t(c)]) {
            const float f = static_cast<float>(values[c]);
            std::memcpy(p, &f, 4);
        } else {
            const int32_t i = ToIntColumn(values[c]);
            std::memcpy(p, &i, 4);
        }
    }
    return PlaceRowDone();
}

bool WTRecordFile::AppendSamples(int64_t start, const std::vector<std::vector<float>>& columns)
{
    if (!m_file || m_buffer.empty() || !m_header)
        return Fail("the recording is not open for writing");
    const size_t ncols = size_t(m_header->GetColumnCount());
    if (columns.size() != ncols)
        return Fail(wxString::Format("the samples need %zu columns, not %zu", ncols,
                                     columns.size()));
    if (ncols == 0)
        return true;
    const size_t n = columns[0].size();
    for (const auto& col : columns)
        if (col.size() < n)
            return Fail("a column holds fewer samples than the first");
    for (size_t s = 0; s < n; ++s) {
        uint8_t* p = m_buffer.data() + m_cursor;
        const int64_t stamp = int64_t(uint64_t(start) + uint64_t(s));
        std::memcpy(p, &stamp, 8);
        p += 8;
        for (size_t c = 0; c < ncols; ++c, p += 4)
            std::memcpy(p, &columns[c][s], 4);
        if (!PlaceRowDone())
            return false;
    }
    return true;
}

bool WTRecordFile::Flush()
{
    // Called after every cycle of a live recording: readers need the rows at once, the disk
    // only now and then.
    const auto now = std::chrono::steady_clock::now();
    if (!WriteOut(false))
        return false;
    if (m_syncer) {
        // A sync that failed is this recording's failure, reported at the next flush.
        if (const int error = m_syncer->TakeError())
            return Fail(wxString::Format(_("cannot sync %s: %s"), m_path, std::strerror(error)));
    }
    if (now - m_lastSync < std::chrono::milliseconds(kSyncIntervalMs) || !m_file)
        return true;
    m_lastSync = now;
    if (!m_syncer)
        m_syncer = std::make_unique<WTRecordSyncer>(fileno(m_file));
    m_syncer->Request();
    return true;
}

bool WTRecordFile::Save()
{
    if (!WriteHeader())
        return false;
    return WriteOut(true);
}

// ---------------------------------------------------------------- opening and checks

bool WTRecordFile::Open(const wxString& path)
{
    m_error.clear();
    DropReadCache();
    m_file = std::fopen(path.fn_str(), "rb");
    if (!m_file) {
        const int error = errno; // before the catalogue is asked
        return Fail(wxString::Format(_("cannot open %s: %s"), path, std::strerror(error)));
    }
    std::vector<char> area(static_cast<size_t>(kHeaderSize));
    if (std::fread(area.data(), 1, area.size(), m_file) != area.size()) {
        CloseFile();
        return Fail(_("the file is shorter than a recording header"));
    }
    const wxString ext = Extension(path);
    auto readHeader = [&](const std::string& text) {
        if (ext == "wts") {
            m_header = std::make_unique<WTWaveRecordHeader>();
            m_type = TypeWaveform;
        } else if (ext == "wth") {
            m_header = std::make_unique<WTSpectrumRecordHeader>();
            m_type = TypeSpectrum;
        } else {
            m_header = std::make_unique<WTRecordHeader>();
            m_type = TypeValues;
        }
        return m_header->ReadXml(text);
    };
    m_path = path;
    // A journal is there only while a header rewrite is not yet on disk, and then it holds the
    // header that is meant: the text in place may be the old one, the new one or a mix of both
    // that still parses.
    std::string journal;
    if (ReadJournal(std::string(path.fn_str()), journal) && readHeader(journal)) {
        InitFormatters();
        return true;
    }
    const void* nul = std::memchr(area.data(), '\0', area.size());
    if (!nul) {
        CloseFile();
        return Fail(_("the recording header is not terminated"));
    }
    const bool ok = readHeader(std::string(area.data(), size_t(static_cast<const char*>(nul) - area.data())));
    if (!ok) {
        CloseFile();
        m_error = m_header->GetError();
    }
    InitFormatters();
    return ok;
}

bool WTRecordFile::ReadJournal(const std::string& path, std::string& text)
{
    FILE* f = std::fopen(JournalPath(path).c_str(), "rb");
    if (!f)
        return false;
    std::vector<char> bytes(size_t(kHeaderSize) + 1);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Complete means: one NUL, the last byte, and the text fits the header area.
    if (n == 0 || n > size_t(kHeaderSize) || bytes[n - 1] != '\0' ||
        std::memchr(bytes.data(), '\0', n - 1) != nullptr)
        return false;
    text.assign(bytes.data(), n - 1);
    return true;
}

int64_t WTRecordFile::GetRowsOnDisk() const
{
    struct stat st{};
    if (!m_file || !m_header || fstat(fileno(m_file), &st) != 0 || st.st_size < kHeaderSize)
        return 0;
    return (int64_t(st.st_size) - kHeaderSize) / m_header->GetRowSize();
}

bool WTRecordFile::CheckRowCount()
{
    struct stat st{};
    if (!m_file || !m_header || fstat(fileno(m_file), &st) != 0 || st.st_size < kHeaderSize)
        return false;
    return (int64_t(st.st_size) - kHeaderSize) / m_header->GetRowSize() ==
           int64_t(m_header->GetRows());
}

bool WTRecordFile::CloseFile()
{
    // The syncer uses the descriptor: it finishes first.
    m_syncer.reset();
    if (!m_file)
        return true;
    bool ok = std::fflush(m_file) == 0;
    if (m_writable)
        ok = fdatasync(fileno(m_file)) == 0 && ok;
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    m_writable = false;
    if (!ok) {
        const int error = errno; // before the catalogue is asked
        Fail(wxString::Format(_("cannot close %s: %s"), m_path, std::strerror(error)));
    }
    return ok;
}

bool WTRecordFile::ReopenFile(const char* mode)
{
    DropReadCache();
    m_file = std::fopen(m_path.fn_str(), mode);
    if (!m_file) {
        const int error = errno; // before the catalogue is asked
        return Fail(wxString::Format(_("cannot open %s: %s"), m_path, std::strerror(error)));
    }
    m_writable = std::strcmp(mode, "rb") != 0;
    return true;
}

// Writes the header into the closed-and-reopened file and leaves it open for reading only.
bool WTRecordFile::RewriteHeaderForReading()
{
    if (!CloseFile() || !ReopenFile("r+b"))
        return false;
    if (!WriteHeader()) {
        CloseFile();
        return false;
    }
    return CloseFile() && ReopenFile("rb");
}

bool WTRecordFile::Finish()
{
    if (!m_file || !m_header)
        return Fail(_("the recording is not open"));
    const int64_t rows = GetRowsOnDisk();
    m_header->SetRows(int(std::min<int64_t>(rows, INT32_MAX)));
    // A recording whose start date never reached the disk (written before the date went into
    // the header at the start) takes the time of its first row, a millisecond stamp.
    if (m_type == TypeValues && m_header->GetDate() == 0 && rows > 0) {
        const int64_t first = GetStamp(0);
        if (first > 0)
            m_header->SetDate(first / 1000);
    }
    return RewriteHeaderForReading();
}

bool WTRecordFile::RepairTimeColumns()
{
    if (!m_file || !m_header)
        return Fail(_("the recording is not open"));
    if (m_type != TypeValues || m_header->GetColumnCount() < 2)
        return Fail(_("the recording has no time columns"));
    // Rows the header counts but the disk lacks are not written: that would fill the gap with
    // made-up rows.
    const int64_t rows = std::min<int64_t>(m_header->GetRows(), GetRowsOnDisk());
    if (!CloseFile() || !ReopenFile("r+b"))
        return false;
    const int fd = fileno(m_file);
    for (int64_t i = 0; i < rows; ++i) {
        int64_t stamp = 0;
        if (!ReadAt(RowOffset(i), &stamp, 8)) {
            CloseFile();
            return Fail("cannot read a row's stamp");
        }
        int32_t cols[2];
        ComputeTimeColumns(stamp, cols[0], cols[1]);
        if (pwrite(fd, cols, 8, RowOffset(i) + 8) != 8) {
            CloseFile();
            return Fail(wxString::Format("cannot write the time columns: %s",
                                         std::strerror(errno)));
        }
    }
    return RewriteHeaderForReading();
}

// ---------------------------------------------------------------- reading

int WTRecordFile::GetRowCount() const
{
    return m_header ? m_header->GetRows() : 0;
}

int WTRecordFile::GetColumnCount() const
{
    return m_header ? m_header->GetValueCount() : 0;
}

const std::vector<WTRequest>& WTRecordFile::GetRequests() const
{
    static const std::vector<WTRequest> none;
    return m_header ? m_header->GetRequests() : none;
}

int64_t WTRecordFile::RowOffset(int64_t row) const
{
    return kHeaderSize + row * int64_t(m_header->GetRowSize());
}

bool WTRecordFile::ReadAt(int64_t offset, void* data, size_t size) const
{
    if (!m_file)
        return false;
    // pread keeps no position, so getters stay independent of each other and of the stream.
    const int fd = fileno(m_file);
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        size -= size_t(n);
    }
    return true;
}

double WTRecordFile::Convert(const uint8_t* p, int column) const
{
    if (m_floatColumn[size_t(column)]) {
        float f;
        std::memcpy(&f, p, 4);
        return double(f);
    }
    int32_t i;
    std::memcpy(&i, p, 4);
    return double(i);
}

int64_t WTRecordFile::ReadRowBytes(int64_t first, int64_t count, uint8_t* dest) const
{
    if (!m_file || !m_header || first < 0 || count <= 0)
        return 0;
    const size_t r = size_t(m_header->GetRowSize());
    const size_t want = size_t(count) * r;
    const int fd = fileno(m_file);
    const int64_t offset = RowOffset(first);
    // Read what is there: a growing file may end anywhere, also inside a row.
    size_t got = 0;
    while (got < want) {
        const ssize_t n = pread(fd, dest + got, want - got, offset + int64_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return int64_t(got / r);
}

void WTRecordFile::DropReadCache() const
{
    m_cacheFirst = 0;
    m_cacheRows = 0;
    m_aheadFirst = 0;
    m_aheadRows = 0;
}

const uint8_t* WTRecordFile::ReadAhead(int64_t row, int64_t want, int64_t& rows) const
{
    rows = 0;
    if (!m_header || row < 0)
        return nullptr;
    const size_t r = size_t(m_header->GetRowSize());
    if (row < m_aheadFirst || row >= m_aheadFirst + m_aheadRows) {
        // Rows that were on disk stay as they were, so a window that ended at the file's end
        // (a growing recording) is read again only when a row beyond it is asked for. Only a
        // reader that goes on where the window ends reads ahead: short reads here and there
        // (the ends of a plot's columns) read what they ask for, as before.
        const bool onward = row == m_aheadFirst + m_aheadRows;
        const int64_t windowRows = onward ? int64_t(std::max<size_t>(1, kReadAheadBytes / r)) : want;
        if (m_ahead.size() < size_t(windowRows) * r)
            m_ahead.resize(size_t(windowRows) * r);
        m_aheadFirst = row;
        m_aheadRows = ReadRowBytes(row, windowRows, m_ahead.data());
        if (m_aheadRows == 0)
            return nullptr;
    }
    rows = m_aheadFirst + m_aheadRows - row;
    return m_ahead.data() + size_t(row - m_aheadFirst) * r;
}

const uint8_t* WTRecordFile::CachedRow(int row) const
{
    if (!m_header || row < 0)
        return nullptr;
    const size_t r = size_t(m_header->GetRowSize());
    if (row >= m_cacheFirst && row < m_cacheFirst + m_cacheRows)
        return m_cache.data() + size_t(row - m_cacheFirst) * r;
    // Blocks begin at multiples of their row count, so readers walking backwards or
    // alternating between neighbouring rows hit the same block as well.
    const int64_t blockRows = int64_t(std::max<size_t>(1, kCacheBytes / r));
    const int64_t first = int64_t(row) - int64_t(row) % blockRows;
    m_cache.resize(size_t(blockRows) * r);
    m_cacheFirst = first;
    m_cacheRows = ReadRowBytes(first, blockRows, m_cache.data());
    if (row >= m_cacheFirst + m_cacheRows)
        return nullptr;
    return m_cache.data() + size_t(row - m_cacheFirst) * r;
}

double WTRecordFile::GetValue(int row, int column) const
{
    if (column < 0 || column >= int(m_floatColumn.size()))
        return std::numeric_limits<double>::quiet_NaN();
    const uint8_t* p = CachedRow(row);
    if (!p)
        return std::numeric_limits<double>::quiet_NaN();
    return Convert(p + 8 + 4 * size_t(column), column);
}

int64_t WTRecordFile::GetStamp(int row) const
{
    int64_t stamp = 0;
    if (const uint8_t* p = CachedRow(row))
        std::memcpy(&stamp, p, 8);
    return stamp;
}

wxDateTime WTRecordFile::GetRowTime(int row) const
{
    // Column 0 comes from the file: a float column may hold any magnitude, and only seconds
    // whose milliseconds fit 64 bits make a time.
    const double seconds = GetValue(row, 0);
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9223372036854775808.0)
        return wxDateTime();
    int64_t ms = 0;
    if (__builtin_mul_overflow(int64_t(seconds), int64_t(1000), &ms) ||
        __builtin_add_overflow(ms, int64_t(uint64_t(GetStamp(row)) % 1000), &ms))
        return wxDateTime();
    return wxDateTime(wxLongLong(ms));
}

wxString WTRecordFile::GetText(int row, int column) const
{
    if (column < 0 || size_t(column) >= m_formatters.size())
        return wxString();
    return m_formatters[size_t(column)].Format(GetValue(row, column));
}

bool WTRecordFile::ReadRow(int row, double* out) const
{
    const int columns = int(m_floatColumn.size());
    const uint8_t* p = CachedRow(row);
    for (int c = 0; c < columns; ++c)
        out[c] = p ? Convert(p + 8 + 4 * c, c) : std::numeric_limits<double>::quiet_NaN();
    return p != nullptr;
}

namespace {

// Consecutive chosen columns that follow each other in the row and share one kind decode in
// one tight loop each.
struct ColumnRun
{
    size_t offset; // in the row
    size_t count;
    bool isFloat;
};

void DecodeRun(const ColumnRun& run, const uint8_t* row, double* dst)
{
    const uint8_t* src = row + run.offset;
    size_t k = 0;
#if defined(__SSE2__)
    // Four values per step: the same conversions, two lanes at a time.
    if (run.isFloat) {
        for (; k + 4 <= run.count; k += 4) {
            const __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(src + 4 * k));
            _mm_storeu_pd(dst + k, _mm_cvtps_pd(f));
            _mm_storeu_pd(dst + k + 2, _mm_cvtps_pd(_mm_movehl_ps(f, f)));
        }
    } else {
        for (; k + 4 <= run.count; k += 4) {
            const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * k));
            _mm_storeu_pd(dst + k, _mm_cvtepi32_pd(i));
            _mm_storeu_pd(dst + k + 2, _mm_cvtepi32_pd(_mm_unpackhi_epi64(i, i)));
        }
    }
#endif
    if (run.isFloat) {
        for (; k < run.count; ++k) {
            float f;
            std::memcpy(&f, src + 4 * k, 4);
            dst[k] = double(f);
        }
    } else {
        for (; k < run.count; ++k) {
            int32_t i;
            std::memcpy(&i, src + 4 * k, 4);
            dst[k] = double(i);
        }
    }
}

void DecodeRun(const ColumnRun& run, const uint8_t* row, float* dst)
{
    const uint8_t* src = row + run.offset;
    if (run.isFloat) {
        std::memcpy(dst, src, 4 * run.count);
        return;
    }
    for (size_t k = 0; k < run.count; ++k) {
        int32_t i;
        std::memcpy(&i, src + 4 * k, 4);
        dst[k] = float(i);
    }
}

} // namespace

int WTRecordFile::ReadRows(int first, int count, std::span<const int> columns, double* out,
                           int64_t* stamps) const
{
    return ReadRowsAs(first, count, columns, out, stamps);
}

int WTRecordFile::ReadRows(int first, int count, std::span<const int> columns, float* out) const
{
    return ReadRowsAs(first, count, columns, out, nullptr);
}

template <typename T>
int WTRecordFile::ReadRowsAs(int first, int count, std::span<const int> columns, T* out,
                             int64_t* stamps) const
{
    if (!m_header || first < 0 || count < 0)
        return -1;
    // A column continues the run before it when it follows it in the row and has its kind.
    auto continues = [&](size_t i) {
        return i > 0 && columns[i] == columns[i - 1] + 1 &&
               m_floatColumn[size_t(columns[i])] == m_floatColumn[size_t(columns[i - 1])];
    };
    size_t runCount = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] < 0 || columns[i] >= int(m_floatColumn.size()))
            return -1;
        runCount += continues(i) ? 0 : 1;
    }
    // The runs of a short read (mostly one column) live on the stack.
    ColumnRun local[8];
    std::vector<ColumnRun> heap(runCount > std::size(local) ? runCount : 0);
    ColumnRun* runs = heap.empty() ? local : heap.data();
    for (size_t i = 0, k = 0; i < columns.size(); ++i) {
        if (continues(i))
            ++runs[k - 1].count;
        else
            runs[k++] = {8 + 4 * size_t(columns[i]), 1, m_floatColumn[size_t(columns[i])]};
    }
    const size_t r = size_t(m_header->GetRowSize());
    const size_t width = columns.size();
    auto decode = [&](const uint8_t* bytes, size_t rows, int done) {
        T* dst = out + size_t(done) * width;
        if (width == 1) {
            // One column (a plot's view): one strided loop of one kind.
            const uint8_t* src = bytes + runs[0].offset;
            if (runs[0].isFloat)
                for (size_t i = 0; i < rows; ++i, src += r) {
                    float f;
                    std::memcpy(&f, src, 4);
                    dst[i] = T(f);
                }
            else
                for (size_t i = 0; i < rows; ++i, src += r) {
                    int32_t v;
                    std::memcpy(&v, src, 4);
                    dst[i] = T(v);
                }
        } else {
            for (size_t i = 0; i < rows; ++i, dst += width) {
                const uint8_t* row = bytes + i * r;
                T* d = dst;
                for (size_t k = 0; k < runCount; ++k) {
                    DecodeRun(runs[k], row, d);
                    d += runs[k].count;
                }
            }
        }
        if (stamps)
            for (size_t i = 0; i < rows; ++i)
                std::memcpy(&stamps[size_t(done) + i], bytes + i * r, 8);
    };
    const size_t windowRows = std::max<size_t>(1, kReadAheadBytes / r);
    if (size_t(count) < windowRows / kReadAheadShare) {
        int done = 0;
        while (done < count) {
            int64_t there = 0;
            const uint8_t* bytes = ReadAhead(int64_t(first) + done, count - done, there);
            if (!bytes)
                break;
            const size_t rows = size_t(std::min<int64_t>(there, count - done));
            decode(bytes, rows, done);
            done += int(rows);
        }
        return done;
    }
    const size_t chunkRows = std::max<size_t>(1, kBulkChunkBytes / r);
    std::vector<uint8_t> chunk(std::min(chunkRows, size_t(count)) * r);
    int done = 0;
    while (done < count) {
        const size_t want = std::min(chunkRows, size_t(count - done));
        const size_t rows = size_t(ReadRowBytes(int64_t(first) + done, int64_t(want), chunk.data()));
        decode(chunk.data(), rows, done);
        done += int(rows);
        if (rows < want)
            break;
    }
    return done;
}

int WTRecordFile::ReadColumn(int column, int first, int count, double* out) const
{
    const int columns[1] = {column};
    return ReadRows(first, count, columns, out);
}

// ---------------------------------------------------------------- formatting

void WTRecordFile::InitFormatters()
{
    m_formatters.clear();
    m_floatColumn.clear();
    if (!m_header)
        return;
    const int columns = m_header->GetColumnCount();
    m_formatters.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        const WTRequest& r = m_header->GetRequest(c);
        m_formatters.emplace_back(6, '.', r.GetDatatype(), r.GetUnit(), true);
        m_floatColumn.push_back(m_header->GetDatatype(c) == 2);
    }
}

void WTRecordFile::SetFormat(char separator, int digits, bool withUnit)
{
    for (size_t c = 0; c < m_formatters.size(); ++c) {
        WTValueFormatter& f = m_formatters[c];
        f.SetSeparator(separator);
        f.SetDigits(digits);
        // Only the unit text: whether it is appended is the formatter's own with-unit switch.
        f.SetUnit(withUnit ? m_header->GetRequest(int(c)).GetUnit() : wxString());
        f.ForgetCachedDate();
    }
}

WTValueFormatter* WTRecordFile::GetFormatter(int column)
{
    if (column < 0 || size_t(column) >= m_formatters.size())
        return nullptr;
    return &m_formatters[size_t(column)];
}

void WTRecordFile::ComputeTimeColumns(int64_t stampMs, int32_t& seconds, int32_t& msOfDay)
{
    ReadTimeZone();
    ComputeTimeColumnsInZone(stampMs, seconds, msOfDay);
}

void WTRecordFile::ReadTimeZone()
{
    tzset();
}

void WTRecordFile::ComputeTimeColumnsInZone(int64_t stampMs, int32_t& seconds, int32_t& msOfDay)
{
    const int64_t z = int64_t(timezone); // standard offset, seconds west of UTC
    const time_t t = time_t(FloorDiv(stampMs, 1000));
    tm lt{};
    const int64_t d = localtime_r(&t, &lt) && lt.tm_isdst > 0 ? 1 : 0;
    // Stamps come from files too (the repair of an old recording): one near the 64-bit limits
    // has no local time, and both columns then say so with -1.
    int64_t tp = 0;
    if (__builtin_add_overflow(stampMs, (z - 3600 * d) * 1000, &tp)) {
        seconds = -1;
        msOfDay = -1;
        return;
    }
    const int64_t tpSeconds = FloorDiv(tp, 1000);
    // tp mod 1000 without multiplying back, which would leave 64 bits near the lower limit.
    const int64_t millisecond = tp % 1000 < 0 ? tp % 1000 + 1000 : tp % 1000;
    seconds = (tp >= 0 && tpSeconds < 2147483647) ? int32_t(tpSeconds) : -1;
    const time_t local = time_t(tpSeconds);
    tm lt2{};
    if (!localtime_r(&local, &lt2)) {
        msOfDay = -1;
        return;
    }
    msOfDay = int32_t((lt2.tm_hour * 3600 + lt2.tm_min * 60 + lt2.tm_sec) * 1000 + millisecond);
}

} // namespace ovk
