#pragma once

#include <vector>

#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

class wxPlotterLabelY;
class wxPlotterWindow;

struct wxPlotterContainerEntry
{
    wxPlotterWindow* plot = nullptr;
    wxStaticText* xLabel = nullptr;
    wxPlotterLabelY* yLabel = nullptr;
};

// Holds plot windows with their captions and one horizontal scroll bar that moves the first
// shown index of every plot at once.
class wxPlotterContainer : public wxPanel
{
public:
    enum { WithYLabel = 1, WithXLabel = 2 };

    explicit wxPlotterContainer(wxWindow* parent);

    void AddScrollBar();
    // Adds plot (a new one when null) with the captions that flags ask for.
    wxPlotterContainerEntry& AddPlot(wxPlotterContainerEntry& entry, int flags, wxPlotterWindow* plot = nullptr);
    virtual void OnScroll(wxScrollEvent& event);
    // Puts the scroll bar on window's view and moves the other plots along.
    void SyncScrollBar(wxPlotterWindow* window);
    wxSize GetPlotAreaSize() const;

    std::vector<wxPlotterContainerEntry> entries;
    wxScrollBar* scrollBar = nullptr;
    wxFlexGridSizer* gridSizer = nullptr;
    wxBoxSizer* boxSizer = nullptr;
    bool syncing = false;

    // While the view stays where it is, a range that grows (live values arriving beyond it)
    // is set at most this often: each setting repaints the bar, and where the thumb stands
    // within a growing series matters to the eye by the second, not by the tick. Nor is it
    // set at all while the thumb would stay on the same pixels: over a long series a few
    // values more a tick move nothing on the bar. (A drag to the end then stops short of the
    // newest values by what came in since the last setting, or by less than one pixel's
    // values.)
    static constexpr int kScrollBarRefreshMs = 1000;

    // How often the scroll bar was set (tests count them).
    unsigned long scrollBarSets = 0;

private:
    void ApplyScrollBar(int pos, int thumb, int range);
    // Whether the thumb of this setting lies on other pixels than the one shown.
    bool ThumbMoves(int pos, int thumb, int range) const;
    void OnDeferred(wxTimerEvent& event);

    // The scroll bar as last set, and when; the setting that waits.
    struct Setting
    {
        int pos = -1, thumb = -1, range = -1;
        long long atMs = 0;
    } shown, pending;
    // Sets the waiting range when no later setting came first.
    wxTimer deferred;

    wxDECLARE_EVENT_TABLE();
};
