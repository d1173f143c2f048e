/*
 * Lays plots out in rows of a two-column grid, caption left and plot right, and keeps their first
 * shown index in step with one scroll bar below. Movement runs two ways: OnScroll carries the
 * bar's position to the plots, and SyncScrollBar carries one plot's view to the bar and to the
 * other plots. Both raise syncing around their redraws, which makes SyncScrollBar return at once
 * if a redraw calls it. Bar settings go through ApplyScrollBar, directly or later by way of
 * pending and the timer.
 */
#include "plugin/plotwidgets/wxPlotterContainer.h"

#include "plugin/plotwidgets/wxPlotterLabelY.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

#include <wx/time.h>

#include <algorithm>
#include <cmath>
#include <utility>

wxBEGIN_EVENT_TABLE(wxPlotterContainer, wxPanel)
    EVT_SCROLL(wxPlotterContainer::OnScroll)
wxEND_EVENT_TABLE()

wxPlotterContainer::wxPlotterContainer(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      deferred(this)
{
    Bind(wxEVT_TIMER, &wxPlotterContainer::OnDeferred, this, deferred.GetId());
    // Drawn behind its plots at every refresh: as the plot window, it keeps the theme's
    // default font and colours rather than looking them up for each paint.
    m_font = GetFont();
    m_foregroundColour = GetForegroundColour();
    m_backgroundColour = GetBackgroundColour();
    gridSizer = new wxFlexGridSizer(2, 0, 0);
    gridSizer->AddGrowableCol(1);
    boxSizer = new wxBoxSizer(wxVERTICAL);
    boxSizer->Add(gridSizer, 1, wxEXPAND);
    SetSizer(boxSizer);
}

void wxPlotterContainer::AddScrollBar()
{
    if (scrollBar)
        return;
    scrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL, wxDefaultValidator,
                                "scrollBar");
    boxSizer->Add(scrollBar, 0, wxEXPAND);
}

// Each call fills exactly two grid cells, so the entry's index is also its row number for
// AddGrowableRow. The caller's entry is filled in and a copy is stored; the returned reference
// points at that copy and stays valid only until a later call makes the vector reallocate.
wxPlotterContainerEntry& wxPlotterContainer::AddPlot(wxPlotterContainerEntry& entry, int flags,
                                                     wxPlotterWindow* plot)
{
    const std::size_t i = entries.size();
    if (!plot)
        plot = new wxPlotterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER);
    wxPlotterLabelY* yLabel = nullptr;
    if (flags & WithYLabel) {
        yLabel = new wxPlotterLabelY(this, wxEmptyString);
        gridSizer->Add(yLabel, 0, wxALIGN_CENTER_VERTICAL);
    } else {
        // An empty spacer holds the caption's cell, otherwise the plot would slide into the first
        // column.
        gridSizer->Add(0, 0);
    }
    wxStaticText* xLabel = nullptr;
    if (flags & WithXLabel) {
        xLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "staticText");
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(plot, 1, wxEXPAND);
        column->Add(xLabel, 0, wxALIGN_CENTER_HORIZONTAL);
        gridSizer->Add(column, 1, wxEXPAND);
    } else {
        gridSizer->Add(plot, 1, wxEXPAND);
    }
    plot->SetContainer(this);
    gridSizer->AddGrowableRow(i);
    entry.plot = plot;
    entry.xLabel = xLabel;
    entry.yLabel = yLabel;
    entries.push_back(entry);
    return entries.back();
}

void wxPlotterContainer::OnScroll(wxScrollEvent& event)
{
    if (!scrollBar || event.GetEventObject() != scrollBar)
        return;
    const int pos = event.GetPosition();
    if (pos < 0)
        return;
    for (auto& e : entries) {
        wxPlotterWindow* p = e.plot;
        // Plots whose series ends at or before pos keep their view: with 100 values, pos 99 is
        // accepted and pos 100 skipped.
        if (p->firstIndex == static_cast<unsigned>(pos) || !p->source ||
            p->source->count <= static_cast<unsigned>(pos))
            continue;
        p->ClearFlags(wxPlotterWindow::OptionFollow);
        p->firstIndex = static_cast<unsigned>(pos);
        syncing = true;
        p->Redraw(wxPlotterWindow::RedrawAll);
        syncing = false;
    }
}

void wxPlotterContainer::SyncScrollBar(wxPlotterWindow* window)
{
    if (!scrollBar || syncing || !window)
        return;
    const int stepPixels = wxPlotterStepPixels(window->xZoom);
    const int w = window->GetClientSize().x;
    const unsigned count = window->source ? window->source->count : 0;
    const int range = static_cast<int>(std::min<unsigned>(count, INT32_MAX));
    const int thumb = w / stepPixels;
    const int pos = static_cast<int>(std::min<unsigned>(window->firstIndex, INT32_MAX));
    const long long now = wxGetUTCTimeMillis().GetValue();
    // A range that only grew (new values beyond the view) waits a little, the view never.
    const bool viewMoved = pos != shown.pos || thumb != shown.thumb;
    // A shrunken range or the first setting (shown.range is -1) is not growth and is applied at
    // once. With range 1000 shown, 1010 arriving 400 ms later with the view unmoved goes to
    // pending if the thumb would shift by a pixel, and is applied directly from 1000 ms on.
    const bool grewOnly = range > shown.range && shown.range > 0;
    if (!viewMoved && grewOnly && !ThumbMoves(pos, thumb, range)) {
        // Nothing on the bar would change.
    } else if (viewMoved || (range != shown.range && (!grewOnly || now - shown.atMs >= kScrollBarRefreshMs))) {
        ApplyScrollBar(pos, thumb, range);
    } else if (range != shown.range) {
        pending = {pos, thumb, range, now};
        // A running timer is left alone, so steady growth replaces the waiting values without
        // pushing back the moment they are set.
        if (!deferred.IsRunning())
            deferred.StartOnce(kScrollBarRefreshMs);
    }
    syncing = true;
    for (auto& e : entries) {
        wxPlotterWindow* p = e.plot;
        if (p == window || p->firstIndex == window->firstIndex || !p->source ||
            p->source->count <= window->firstIndex)
            continue;
        p->ClearFlags(wxPlotterWindow::OptionFollow);
        p->firstIndex = window->firstIndex;
        p->Redraw(wxPlotterWindow::RedrawAll);
    }
    syncing = false;
}

// Compares the thumb's rounded pixel ends. On a 200 pixel trough with pos 0 and thumb 100, going
// from range 1000 to 1001 keeps the end at pixel 20, while 1100 gives 18 and counts as a move.
bool wxPlotterContainer::ThumbMoves(int pos, int thumb, int range) const
{
    // Both ranges are divisors below, so without two positive ones the answer is simply yes.
    if (!scrollBar || shown.range <= 0 || range <= 0)
        return true;
    const double trough = std::max(1, scrollBar->GetClientSize().x);
    // The thumb's first and last pixel on the trough, as the bar draws it (within a pixel).
    auto pixels = [trough](int p, int t, int r) {
        const double end = std::min<double>(r, double(p) + std::max(0, t));
        return std::pair<long, long>(std::lround(p * trough / r), std::lround(end * trough / r));
    };
    return pixels(pos, thumb, range) != pixels(shown.pos, shown.thumb, shown.range);
}

void wxPlotterContainer::ApplyScrollBar(int pos, int thumb, int range)
{
    // A setting still waiting is superseded by this one, so its timer must not fire afterwards.
    deferred.Stop();
    ++scrollBarSets;
    shown = {pos, thumb, range, wxGetUTCTimeMillis().GetValue()};
    scrollBar->SetScrollbar(pos, thumb, range, thumb, true);
}

void wxPlotterContainer::OnDeferred(wxTimerEvent&)
{
    if (scrollBar && pending.range != shown.range)
        ApplyScrollBar(pending.pos, pending.thumb, pending.range);
}

wxSize wxPlotterContainer::GetPlotAreaSize() const
{
    wxSize s = GetClientSize();
    if (scrollBar)
        s.y -= scrollBar->GetSize().y;
    return s;
}
