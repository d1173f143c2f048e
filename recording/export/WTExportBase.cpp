/*
 * Exports one open recording as a table, driven by XML settings. Run takes the settings through
 * ReadXml, which also makes the table writer, then checks the selected columns, starts a file with
 * its header lines and walks the row range. LoadBlock keeps a block of rows in memory, FillRow
 * turns the current row into the text cells of m_cells, and WriteDataRow hands these to the
 * writer, starting a further file when a limit is reached. Open has to come before Run, and a
 * failure leaves its reason in m_error.
 */
#include "recording/export/WTExportBase.h"

#include "instrument/io/DeviceData.h"

#include "recording/export/WTCSVWriter.h"
#include "recording/export/WTExportContOn.h"
#include "recording/export/WTExportProgress.h"
#include "recording/export/WTExportSettings.h"
#include "recording/export/WTExportSpectrum.h"
#include "recording/export/WTExportWave.h"

#include <tinyxml.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/translation.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ovk {

namespace {

// The trace mask of the engine's per-row lines ("WXTRACE=wtexport" shows them).
constexpr const char* kTraceMask = "wtexport";
// Rows read per call of the bulk path.
constexpr int kBlockRows = 1024;

std::string Utf8(const wxString& s)
{
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

} // namespace

WTExportBase::WTExportBase() = default;

WTExportBase::~WTExportBase() = default;

WTExportBase* WTExportBase::Create(int recordType)
{
    switch (recordType)
    {
    case 0: return new WTExportContOn();
    case 1: return new WTExportWave();
    case 2: return new WTExportSpectrum();
    default: return nullptr;
    }
}

bool WTExportBase::Open(const wxString& path)
{
    const bool ok = m_record.Open(path);
    m_endIdx = GetLastIndex();
    return ok;
}

unsigned WTExportBase::GetLastIndex() const
{
    // The cast makes the subtraction unsigned: 500 rows give 499, and 0 rows wrap to 4294967295.
    // Run tests the row count itself before it uses an end index.
    return static_cast<unsigned>(m_record.GetRowCount()) - 1u;
}

unsigned WTExportBase::SetRange(unsigned first, unsigned last)
{
    // Both ends belong to the range. With 100 rows, 10 to 19 is accepted and gives 10, while 10 to
    // 100 is refused because the last row is 99.
    if (first < GetFirstIndex() || first > GetLastIndex() || last < first || last > GetLastIndex())
        return 0;
    m_startIdx = first;
    m_endIdx = last;
    // A range of row numbers leaves nothing out by time, so a count from an earlier choice of
    // times must not reach the result of Run.
    m_rowsLeftOut = 0;
    return last - first + 1;
}

std::vector<wxString> WTExportBase::GetColumnTitles() const
{
    std::vector<wxString> titles;
    const WTRecordHeaderBase* header = m_record.GetHeader();
    if (!header)
        return titles;
    for (int c = 0; c < header->GetColumnCount(); ++c)
        titles.push_back(header->GetColumnTitle(c));
    return titles;
}

void WTExportBase::WriteXml(TiXmlElement& element) const
{
    TiXmlElement columns("selectedcolumns");
    for (int c : m_selected)
    {
        TiXmlElement col("col");
        TiXmlText text(std::to_string(c).c_str());
        // TinyXML inserts a copy of the node, so col needs its text before it goes into columns,
        // and columns its entries before it goes into element.
        col.InsertEndChild(text);
        columns.InsertEndChild(col);
    }
    element.InsertEndChild(columns);
    exportsettings::SetUnsigned(element, "startidx", m_startIdx);
    exportsettings::SetUnsigned(element, "endidx", m_endIdx);
    exportsettings::SetUnsigned(element, "nthvalue", m_nthValue);
    element.SetAttribute("writeheader", m_writeHeader ? "1" : "0");
    element.SetAttribute("writecolumheaders", m_writeColumnHeaders ? "1" : "0");
    exportsettings::SetChar(element, "decimalseparator", m_decimalSeparator);
    exportsettings::SetUnsigned(element, "numdigits", static_cast<unsigned>(m_numDigits));
    // 0 stands for no writer; when this is read back, CreateWriter goes by the extension of the
    // file name.
    exportsettings::SetUnsigned(element, "exporttype", m_writer ? m_writer->GetType() : 0);
    if (m_writer)
        m_writer->WriteXml(element);
}

// Values are taken over as they are read, so a failure can leave part of the earlier choices
// replaced. The column list, exporttype and filename are required; the other attributes read here
// have a fallback.
bool WTExportBase::ReadXml(const TiXmlElement& element)
{
    using exportsettings::Read;
    const TiXmlElement* columns = element.FirstChildElement("selectedcolumns");
    if (!columns)
    {
        m_error = "The export settings select no columns";
        return false;
    }
    m_selected.clear();
    for (const TiXmlElement* col = columns->FirstChildElement("col"); col;
         col = col->NextSiblingElement("col"))
    {
        int value = 0;
        if (exportsettings::ParseInt(col->GetText(), value) != Read::Ok)
        {
            m_error = "A selected column of the export settings is not a number";
            return false;
        }
        m_selected.push_back(value);
    }
    std::uint32_t u = 0;
    m_startIdx = exportsettings::GetUnsigned(element, "startidx", u) == Read::Ok ? u : 0;
    // Without a readable endidx the present end stays, as set by Open or by a chosen range.
    if (exportsettings::GetUnsigned(element, "endidx", u) == Read::Ok)
        m_endIdx = u;
    // A step of 0 would never advance; it means every row, as 1 does.
    m_nthValue = exportsettings::GetUnsigned(element, "nthvalue", u) == Read::Ok && u > 0 ? u : 1;
    // The getters leave their target alone unless they return Ok, so the default is set here;
    // otherwise the value of an earlier run would stay.
    if (exportsettings::GetYesNo(element, "writeheader", m_writeHeader) != Read::Ok)
        m_writeHeader = true;
    if (exportsettings::GetYesNo(element, "writecolumheaders", m_writeColumnHeaders) != Read::Ok)
        m_writeColumnHeaders = true;
    if (exportsettings::GetFirstNonBlank(element, "decimalseparator", m_decimalSeparator) != Read::Ok)
        m_decimalSeparator = '.';
    // The cap comes before the cast to int: "-1" is read as 4294967295 and becomes 64, not a
    // negative number of digits.
    m_numDigits = exportsettings::GetUnsigned(element, "numdigits", u) == Read::Ok
                      ? static_cast<int>(std::min<std::uint32_t>(u, 64)) : 6;
    std::uint32_t type = 0;
    if (exportsettings::GetUnsigned(element, "exporttype", type) != Read::Ok)
    {
        m_error = "The export settings name no export type";
        return false;
    }
    // The old writer goes first, so a failure in CreateWriter leaves none rather than one with
    // earlier settings.
    m_writer.reset();
    return CreateWriter(element, type);
}

bool WTExportBase::CreateWriter(const TiXmlElement& element, unsigned exportType)
{
    const char* name = element.Attribute("filename");
    if (!name)
    {
        m_error = "The export settings name no file";
        return false;
    }
    // Only type 0 looks at the extension, in lower case, so data.CSV gives 1. An unlisted
    // extension leaves 0, and every type but WTCSVWriter::kType is refused below.
    if (exportType == 0)
    {
        const wxString ext = wxFileName(wxString::FromUTF8(name)).GetExt().Lower();
        if (ext == "txt" || ext == "csv")
            exportType = 1;
        else if (ext == "xml" || ext == "xls")
            exportType = 2;
        else if (ext == "odt")
            exportType = 3;
    }
    if (exportType != WTCSVWriter::kType)
    {
        m_error = std::string("No table writer for the file ") + name;
        return false;
    }
    m_writer = std::make_unique<WTCSVWriter>();
    // The writer reads its own attributes from the same element. If it refuses, its reason is
    // copied before reset destroys it.
    if (!m_writer->ReadXml(element))
    {
        m_error = m_writer->GetError();
        m_writer.reset();
        return false;
    }
    return true;
}

int WTExportBase::WriteLine(const WTTableWriterBase::Row& cells)
{
    // Header lines go into every file whole, whatever the limits: a limit smaller than the
    // header then counts the data lines (MarkHeaderEnd).
    const int r = m_writer->WriteRow(cells, true);
    if (r < 0)
        m_error = m_writer->GetError();
    return r < 0 ? r : 0;
}

// Writes three lines, once for each file of a split export. MinimumLinesPerFile counts on that
// number, so a line added or removed here must be changed there too.
int WTExportBase::WriteHeader()
{
    if (!m_writeHeader)
        return 0;
    const WTRecordHeaderBase* header = m_record.GetHeader();
    // The identification as the instrument gave it; fields stay empty when it cannot be read.
    const ovk::DeviceData device(header ? header->GetDeviceIdn() : wxString());
    int r = WriteLine({Utf8(_("Device") + ": "), Utf8(device.GetManufacturer()), Utf8(device.GetModel()),
                       Utf8("SN: " + device.GetSerialNumber()), Utf8("FW: " + device.GetFirmware())});
    if (r < 0)
        return r;
    const wxDateTime date(static_cast<time_t>(header ? header->GetDate() : 0));
    r = WriteLine({Utf8(_("Date") + ": "), Utf8(date.Format("%Y/%m/%d")),
                   Utf8(_("Time") + ": "), Utf8(date.Format("%H:%M:%S"))});
    if (r < 0)
        return r;
    return WriteLine({Utf8(_("Comment") + ": " + (header ? header->GetComment() : wxString()))});
}

// Borrows m_cells, which BeginFile has just sized to the selection; the data row has to be filled
// in again afterwards.
int WTExportBase::WriteColumnHeaders()
{
    const std::vector<wxString> titles = GetColumnTitles();
    for (std::size_t i = 0; i < m_selected.size(); ++i)
    {
        const int c = m_selected[i];
        // A column without a title still gets an empty cell, since dropping it would shift the
        // later titles against the data.
        m_cells[i] = c == -1 ? std::string(kTimestampTitle)
                             : (c >= 0 && static_cast<std::size_t>(c) < titles.size() ? Utf8(titles[c])
                                                                                      : std::string());
    }
    return WriteLine(m_cells);
}

// The order matters: the writer opens the file before any line goes out, m_cells gets its size
// before the titles use it, and MarkHeaderEnd follows the last header line and precedes the first
// data row. Run calls this for the first file, WriteDataRow for each further one.
int WTExportBase::BeginFile()
{
    int r = m_writer->BeginFile();
    if (r < 0)
    {
        m_error = m_writer->GetError();
        return r;
    }
    // WriteDataRow takes 0 as the sign of a fresh file, where starting yet another one would not
    // help.
    m_dataRowsInFile = 0;
    r = WriteHeader();
    if (r < 0)
        return r;
    m_cells.assign(m_selected.size(), std::string());
    if (m_writeColumnHeaders)
    {
        r = WriteColumnHeaders();
        if (r < 0)
            return r;
    }
    m_writer->MarkHeaderEnd();
    return 0;
}

bool WTExportBase::LoadBlock()
{
    const std::int64_t row = m_currentRow;
    // m_blockFirst is -1 while no block is loaded. A block with m_blockFirst 1024 and m_blockRows
    // 1024 serves rows 1024 to 2047.
    if (m_blockFirst >= 0 && row >= m_blockFirst && row < m_blockFirst + m_blockRows)
        return true;
    // Contiguous exports read many rows per call; sparse ones (every n-th row with a large
    // n) only the rows they need.
    const int rows = m_record.GetRowCount();
    // With 3000 rows, row 2048 asks for the 952 that are left. At a step of 8 a full block still
    // serves 128 exported rows; from a step of 9 on, each call reads one row.
    const int want = m_nthValue <= 8 ? static_cast<int>(std::min<std::int64_t>(kBlockRows, rows - row)) : 1;
    // At least one value per row is reserved, so the buffer is not empty when only the time-stamp
    // column is selected.
    m_blockValues.resize(static_cast<std::size_t>(want) * std::max<std::size_t>(m_readColumns.size(), 1));
    m_blockStamps.resize(static_cast<std::size_t>(want));
    const int got = m_record.ReadRows(static_cast<int>(row), want, m_readColumns,
                                      m_blockValues.data(), m_blockStamps.data());
    if (got <= 0)
    {
        // The buffers have been resized and may be partly overwritten, so the old block must no
        // longer count as loaded.
        m_blockFirst = -1;
        m_blockRows = 0;
        m_error = "Row " + std::to_string(row) + " of the recording cannot be read";
        return false;
    }
    m_blockFirst = row;
    // This is the count delivered, not the one asked for: after a short read, the first row beyond
    // it causes a new read.
    m_blockRows = got;
    return true;
}

// Valid only once LoadBlock has succeeded for m_currentRow, which FillRow ensures before it calls
// FormatTimestamp.
std::int64_t WTExportBase::CurrentStamp() const
{
    return m_blockStamps[static_cast<std::size_t>(m_currentRow - m_blockFirst)];
}

void WTExportBase::FormatStampSinceFirst(std::string& cell) const
{
    // Both stamps come from the file; a difference beyond 64 bits has no number to show.
    std::int64_t since = 0;
    if (__builtin_sub_overflow(CurrentStamp(), m_firstStamp, &since))
    {
        cell.clear();
        return;
    }
    // The longest value, -9223372036854775808, takes 20 characters. to_chars adds no terminating
    // zero, so the cell is built from the range up to r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, since);
    cell.assign(buf, r.ptr);
}

bool WTExportBase::FillRow()
{
    if (!LoadBlock())
        return false;
    // Values lie row by row, one per entry of m_readColumns. With columns 3 and 5 and a block from
    // row 1024, row 1030 starts at 6 * 2 = 12 and its column 5 is at 13.
    const std::size_t at = static_cast<std::size_t>(m_currentRow - m_blockFirst) * m_readColumns.size();
    for (std::size_t i = 0; i < m_selected.size(); ++i)
    {
        const int c = m_selected[i];
        if (c == -1)
        {
            FormatTimestamp(m_cells[i]);
        }
        else
        {
            m_cells[i].clear();
            m_record.GetFormatter(c)->AppendUtf8(m_blockValues[at + m_readIndex[i]], m_cells[i]);
        }
    }
    return true;
}

// If every row is larger than the size limit, each gets a file of its own: the first is forced
// into the fresh file, and the next finds m_dataRowsInFile at 1 and starts another.
int WTExportBase::WriteDataRow()
{
    if (!FillRow())
        return kReadFailed;
    int r = m_writer->WriteRow(m_cells);
    if (r == WTTableWriterBase::kRowLimit || r == WTTableWriterBase::kSizeLimit)
    {
        if (m_dataRowsInFile > 0)
        {
            r = BeginFile();
            if (r < 0)
                return r;
            // BeginFile has emptied m_cells or left the titles in it, so the row is formatted
            // again; its block is still loaded and nothing is read anew.
            if (!FillRow())
                return kReadFailed;
            r = m_writer->WriteRow(m_cells);
        }
        // A row that does not fit even a fresh file goes in alone rather than being lost.
        if (r == WTTableWriterBase::kRowLimit || r == WTTableWriterBase::kSizeLimit)
            r = m_writer->WriteRow(m_cells, true);
    }
    if (r < 0)
    {
        m_error = m_writer->GetError();
        return r;
    }
    ++m_dataRowsInFile;
    ++m_rowsWritten;
    return 0;
}

int WTExportBase::Run(const TiXmlElement& settings, WTExportProgress& progress)
{
    // m_rowsLeftOut is not reset here: it belongs to the range chosen before Run and decides the
    // result at the end.
    m_rowsWritten = 0;
    m_error.clear();
    if (!ReadXml(settings))
        return kBadSettings;
    if (!m_record.GetHeader())
    {
        m_error = "The recording is not open";
        return kReadFailed;
    }
    const int columns = m_record.GetColumnCount();
    // ReadXml accepts any int, so this keeps FillRow from asking for the formatter of a column
    // that does not exist. -1, the time-stamp column, passes.
    for (int c : m_selected)
        if (c < -1 || c >= columns)
        {
            m_error = "A selected column is not in the recording: " + std::to_string(c);
            return kBadSettings;
        }
    // Each value column is read once, however often it is selected. The selection 3, -1, 3, 5
    // gives m_readColumns 3, 5 and m_readIndex 0, 0, 0, 1, where the entry for -1 goes unused.
    m_readColumns.clear();
    m_readIndex.assign(m_selected.size(), 0);
    for (std::size_t i = 0; i < m_selected.size(); ++i)
    {
        if (m_selected[i] < 0)
            continue;
        auto at = std::find(m_readColumns.begin(), m_readColumns.end(), m_selected[i]);
        // Taken before push_back, which may invalidate the iterator; for a new column this is the
        // position it is about to get.
        m_readIndex[i] = static_cast<int>(at - m_readColumns.begin());
        if (at == m_readColumns.end())
            m_readColumns.push_back(m_selected[i]);
    }
    // A block from an earlier run may have been read for other columns, so it must not be reused.
    m_blockFirst = -1;
    m_blockRows = 0;
    m_firstStamp = m_record.GetRowCount() > 0 ? m_record.GetStamp(0) : 0;
    if (!CheckRecord())
        return kReadFailed;
    // The separator and digits come from the settings, so this has to follow ReadXml and precede
    // the first FillRow.
    m_record.SetFormat(m_decimalSeparator, m_numDigits, false);
    // Trace masks do not change during an export; asking once keeps the per-row line free.
    const bool trace = wxLog::IsAllowedTraceMask(wxString(kTraceMask));
    if (trace)
    {
        wxLogTrace(kTraceMask, "m_startIdx = %u", m_startIdx);
        wxLogTrace(kTraceMask, "m_endIdx = %u", m_endIdx);
    }

    const int rows = m_record.GetRowCount();
    if (rows <= 0)
    {
        m_error = "The recording holds no rows";
        return kNoRows;
    }
    int r = BeginFile();
    if (r < 0)
        return r;
    // A range from the settings may reach beyond the recording; the rows it names there do
    // not exist, so it ends at the last row. 64-bit steps cannot wrap around.
    const std::uint64_t end = std::min<std::uint64_t>(m_endIdx, static_cast<std::uint64_t>(rows) - 1);
    // ReadXml already turns 0 into 1, but it can be overridden, and a step of 0 would never end
    // the loop.
    const std::uint64_t step = m_nthValue ? m_nthValue : 1;
    const std::uint64_t span = end >= m_startIdx ? end - m_startIdx + 1 : 1;
    for (std::uint64_t row = m_startIdx; row <= end; row += step)
    {
        m_currentRow = static_cast<unsigned>(row);
        if (trace)
            wxLogTrace(kTraceMask, "m_currentRow = %u", m_currentRow);
        // Progress is reported before the row is written. With 200 rows the second gives 0.5,
        // which rounds to 1; with 10 rows the last reports 90.
        const double share = static_cast<double>(row - m_startIdx) * 100.0 / static_cast<double>(span);
        const int percent = static_cast<int>(std::floor(static_cast<float>(share) + 0.5f));
        if (!progress.Update(percent, wxString()))
        {
            // The lines written so far stay, as the user expects of a cancelled export.
            r = m_writer->Finish();
            if (r < 0)
            {
                m_error = m_writer->GetError();
                return r;
            }
            return kCancelled;
        }
        r = WriteDataRow();
        if (r < 0)
            return r;
    }
    r = m_writer->Finish();
    if (r < 0)
    {
        m_error = m_writer->GetError();
        return r;
    }
    return m_rowsLeftOut > 0 ? kRowsLeftOut : kOk;
}

wxString WTExportBase::GetResultMessage(int result) const
{
    // The reason is English text and goes untranslated below the translated sentence.
    const wxString reason = wxString::FromUTF8(m_error);
    switch (result)
    {
    case kOk:
        return _("Export complete");
    case kNoRows:
        return _("Export failed\nThe recording holds no values, so there is nothing to export.");
    case kRowsLeftOut:
        // Rows counted from 1, as a spreadsheet shows them.
        return wxString::Format(_("Export incomplete\nRows %u to %u were exported. %u later rows whose date and "
                                  "time lie in the chosen range were left out, the first of them row %u: the "
                                  "recording's date and time columns do not rise with its time stamps (a clock "
                                  "step or a repaired recording), so a range of times ends at the first row after "
                                  "its end time. Export from the recording's first to its last time to get every "
                                  "row."),
                                m_startIdx + 1, m_endIdx + 1, m_rowsLeftOut, m_firstRowLeftOut + 1);
    case kCancelled:
        return _("Export aborted");
    case kBadSettings:
        return _("Export failed\nThe export settings cannot be used:") + "\n" + reason;
    case kOpenFailed:
        return _("Export failed\nThe file could not be created:") + "\n" + reason;
    case kWriteFailed:
        return _("Export failed\nThe file could not be written (is the disk full?):") + "\n" + reason;
    default:
        return _("Export failed\nThe recording could not be read:") + "\n" + reason;
    }
}

} // namespace ovk
