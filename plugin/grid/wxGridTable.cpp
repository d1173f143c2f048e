/*
 * Answers the grid from the application: the shape and column names come from its current source,
 * the cell texts from the application itself. The source is fetched anew on each call, and without
 * one the table has no rows, no columns and empty labels.
 */
#include "plugin/grid/wxGridTable.h"

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/WTPlugSrc.h"

namespace ovk {

int wxGridTable::GetNumberRows()
{
    const WTPlugSrc* source = WTPlugApp::Get().GetSource();
    return source ? source->GetCount() : 0;
}

int wxGridTable::GetNumberCols()
{
    const WTPlugSrc* source = WTPlugApp::Get().GetSource();
    return source ? source->GetColumnCount() : 0;
}

bool wxGridTable::IsEmptyCell(int row, int col)
{
    const WTPlugSrc* source = WTPlugApp::Get().GetSource();
    // Rows may differ in length: with 3 values in a row, column 2 is filled and column 3 is empty.
    return !source || col >= source->GetValueCount(row);
}

wxString wxGridTable::GetValue(int row, int col)
{
    return WTPlugApp::Get().GetCellText(row, col);
}

void wxGridTable::SetValue(int, int, const wxString&)
{
    // The table is read-only.
}

wxString wxGridTable::GetColLabelValue(int col)
{
    const WTPlugSrc* source = WTPlugApp::Get().GetSource();
    return source ? source->GetValueName(col) : wxString();
}

} // namespace ovk
