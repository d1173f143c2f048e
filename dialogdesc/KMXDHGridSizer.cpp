/*
 * Parses a GRIDSIZER with its children, checks the growable rows and columns against the grid's
 * size, and creates the sizer through the factory.
 */
#include "dialogdesc/KMXDHGridSizer.h"

#include "dialogdesc/KMXDLex.h"
#include "dialogdesc/KMXDWidgetFactory.h"

#include <wx/log.h>

const char* KMXDHGridSizer::Parse(const char* pos)
{
    const char* p = ParseChildren(pos);
    if (!p)
        return nullptr;
    // Checked here and not in HandleParameter, so it does not matter whether GROWCOLS or COLS was
    // read first. With COLS 3 the indexes 0 to 2 pass; with COLS 0 none does.
    for (int col : m_growCols) {
        if (col < 0 || col >= m_cols) {
            wxLogError(wxS("invalid growcols value for gridsizer, ID %d"), GetId());
            return nullptr;
        }
    }
    for (int row : m_growRows) {
        // ROWS 0 sets no upper limit for the index.
        if (row < 0 || (m_rows != 0 && row >= m_rows)) {
            wxLogError(wxS("invalid growrows value for gridsizer, ID %d"), GetId());
            return nullptr;
        }
    }
    return p;
}

wxObject* KMXDHGridSizer::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateGridSizer(*this) : nullptr;
}

bool KMXDHGridSizer::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "ROWS")
        return TakeNumber(name, value, 0, kMaxCells, m_rows);
    if (name == "COLS")
        return TakeNumber(name, value, 0, kMaxCells, m_cols);
    if (name == "GROWCOLS")
        return KMXDParseIntList(value, m_growCols);
    if (name == "GROWROWS")
        return KMXDParseIntList(value, m_growRows);
    return HandleContainerParameter(name, value);
}
