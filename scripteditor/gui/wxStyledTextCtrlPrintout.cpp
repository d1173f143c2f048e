#include "scripteditor/gui/wxStyledTextCtrlPrintout.h"

#include <wx/dc.h>
#include <wx/stc/stc.h>

#include <algorithm>

namespace ovk {

namespace {
constexpr int kMargin = 50;
}

wxStyledTextCtrlPrintout::wxStyledTextCtrlPrintout(wxStyledTextCtrl* control, const wxString& title)
    : wxPrintout(title), m_control(control)
{
}

void wxStyledTextCtrlPrintout::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo)
{
    *minPage = 1;
    *maxPage = ScriptPageLayout::PageCount(m_control->GetLineCount(), m_linesPerPage);
    *selFrom = 1;
    *selTo = *maxPage;
}

bool wxStyledTextCtrlPrintout::HasPage(int page)
{
    return ScriptPageLayout::HasPage(page, m_control->GetLineCount(), m_linesPerPage);
}

void wxStyledTextCtrlPrintout::OnPreparePrinting()
{
    wxDC* dc = GetDC();
    if (dc == nullptr)
        return;
    int width = 0;
    int height = 0;
    Layout(dc, width, height);
}

void wxStyledTextCtrlPrintout::Layout(wxDC* dc, int& width, int& height)
{
    int ppiPrinterX = 0, ppiPrinterY = 0, ppiScreenX = 0, ppiScreenY = 0;
    GetPPIPrinter(&ppiPrinterX, &ppiPrinterY);
    GetPPIScreen(&ppiScreenX, &ppiScreenY);
    const double ratio = ppiScreenX > 0 && ppiPrinterX > 0 ? static_cast<double>(ppiPrinterX) / ppiScreenX : 1.0;
    int dcWidth = 0, dcHeight = 0;
    dc->GetSize(&dcWidth, &dcHeight);
    int pageWidth = 0, pageHeight = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    const int w = std::max(dcWidth - kMargin, 1);
    m_scale = pageWidth > 0 ? static_cast<double>(w) / pageWidth * ratio : 1.0;
    if (!(m_scale > 0))
        m_scale = 1.0;
    if (IsPreview()) {
        width = dcWidth;
        height = dcHeight;
    } else {
        width = pageWidth;
        height = pageHeight;
    }
    const int lineHeight = ScriptPageLayout::LineHeight(m_control->GetClientSize().y, m_control->LinesOnScreen());
    m_linesPerPage = ScriptPageLayout::LinesPerPage(height, lineHeight, m_scale);
    if (IsPreview()) {
        width = static_cast<int>(width / m_scale);
        height = static_cast<int>(height / m_scale);
    }
}

bool wxStyledTextCtrlPrintout::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    if (dc == nullptr)
        return false;
    int width = 0, height = 0;
    Layout(dc, width, height);
    dc->SetUserScale(m_scale, m_scale);
    PrintLines(dc, page);
    dc->SetDeviceOrigin(0, 0);
    dc->SetUserScale(1.0, 1.0);
    return true;
}

bool wxStyledTextCtrlPrintout::PrintLines(wxDC* dc, int page)
{
    int width = 0, height = 0;
    const double scale = m_scale;
    Layout(dc, width, height);
    m_scale = scale;
    int first = 0, last = 0;
    ScriptPageLayout::PageLines(page, m_linesPerPage, m_control->GetLineCount(), first, last);
    if (first >= last)
        return false;
    const int start = m_control->PositionFromLine(first);
    const int end = last < m_control->GetLineCount() ? m_control->PositionFromLine(last) : m_control->GetLength();
    const wxRect area(kMargin, kMargin, width, height);
    m_control->FormatRange(true, start, end, dc, dc, area, area);
    return true;
}

} // namespace ovk
