/*
 * Keeps the state that table formats share: the file name, the limits per file, the counts they
 * are checked against, and the list of finished files. CompleteFile commits the open output and
 * either records its path or copies its error text. MarkHeaderEnd takes its bases from the counts
 * at that moment, so it belongs between the last header line and the first data line. ReadXml and
 * WriteXml carry the name and limits through the settings element.
 */
#include "recording/export/WTTableWriterBase.h"

#include "recording/export/WTExportSettings.h"

#include <tinyxml.h>
#include <wx/filename.h>

#include <cstdio>

namespace ovk {

WTTableWriterBase::~WTTableWriterBase()
{
    // What was written stays, as with a plain file that is closed; a file whose writing
    // failed is removed by the output file itself.
    if (m_out.IsOpen() && !m_out.Failed())
        m_out.Commit();
}

std::string WTTableWriterBase::PathForFile(int counter) const
{
    if (m_maxRows == kNoLimit && m_maxFileSize == kNoLimit)
        return m_fileName;
    wxFileName name(wxString::FromUTF8(m_fileName));
    // Large enough for an underscore, any 32-bit int and the terminator; five digits are a minimum
    // width, so 100000 keeps all six.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "_%05i", counter);
    name.SetName(name.GetName() + suffix);
    return std::string(name.GetFullPath().utf8_str());
}

int WTTableWriterBase::CompleteFile()
{
    if (!m_out.IsOpen())
        return 0;
    if (!m_out.Commit())
    {
        m_error = m_out.GetError();
        return kWriteFailed;
    }
    // Reached only after a successful commit, so a failed file is never listed as written.
    m_written.push_back(m_out.GetPath());
    return 0;
}

void WTTableWriterBase::MarkHeaderEnd()
{
    // With a limit of 3 and four header lines the base is 4; with a limit of 5 it stays 0 and the
    // header uses up four lines.
    m_rowBase = m_maxRows != kNoLimit && m_rowsInFile >= m_maxRows ? m_rowsInFile : 0;
    m_sizeBase = m_maxFileSize != kNoLimit && m_out.Tell() >= m_maxFileSize ? m_out.Tell() : 0;
}

void WTTableWriterBase::WriteXml(TiXmlElement& element) const
{
    element.SetAttribute("filename", m_fileName.c_str());
    exportsettings::SetUnsigned(element, "maxnumrows", m_maxRows);
    exportsettings::SetUnsigned(element, "maxfilesize", m_maxFileSize);
}

bool WTTableWriterBase::ReadXml(const TiXmlElement& element)
{
    const char* name = element.Attribute("filename");
    if (!name)
    {
        m_error = "The export settings name no file";
        return false;
    }
    m_fileName = name;
    std::uint32_t rows = kNoLimit;
    std::uint64_t size = kNoLimit;
    // A limit that does not fit is refused: wrapping it would split at a size nobody chose.
    const auto r = exportsettings::GetUnsigned(element, "maxnumrows", rows);
    const auto s = exportsettings::GetSize(element, "maxfilesize", size);
    if (r == exportsettings::Read::OutOfRange || s == exportsettings::Read::OutOfRange)
    {
        // Both limits still hold their previous values here, but the file name has already been
        // replaced.
        m_error = "The split limit is too large";
        return false;
    }
    // A missing or unreadable limit means none.
    m_maxRows = r == exportsettings::Read::Ok ? rows : kNoLimit;
    m_maxFileSize = s == exportsettings::Read::Ok ? size : kNoLimit;
    return true;
}

} // namespace ovk
