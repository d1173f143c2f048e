#pragma once

#include "plugin/framework/gui/WTSharedPluginFrame.h"
#include "plugin/grid/WTGridText.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <wx/dcclient.h>
#include <wx/stopwatch.h>

namespace ovk {

class WTGridView;
class wxGridTable;

// The table plug-in's window: one row per record of the current source, one column per
// requested value, following the newest row unless the user turns that off.
class WTGridFrame : public WTSharedPluginFrame
{
public:
    static constexpr int kCmdFollow = kCmdFirstOwn;

    WTGridFrame();
    ~WTGridFrame() override;

    wxMenuBar* MakeMenuBar() override;
    wxToolBar* MakeToolBar() override;
    void OnMenu(wxCommandEvent& event) override;
    void OnNewData() override;
    void OnSourceChanged(WTEvent& event) override;
    void OnRequestListChanged(WTRqListChangeEvent& event) override;
    void OnRequestRangesChanged(WTRqListChangeEvent& event) override;

    bool IsFollowing() const { return m_follow; }
    WTGridView* GetGrid() const { return m_grid; }
    // What a test reads back: counts, labels, the cells of the given rows ("last" for the
    // last one), scroll state, title and geometry, one tab-separated line each.
    wxString Describe(const wxArrayString& rows) const;

private:
    // The grid takes the table's current row and column counts. A new shape (other columns,
    // fewer rows) gives it the table anew; rows that only were appended are announced, so
    // that the user's selection and cursor stay, and nothing is redrawn for them. True when
    // the table was given anew.
    bool Sync(bool reattach);
    void ScrollToLast();
    // Widens the columns to the cells of rows [first, end) (a bounded sample of a long
    // stretch) and the row labels to the last row's; a column the user sized stays as it is.
    // A text is laid out only when its estimated width exceeds the widest estimate its column
    // was measured for, so that the thousand new rows a second cost no layout once the
    // columns have their width.
    void FitColumns(int first, int end);
    // Widens the columns to the cells of the given rows.
    void WidenColumns(const std::vector<int>& rows);
    // Widens the row labels to the label of row `last`.
    void FitRowLabels(int last);
    // Measures the rows in view that came in unmeasured while the table did not follow.
    void FitDeferredInView();
    wxDC& MeasuringDc(std::optional<wxClientDC>& dc, const wxFont& font);

    // Rows measured per call at most: the first and the last of a longer stretch, so that a
    // recording of a million rows opens at once and still shows its time column whole.
    static constexpr int kMeasuredRows = 200;
    // The cell renderer's own margins on both sides, and a little air.
    static constexpr int kPadding = 12;
    // While rows come in out of view and the table does not follow them, the scroll bar's
    // range catches up at most this often (each time the toolkit repaints every cell);
    // WATTORA_GRID_SCROLL_RANGE_MS overrides it.
    static constexpr long kScrollRangeMs = 2000;
    static long ScrollRangeMs();

    WTGridView* m_grid = nullptr;
    std::unique_ptr<wxGridTable> m_table;
    bool m_follow = true;
    std::set<int> m_userSized;
    // Per column, the widest estimate of a text its width was measured for.
    std::vector<int> m_widestEstimate;
    int m_widestLabelEstimate = 0;
    // The first row not measured when it came in (-1: none), and which rows from there on
    // were measured since.
    int m_deferredFrom = -1;
    std::vector<bool> m_deferredMeasured;
    WTGridText m_cellWidths;
    WTGridText m_labelWidths;
    wxStopWatch m_rangeClock;
    int m_viewX = 0;
    int m_viewY = 0;
};

} // namespace ovk
