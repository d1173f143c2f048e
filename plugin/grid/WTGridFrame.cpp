#include "plugin/grid/WTGridFrame.h"

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/grid/WTGridCellRenderer.h"
#include "plugin/grid/WTGridView.h"
#include "plugin/grid/wxGridTable.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

namespace ovk {

WTGridFrame::WTGridFrame()
    : WTSharedPluginFrame(_("Table"), wxSize(400, 300))
{
    SetPackageIcon("plugin_grid");
    CreateBars();
    m_grid = new WTGridView(this);
    m_grid->EnableEditing(false);
    m_grid->DisableDragRowSize();
    m_grid->EnableDragColSize();
    m_grid->Bind(wxEVT_GRID_COL_SIZE, [this](wxGridSizeEvent& event) {
        m_userSized.insert(event.GetRowOrCol());
        event.Skip();
    });
    m_grid->DisableDragGridSize();
    m_grid->SetDefaultCellAlignment(wxALIGN_RIGHT, wxALIGN_BOTTOM);
    // Every cell of the table is text: its type's renderer is the one that draws them.
    m_grid->RegisterDataType(wxGRID_VALUE_STRING, new WTGridCellRenderer, new wxGridCellTextEditor);
    m_grid->SetDefaultRowSize(int(m_grid->GetDefaultRowSize() * 1.3), false);
    m_table = std::make_unique<wxGridTable>();
    // The grid draws its labels itself only with the table's header renderers at hand.
    m_table->CanHaveAttributes();
    m_grid->SetTable(m_table.get(), false, wxGrid::wxGridSelectCells);
    // Whatever way rows come into view (scroll bar, keys, a resize), they are measured before
    // the cells are drawn.
    m_grid->SetBeforeCellPaint([this] { FitDeferredInView(); });
    // The frame is drawn behind the grid at every repaint (some 5 % of the table's time
    // following at 1 kHz went into looking up the theme for it).
    KeepThemeDefaults();
}

WTGridFrame::~WTGridFrame()
{
    // The grid refers to the table until it goes: take it down first.
    delete m_grid;
    m_grid = nullptr;
}

wxMenuBar* WTGridFrame::MakeMenuBar()
{
    wxMenuBar* bar = WTSharedPluginFrame::MakeMenuBar();
    auto* view = new wxMenu;
    view->AppendCheckItem(kCmdFollow, _("Follow last value"));
    bar->Append(view, _("View"));
    view->Check(kCmdFollow, true);
    return bar;
}

wxToolBar* WTGridFrame::MakeToolBar()
{
    wxToolBar* tools = WTSharedPluginFrame::MakeToolBar();
    tools->AddSeparator();
    tools->AddTool(kCmdFollow, _("Scroll automatically"), LoadToolIcon("follow_down.png"),
                   _("Follow the current values"), wxITEM_CHECK);
    tools->ToggleTool(kCmdFollow, true);
    return tools;
}

void WTGridFrame::OnMenu(wxCommandEvent& event)
{
    OnCommand(event);
    if (event.GetId() != kCmdFollow)
        return;
    m_follow = event.IsChecked();
    if (m_follow)
        ScrollToLast();
}

void WTGridFrame::OnNewData()
{
    // Records never change once they are in the source: of what is on screen only the rows
    // that came in can differ, and nothing at all while they lie below the view.
    const int shown = m_grid->GetNumberRows();
    const bool reshaped = Sync(false);
    const int rows = m_grid->GetNumberRows();
    // The scroll range catches up at once when the table moves to the new rows anyway, else
    // now and then, so that the scroll bar's length stays about right while the user reads.
    if (m_grid->IsScrollRangeBehind() && (m_follow || m_rangeClock.Time() >= ScrollRangeMs())) {
        m_grid->CatchUpScrollRange();
        m_rangeClock.Start();
    }
    if (m_follow)
        ScrollToLast();
    FitDeferredInView();
    if (reshaped)
        m_grid->ForceRefresh();
    else
        m_grid->RefreshRows(shown, rows);
}

long WTGridFrame::ScrollRangeMs()
{
    static const long ms = [] {
        const char* text = std::getenv("WATTORA_GRID_SCROLL_RANGE_MS");
        const long v = text ? std::strtol(text, nullptr, 10) : 0;
        return v > 0 ? v : long(kScrollRangeMs);
    }();
    return ms;
}

void WTGridFrame::OnSourceChanged(WTEvent& event)
{
    WTSharedPluginFrame::OnSourceChanged(event);
    Sync(true);
    m_grid->ForceRefresh();
}

void WTGridFrame::OnRequestListChanged(WTRqListChangeEvent& event)
{
    WTSharedPluginFrame::OnRequestListChanged(event);
    Sync(true);
    m_grid->ForceRefresh();
}

void WTGridFrame::OnRequestRangesChanged(WTRqListChangeEvent& event)
{
    WTSharedPluginFrame::OnRequestRangesChanged(event);
    Sync(true);
    m_grid->ForceRefresh();
}

bool WTGridFrame::Sync(bool reattach)
{
    const int rows = m_table->GetNumberRows();
    const int cols = m_table->GetNumberCols();
    const int shown = m_grid->GetNumberRows();
    if (reattach || cols != m_grid->GetNumberCols() || rows < shown) {
        m_grid->SetTable(m_table.get(), false, wxGrid::wxGridSelectCells);
        m_userSized.clear();
        m_widestEstimate.clear();
        m_widestLabelEstimate = 0;
        m_deferredFrom = -1;
        m_deferredMeasured.clear();
        // A value's name with its unit is wider than the default column: the header would be
        // cut off. Columns grow to their label, never below the default width.
        for (int c = 0; c < m_grid->GetNumberCols(); ++c) {
            m_grid->AutoSizeColLabelSize(c);
            if (m_grid->GetColSize(c) < m_grid->GetDefaultColSize())
                m_grid->SetColSize(c, m_grid->GetDefaultColSize());
        }
        FitColumns(0, rows);
        return true;
    }
    if (rows > shown) {
        m_grid->AppendRowsQuietly(rows - shown);
        // Rows that come in below the view while the table does not follow them are measured
        // for the column widths only once they are about to be seen (formatting each of the
        // thousand new cells a second only to measure it was most of what the table spent
        // on them); the row labels' width follows the last row at once, as before.
        if (m_deferredFrom < 0 && !m_follow && !m_grid->RowsInView(shown, rows))
            m_deferredFrom = shown;
        if (m_deferredFrom < 0)
            FitColumns(shown, rows);
        else
            m_deferredMeasured.resize(size_t(rows - m_deferredFrom), false);
        FitRowLabels(rows - 1);
    }
    return false;
}

void WTGridFrame::FitDeferredInView()
{
    if (m_deferredFrom < 0)
        return;
    const int rows = m_grid->GetNumberRows();
    const auto [top, bottom] = m_grid->RowsShown();
    const int first = std::max(top, m_deferredFrom);
    const int last = std::min(bottom, rows - 1);
    std::vector<int> due;
    for (int r = first; r <= last; ++r) {
        const size_t at = size_t(r - m_deferredFrom);
        if (at < m_deferredMeasured.size() && !m_deferredMeasured[at]) {
            m_deferredMeasured[at] = true;
            due.push_back(r);
        }
    }
    WidenColumns(due);
}

void WTGridFrame::FitColumns(int first, int end)
{
    if (end <= first)
        return;
    std::vector<int> rows;
    if (end - first <= kMeasuredRows) {
        for (int r = first; r < end; ++r)
            rows.push_back(r);
    } else {
        for (int r = first; r < first + kMeasuredRows / 2; ++r)
            rows.push_back(r);
        for (int r = end - kMeasuredRows / 2; r < end; ++r)
            rows.push_back(r);
    }
    WidenColumns(rows);
    FitRowLabels(end - 1);
}

wxDC& WTGridFrame::MeasuringDc(std::optional<wxClientDC>& dc, const wxFont& font)
{
    // A device context only for the texts that are measured.
    if (!dc)
        dc.emplace(m_grid->GetGridWindow());
    dc->SetFont(font);
    return *dc;
}

void WTGridFrame::WidenColumns(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    std::optional<wxClientDC> dc;
    const wxFont cellFont = m_grid->GetDefaultCellFont();
    const int cols = m_grid->GetNumberCols();
    if (m_widestEstimate.size() != size_t(cols))
        m_widestEstimate.assign(size_t(cols), 0);
    for (int row : rows)
        for (int c = 0; c < cols; ++c) {
            if (m_userSized.count(c))
                continue;
            const wxString text = m_table->GetValue(row, c);
            const int estimate =
                m_cellWidths.EstimateWidth(cellFont, text, [&]() -> wxDC& { return MeasuringDc(dc, cellFont); });
            int& widest = m_widestEstimate[size_t(c)];
            if (estimate <= widest)
                continue;
            widest = estimate;
            const int w = MeasuringDc(dc, cellFont).GetTextExtent(text).x + kPadding;
            if (w > m_grid->GetColSize(c))
                m_grid->SetColSize(c, w);
        }
}

void WTGridFrame::FitRowLabels(int last)
{
    if (last < 0)
        return;
    std::optional<wxClientDC> dc;
    const wxFont labelFont = m_grid->GetLabelFont();
    const wxString text = m_table->GetRowLabelValue(last);
    const int estimate =
        m_labelWidths.EstimateWidth(labelFont, text, [&]() -> wxDC& { return MeasuringDc(dc, labelFont); });
    if (estimate > m_widestLabelEstimate) {
        m_widestLabelEstimate = estimate;
        const int label = MeasuringDc(dc, labelFont).GetTextExtent(text).x + kPadding;
        if (label > m_grid->GetRowLabelSize())
            m_grid->SetRowLabelSize(label);
    }
}

void WTGridFrame::ScrollToLast()
{
    m_grid->CatchUpScrollRange();
    m_grid->GetViewStart(&m_viewX, &m_viewY);
    m_grid->Scroll(m_viewX, INT_MAX);
}

wxString WTGridFrame::Describe(const wxArrayString& rows) const
{
    wxString out;
    const int n = m_grid->GetNumberRows();
    const int m = m_grid->GetNumberCols();
    const wxPoint pos = GetPosition();
    const wxSize size = GetSize();
    out << "title\t" << GetTitle() << "\n";
    out << "enabled\t" << (IsEnabled() ? 1 : 0) << "\n";
    out << "rows\t" << n << "\n";
    out << "cols\t" << m << "\n";
    out << "follow\t" << (m_follow ? 1 : 0) << "\n";
    out << "geometry\t" << pos.x << "\t" << pos.y << "\t" << size.x << "\t" << size.y << "\n";
    out << "lastvisible\t" << (n > 0 && m_grid->IsVisible(n - 1, 0, false) ? 1 : 0) << "\n";
    out << "firstvisible\t" << m_grid->GetFirstFullyVisibleRow() << "\n";
    out << "cellpaints\t" << m_grid->GetCellPaints() << "\n";
    out << "editable\t" << (m_grid->IsEditable() ? 1 : 0) << "\n";
    out << "dragcols\t" << (m_grid->CanDragColSize(0) ? 1 : 0) << "\n";
    if (const wxMenuBar* bar = GetMenuBar()) {
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
            out << "menu\t" << bar->GetMenuLabelText(i) << "\t";
            const wxMenuItemList& items = bar->GetMenu(i)->GetMenuItems();
            for (auto it = items.begin(); it != items.end(); ++it) {
                const wxMenuItem* item = *it;
                out << (it == items.begin() ? "" : "|")
                    << (item->IsSeparator() ? wxString("-") : item->GetItemLabelText())
                    << (item->IsCheckable() && item->IsChecked() ? "*" : "");
            }
            out << "\n";
        }
    }
    if (const wxToolBar* tools = GetToolBar())
        out << "followtool\t" << (tools->GetToolState(kCmdFollow) ? 1 : 0) << "\n";
    for (int c = 0; c < m; ++c)
        out << "label\t" << c << "\t" << m_grid->GetColLabelValue(c) << "\n";
    for (const wxString& r : rows) {
        long row = -1;
        if (r == "last")
            row = n - 1;
        else if (!r.ToLong(&row))
            continue;
        if (row < 0 || row >= n)
            continue;
        out << "rowlabel\t" << row << "\t" << m_grid->GetRowLabelValue(int(row)) << "\n";
        for (int c = 0; c < m; ++c)
            out << "cell\t" << row << "\t" << c << "\t" << m_grid->GetCellValue(int(row), c) << "\n";
        // What the cell renderer needs for each cell, beside what the column has.
        wxClientDC dc(m_grid->GetGridWindow());
        for (int c = 0; c < m; ++c) {
            wxGridCellAttr* attr = m_grid->GetOrCreateCellAttr(int(row), c);
            wxGridCellRenderer* renderer = attr->GetRenderer(m_grid, int(row), c);
            const wxSize best = renderer->GetBestSize(*m_grid, *attr, dc, int(row), c);
            renderer->DecRef();
            attr->DecRef();
            out << "fit\t" << row << "\t" << c << "\t" << best.x << "\t" << m_grid->GetColSize(c) << "\n";
        }
    }
    return out;
}

} // namespace ovk
