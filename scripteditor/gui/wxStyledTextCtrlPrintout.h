#pragma once

#include "scripteditor/ScriptPageLayout.h"

#include <wx/print.h>

class wxStyledTextCtrl;

namespace ovk {

// Lays the lines of a styled text control out page by page for printing and the preview.
class wxStyledTextCtrlPrintout : public wxPrintout
{
public:
    wxStyledTextCtrlPrintout(wxStyledTextCtrl* control, const wxString& title);

    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;
    // The lines per page are taken from the page before the page count is asked for, so
    // that the count and the line ranges of the pages agree.
    void OnPreparePrinting() override;

    bool PrintLines(wxDC* dc, int page);
    int GetLinesPerPage() const { return m_linesPerPage; }

private:
    // Sets the scale and the lines per page for `dc`; the drawing area in W and H.
    void Layout(wxDC* dc, int& width, int& height);

    wxStyledTextCtrl* m_control;
    double m_scale = 1.0;
    int m_linesPerPage = ScriptPageLayout::kDefaultLinesPerPage;
};

} // namespace ovk
