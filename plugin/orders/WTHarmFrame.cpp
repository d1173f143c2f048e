#include "plugin/orders/WTHarmFrame.h"

#include "appbase/modal/WTModal.h"
#include "core/KMXDatatype.h"
#include "core/WTRecordFile.h"
#include "core/WTValueFormatter.h"
#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/WTPlugRecSrc.h"
#include "plugin/framework/WTPlugSrc.h"
#include "plugin/orders/WTHarmPlot.h"
#include "plugin/orders/WTHarmSource.h"
#include "plugin/plotwidgets/wxPlotterContainer.h"
#include "plugin/plotwidgets/wxPlotterGraphPainter.h"
#include "plugin/plotwidgets/wxPlotterLabelY.h"
#include "plugin/plotwidgets/wxPlotterRuler.h"

#include <cmath>

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

namespace ovk {

WTHarmFrame::WTHarmFrame()
    : WTPlotPluginFrame(_("Harmonics"), wxDefaultSize)
    , timer(this, kTimerId)
{
    Bind(wxEVT_TIMER, &WTHarmFrame::OnTimer, this, kTimerId);
    SetPackageIcon("plugin_orders");
    CreateBars();

    container = new wxPlotterContainer(this);
    container->AddScrollBar();
    plot = new WTHarmPlot(container);
    plot->SetYScale(kStartScale);
    wxPlotterContainerEntry entry;
    const wxPlotterContainerEntry& added =
        container->AddPlot(entry, wxPlotterContainer::WithYLabel | wxPlotterContainer::WithXLabel, plot);
    xCaption = added.xLabel;
    yCaption = added.yLabel;
    wxFont font = GetFont();
    font.SetPointSize(12);
    xCaption->SetFont(font);
    yCaption->SetFont(font);
    xCaption->SetLabel(_("harmonics"));
    yCaption->SetLabel(_("[none]"));

    source = new WTHarmSource;
    plot->harm = source;
    plot->source = source;
    new wxPlotterRulerX(plot);
    new wxPlotterRulerY(plot);

    wxPlotterStyle& s = plot->style;
    s.SetPen(wxPlotterStyle::PenGraph, wxPen(*wxBLACK, 1, wxPENSTYLE_TRANSPARENT));
    s.SetPen(wxPlotterStyle::PenHelpLines, wxPen(wxColour(247, 148, 71), 1, wxPENSTYLE_SHORT_DASH));
    s.SetPen(wxPlotterStyle::PenThinHelpLines, wxPen(wxColour(150, 150, 150), 1, wxPENSTYLE_SHORT_DASH));
    TakeThemeColours();
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        TakeThemeColours();
        plot->Redraw(wxPlotterWindow::RedrawAll);
        event.Skip();
    });
    // Labels at least this far apart; a live view of a few dozen bars has each bar several
    // pixels wide, and then the labels fall on every 2nd, 5th or 10th order as they fit, with
    // a mark on each bar between them.
    s.minDeltaX = 30;

    plot->SetGraphPainter(1);
    if (auto* bars = static_cast<wxPlotterGraphBars*>(plot->FindGraphPainter(1))) {
        bars->base = WTHarmSource::kBase;
        bars->gap = 2;
    }
    plot->SetYScaleMode(2);
    if (plot->rulerY) {
        plot->rulerY->minorTicks = true;
        plot->rulerY->labelText = [](double v) { return AxisText(v).utf8_string(); };
        // Help lines as far apart as on the linear axis: the default window spans some eight
        // decades in less than 200 pixels, and a line for every decade and its minor steps
        // would hide the bars.
        plot->rulerY->logGap = static_cast<int>(s.minDeltaY);
    }

    // Mouse events do not climb to the frame on every toolkit: bind them on the plot.
    plot->Bind(wxEVT_MOUSEWHEEL, &WTHarmFrame::OnMouseWheel, this);
    plot->Bind(wxEVT_LEFT_DOWN, &WTHarmFrame::OnPlotClick, this);
    Bind(wxEVT_MOUSEWHEEL, &WTHarmFrame::OnMouseWheel, this);
    WatchPointer(*plot);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(container, 1, wxEXPAND);
    SetSizer(sizer);

    timer.Start(kHintMs);
}

void WTHarmFrame::TakeThemeColours()
{
    // The chart and its rulers on the theme's view background, their texts in a colour that
    // reads on it; the bars a blue that stands out from a light or a dark background.
    const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour theme = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const bool dark = back.GetLuminance() < 0.5;
    const wxColour text = dark ? (theme.GetLuminance() >= 0.5 ? theme : wxColour(238, 238, 236))
                               : (theme.GetLuminance() < 0.5 ? theme : *wxBLACK);
    wxPlotterStyle& s = plot->style;
    s.SetBrush(wxPlotterStyle::BrushBackground, wxBrush(back, wxBRUSHSTYLE_SOLID));
    s.SetBrush(wxPlotterStyle::BrushRuler, wxBrush(back, wxBRUSHSTYLE_SOLID));
    s.SetBrush(wxPlotterStyle::BrushGraphFill,
               wxBrush(dark ? wxColour(98, 150, 235) : wxColour(31, 81, 165), wxBRUSHSTYLE_SOLID));
    s.SetColour(wxPlotterStyle::ColourText, text);
}

WTHarmFrame::~WTHarmFrame()
{
    timer.Stop();
    if (plot) {
        plot->source = nullptr;
        plot->harm = nullptr;
    }
    delete source;
}

wxMenuBar* WTHarmFrame::MakeMenuBar()
{
    wxMenuBar* bar = WTSharedPluginFrame::MakeMenuBar();
    auto* view = new wxMenu;
    view->AppendCheckItem(kCmdLogScale, _("Logarithmic scale"));
    view->AppendSeparator();
    view->Append(kCmdZoomOut, _("Zoom out"));
    view->Append(kCmdZoomIn, _("Zoom in"));
    view->Append(kCmdZoomToWindow, _("Zoom to window width"));
    bar->Append(view, _("View"));
    view->Check(kCmdLogScale, true);
    return bar;
}

wxToolBar* WTHarmFrame::MakeToolBar()
{
    wxToolBar* tools = WTSharedPluginFrame::MakeToolBar();
    tools->AddSeparator();
    AddZoomTools(*tools, kCmdZoomOut, kCmdZoomIn, kCmdZoomToWindow);
    return tools;
}

void WTHarmFrame::OnSourceChanged(WTEvent& event)
{
    WTSharedPluginFrame::OnSourceChanged(event);
    source->Changed();
    UpdateRange();
}

void WTHarmFrame::OnRequestRangesChanged(WTRqListChangeEvent& event)
{
    WTSharedPluginFrame::OnRequestRangesChanged(event);
    source->Changed();
    // A value taken away can leave another one first: the chart then shows that one. Bars the
    // user zoomed stay so unless there are others now or the axis labels took another width.
    const unsigned bars = source->count;
    const bool refit = TakeShownValue();
    UpdateRange();
    if (refit || source->count != bars) {
        plot->ZoomToWindow();
        plot->Redraw(wxPlotterWindow::RedrawAll);
    }
}

void WTHarmFrame::OnRequestListChanged(WTRqListChangeEvent& event)
{
    WTSharedPluginFrame::OnRequestListChanged(event);
    source->Changed();
    HandBackWhatHasNoOrders();
    TakeShownValue();
    UpdateRange();
    plot->ZoomToWindow();
    plot->Redraw(wxPlotterWindow::RedrawAll);
}

bool WTHarmFrame::TakeShownValue()
{
    const auto& requests = WTPlugApp::Get().GetRequestList();
    yCaption->SetLabel(WTHarmSource::ShowsOrders() ? requests.front().GetLabel(-1) : _("[none]"));
    // The axis labels take the format of the value now shown at once, so that the bars are
    // fitted to the width the ruler leaves them.
    const int width = plot->GetPlotRect().width;
    plot->UpdateRulers(2);
    container->Layout();
    return plot->GetPlotRect().width != width;
}

wxString WTHarmFrame::AxisText(double v)
{
    // The axis reads in the number format of the orders shown, as the hint does. Without
    // them the first value may be one the chart hands back, a date or a time among them;
    // the axis then reads as plain numbers in the plug-in's number format.
    WTValueList& values = WTPlugApp::Get().GetValueList();
    if (WTHarmSource::ShowsOrders())
        return values.Format(0, v);
    const WTNumberFormat& format = values.GetNumberFormat();
    WTValueFormatter plain(format.GetDigits(), format.GetSeparator(), KMX_DT_FLOAT, wxString(), true);
    return plain.Format(v);
}

void WTHarmFrame::HandBackWhatHasNoOrders()
{
    // Live and from a values recording the bars are a list value's orders; a harmonics
    // recording's rows are orders whatever its column. Without a source that is not known yet.
    WTPlugApp& app = WTPlugApp::Get();
    // Only the mode is wanted here: the held maximum stays for UpdateRange to compare with.
    const double held = source->maxHold;
    source->Update();
    source->maxHold = held;
    if (!app.GetSource() || source->fileMode)
        return;
    std::vector<WTRequest> refused;
    wxString names;
    const WTRequest* orders = nullptr;
    for (const WTRequest& r : app.GetRequestList()) {
        if (WTHarmSource::ShowsAsHarmonics(r)) {
            if (!orders)
                orders = &r;
            continue;
        }
        refused.push_back(r);
        names += (names.empty() ? "" : ", ") + r.GetLabel(-1);
    }
    if (orders) {
        shownOrders = *orders;
        hasShownOrders = true;
    }
    if (refused.empty())
        return;
    app.SendRemoveRequests(refused);
    // The chart holds one value, so a plain one picked in the value selection took the place
    // of the list value it showed: that one is asked for again, and the user does not have to
    // find it once more.
    if (!orders && hasShownOrders)
        app.SendRequestList({shownOrders}, false);
    WTMessageBox(wxString::Format(_("This chart shows the orders of a list value only: %s has none and was handed "
                                    "back to Wattora."),
                                  names),
                 _("Harmonics"), wxOK | wxICON_INFORMATION, this);
}

void WTHarmFrame::OnNewData()
{
    UpdateHint(true);
    UpdateRange();
}

void WTHarmFrame::UpdateRange()
{
    const double old = source->maxHold;
    source->Update();
    plot->Redraw(wxPlotterWindow::RedrawRead);
    if (old < source->maxHold)
        plot->SetYRange(source->maxHold, WTHarmSource::kBase);
    else
        source->maxHold = old;
    // Each data tick comes here: bars that stay put are not drawn again.
    if (plot->RedrawIfChanged())
        ++tickDraws;
}

void WTHarmFrame::Zoom(int direction)
{
    const int z = plot->xZoom;
    plot->SetXZoom(direction < 0 ? ZoomedIn(z) : ZoomedOut(z));
    UpdateRange();
}

void WTHarmFrame::OnMouseWheel(wxMouseEvent& event)
{
    Zoom(event.GetWheelRotation());
}

void WTHarmFrame::OnPlotClick(wxMouseEvent& event)
{
    plot->SetFocus();
    event.Skip();
}

void WTHarmFrame::OnTimer(wxTimerEvent&)
{
    UpdateHint(true);
}

void WTHarmFrame::OnMenu(wxCommandEvent& event)
{
    OnCommand(event);
    switch (event.GetId()) {
    case kCmdLogScale:
        plot->SetYScaleMode(event.IsChecked() ? 2 : 1);
        if (source->maxHold > WTHarmSource::kBase)
            plot->SetYRange(source->maxHold, WTHarmSource::kBase);
        UpdateRange();
        break;
    case kCmdZoomToWindow:
        plot->ZoomToWindow();
        plot->Redraw(wxPlotterWindow::RedrawAll);
        break;
    case kCmdZoomOut:
        Zoom(+1);
        break;
    case kCmdZoomIn:
        Zoom(-1);
        break;
    default:
        break;
    }
    UpdateHint();
}

void WTHarmFrame::UpdateHint(bool tick)
{
    WTPlugApp& app = WTPlugApp::Get();
    wxPoint at;
    const wxPlotterColumn* column = tick ? ColumnUnderPointerOnTick(*plot, at) : ColumnUnderPointer(*plot, at);
    if (!column) {
        plot->hint->Hide();
        return;
    }
    // Moving a window, even to where it is, repaints it.
    if (plot->hint->GetPosition() != wxPoint(50, 1))
        plot->hint->Move(50, 1);
    const wxString y = app.GetValueList().Format(0, column->max);
    const wxString label = wxString::FromUTF8(column->lastLabel);
    unsigned long n = 0;
    wxString text;
    WTPlugSrc* src = app.GetSource();
    if (source->fileMode && src && label.ToULong(&n) && n <= unsigned(INT_MAX)) {
        const wxString hz = FrequencyText(*src, int(n));
        text = wxString::Format(_("(Harmonic %s (%s Hz), y = %s)"), label, hz, y);
    } else {
        text = wxString::Format(_("(Harmonic %s, y = %s)"), label, y);
    }
    plot->hint->SetText(text);
    plot->hint->Show();
}

wxString WTHarmFrame::FrequencyText(WTPlugSrc& src, int record)
{
    // The recording's own formatter knows the column's type, but writes the digits and the
    // separator the file was opened with; the hint shows one number format, the user's, as
    // its y value, the axis, the table and the display do.
    auto* file = dynamic_cast<WTPlugRecSrc*>(&src) ? static_cast<WTPlugRecSrc&>(src).GetFile() : nullptr;
    if (!file || record < 0 || record >= file->GetRowCount() || !file->GetFormatter(0)) {
        wxString text;
        src.GetText(record, 0, text);
        return text;
    }
    const WTNumberFormat& format = WTPlugApp::Get().GetValueList().GetNumberFormat();
    WTValueFormatter formatter = *file->GetFormatter(0);
    formatter.SetDigits(format.GetDigits());
    formatter.SetSeparator(format.GetSeparator());
    formatter.SetWithUnit(false);
    return formatter.Format(file->GetValue(record, 0));
}

wxString WTHarmFrame::Describe() const
{
    wxString out;
    auto line = [&](const wxString& key, const wxString& value) { out << key << "\t" << value << "\n"; };
    line("count", wxString::Format("%u", source->count));
    line("drawn", wxString::Format("%lu", plot->drawCount));
    line("tickdrawn", wxString::Format("%lu", tickDraws));
    line("filemode", source->fileMode ? "1" : "0");
    line("maxhold", Exact(source->maxHold));
    line("lastrecord", wxString::Format("%u", source->lastRecord));
    line("xzoom", wxString::Format("%d", plot->xZoom));
    line("sizefits", wxString::Format("%lu", plot->sizeFits));
    line("ymode", wxString::Format("%d", plot->yMode));
    line("yscale", Exact(plot->yScale));
    line("zero", wxString::Format("%d", plot->zeroPixel));
    line("used", wxString::Format("%u", plot->usedColumns));
    DescribeArea(out, *plot);
    // One line per bar: its label, its magnitude and its height in pixels (0 for a gap).
    for (unsigned i = 0; i < plot->usedColumns && i < plot->columns.size(); ++i) {
        const wxPlotterColumn& c = plot->columns[i];
        line("bar", wxString::Format("%u\t", i) + wxString::FromUTF8(c.lastLabel) + "\t" +
                        (c.empty ? wxString("gap\t0")
                                 : Exact(c.max) + "\t" + wxString::Format("%d", c.maxPixel - plot->ValueToPixel(WTHarmSource::kBase))));
    }
    if (plot->rulerX) {
        wxClientDC dc(plot);
        dc.SetFont(*wxSWISS_FONT);  // the rulers' font
        line("xlabelevery", wxString::Format("%u", plot->rulerX->LabelEvery(dc)));
    }
    // One line per labelled tick of the y axis: its text, its value and its height in pixels
    // above the base line; then the number of help lines, labelled or not.
    if (plot->rulerY) {
        unsigned lines = 0;
        for (const wxPlotterRulerLabel* l = plot->rulerY->labels; l; l = l->next) {
            ++lines;
            if (!l->text.empty())
                line("ylabel", wxString::FromUTF8(l->text) + "\t" + Exact(l->value) + "\t" +
                                   wxString::Format("%d", l->y - plot->ValueToPixel(WTHarmSource::kBase)));
        }
        line("ylines", wxString::Format("%u", lines));
    }
    const auto rgb = [](const wxColour& c) { return wxString::Format("%d %d %d", c.Red(), c.Green(), c.Blue()); };
    line("background", rgb(plot->style.brushes[wxPlotterStyle::BrushBackground].GetColour()));
    line("textcolour", rgb(plot->style.colours[wxPlotterStyle::ColourText]));
    line("barcolour", rgb(plot->style.brushes[wxPlotterStyle::BrushGraphFill].GetColour()));
    line("ycaption", yCaption->GetLabel());
    line("xcaption", xCaption->GetLabel());
    const wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(kCmdLogScale) : nullptr;
    line("logmenu", item && item->IsChecked() ? "1" : "0");
    line("hint", plot->hint->IsShown() ? "1\t" + plot->hint->text : wxString("0"));
    line("pointerqueries", wxString::Format("%lu", pointerQueries));
    line("title", GetTitle());
    line("enabled", IsEnabled() ? "1" : "0");
    return out;
}

} // namespace ovk
