#include "recording/export/WTCSVWriter.h"

#include "recording/export/WTExportSettings.h"

#include <tinyxml.h>

namespace ovk {

WTCSVWriter::WTCSVWriter() = default;

void WTCSVWriter::AppendCell(const std::string& cell, char separator, std::string& line)
{
    // A value name, a comment or a unit may hold the separator or a line break; quoted, it
    // stays one cell for a spreadsheet or a CSV reader. Every other cell goes out as it is.
    if (cell.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos)
    {
        line += cell;
        return;
    }
    line += '"';
    for (char c : cell)
    {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

int WTCSVWriter::BeginFile()
{
    ++m_fileCounter;
    const int done = CompleteFile();
    m_rowsInFile = 0;
    m_rowBase = 0;
    m_sizeBase = 0;
    if (done < 0)
        return done;
    if (!m_out.Open(PathForFile(m_fileCounter)))
    {
        m_error = m_out.GetError();
        return kOpenFailed;
    }
    return 0;
}

int WTCSVWriter::Finish()
{
    return CompleteFile();
}

int WTCSVWriter::WriteRow(const Row& cells, bool ignoreLimits)
{
    if (!m_out.IsOpen())
        return kNoFile;
    if (cells.empty())
        return kRowWritten;
    if (!ignoreLimits && m_maxRows != kNoLimit && m_rowsInFile - m_rowBase >= m_maxRows)
        return kRowLimit;
    // Counted before the size test, so a row refused for its size has been counted.
    ++m_rowsInFile;
    m_line.clear();
    m_line.reserve(20 * cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        if (i)
            m_line += m_separator;
        AppendCell(cells[i], m_separator, m_line);
    }
    m_line += '\n';
    // Positions are 64-bit, so "no limit" really is none, also beyond 4 GiB.
    if (!ignoreLimits && m_maxFileSize != kNoLimit && m_out.Tell() - m_sizeBase + m_line.size() > m_maxFileSize)
        return kSizeLimit;
    if (!m_out.Write(m_line.data(), m_line.size()))
    {
        m_error = m_out.GetError();
        return kWriteFailed;
    }
    return kRowWritten;
}

void WTCSVWriter::WriteXml(TiXmlElement& element) const
{
    WTTableWriterBase::WriteXml(element);
    exportsettings::SetChar(element, "csvseparator", m_separator);
}

bool WTCSVWriter::ReadXml(const TiXmlElement& element)
{
    if (exportsettings::GetFirstChar(element, "csvseparator", m_separator) != exportsettings::Read::Ok)
        m_separator = ';';
    return WTTableWriterBase::ReadXml(element);
}

} // namespace ovk
