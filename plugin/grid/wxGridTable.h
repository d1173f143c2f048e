#pragma once

#include <wx/grid.h>

namespace ovk {

// The table behind the plug-in's grid. It holds no values: every answer is read from the
// application's current source and value list when the grid asks, and the grid asks only for
// the cells it shows.
class wxGridTable : public wxGridTableBase
{
public:
    int GetNumberRows() override;
    int GetNumberCols() override;
    bool IsEmptyCell(int row, int col) override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    wxString GetColLabelValue(int col) override;
};

} // namespace ovk
