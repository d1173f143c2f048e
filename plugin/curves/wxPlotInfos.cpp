#include "plugin/curves/wxPlotInfos.h"

#include "plugin/curves/WTPlotFrame.h"
#include "plugin/curves/wxPlotSource.h"
#include "plugin/framework/gui/WTPlugApp.h"

#include <wx/dcclient.h>

namespace ovk {

wxPlotInfos::wxPlotInfos(WTPlotFrame* owner)
    : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "panel")
    , frame(owner)
    , timer(this)
{
    SetBackgroundColour(*wxWHITE);
    // Its own background, so its own text colour too (dark themes give light text).
    SetForegroundColour(*wxBLACK);
    wxFont font = GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    SetFont(font);
    int w = 0, h = 0;
    GetTextExtent("Height", &w, &h);
    SetMinSize(wxSize(-1, 2 * h + 15));
    Bind(wxEVT_PAINT, &wxPlotInfos::OnPaint, this);
    Bind(wxEVT_TIMER, &wxPlotInfos::OnTimer, this);
    timer.Start(kRefreshMs);
}

wxPlotInfos::~wxPlotInfos()
{
    timer.Stop();
}

wxString wxPlotInfos::GetFirstLine() const
{
    const auto& requests = WTPlugApp::Get().GetRequestList();
    if (requests.empty())
        return _("No value selected");
    return wxString::Format(_("Plotting %s"), requests.front().GetLabel(-1));
}

wxString wxPlotInfos::GetSecondLine() const
{
    return wxString::Format(_("Plotted values: %u"), frame->GetSource()->count);
}

void wxPlotInfos::OnTimer(wxTimerEvent&)
{
    if (GetFirstLine() + "\n" + GetSecondLine() != painted)
        Refresh(true);
}

void wxPlotInfos::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    ++paintCount;
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);
    int w = 0, h = 0;
    dc.GetTextExtent("Height", &w, &h);
    const wxString first = GetFirstLine(), second = GetSecondLine();
    dc.DrawText(first, 5, 5);
    dc.DrawText(second, 5, h + 10);
    painted = first + "\n" + second;
}

} // namespace ovk
