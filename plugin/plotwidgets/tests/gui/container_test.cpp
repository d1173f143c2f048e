/*
 * Checks the container's shared scroll bar, the hint window and the upright caption by handing
 * made-up events straight to the event handlers. In the first test a redraw of one plot sets the
 * scroll bar and the other plot's first index, and scroll events then travel back from the bar to
 * both plots. The second test follows a mouse event from the hint to the plot beneath it.
 */
#include <wx/scrolbar.h>

#include "plugin/plotwidgets/tests/gui/PlotFixture.h"
#include "plugin/plotwidgets/wxPlotHint.h"
#include "plugin/plotwidgets/wxPlotterContainer.h"
#include "plugin/plotwidgets/wxPlotterLabelY.h"

TEST(PlotContainer, TwoPlotsShareTheScrollBar)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "container", wxDefaultPosition, wxSize(640, 480));
    auto* c = new wxPlotterContainer(frame);
    c->AddScrollBar();
    wxPlotterContainerEntry e1, e2;
    auto& a = c->AddPlot(e1, 3);
    wxPlotterWindow* p1 = a.plot;
    ASSERT_NE(nullptr, a.xLabel);
    ASSERT_NE(nullptr, a.yLabel);
    wxPlotterWindow* p2 = c->AddPlot(e2, 0).plot;
    TestSource s1(std::vector<double>(5000, 1.0)), s2(std::vector<double>(3000, 2.0));
    p1->source = &s1;
    p2->source = &s2;
    frame->Show();
    p1->SetSize(0, 0, 600, 100);
    p2->SetSize(0, 200, 600, 100);
    for (auto* p : {p1, p2}) {
        wxSizeEvent ev(wxSize(600, 100));
        ev.SetEventObject(p);
        p->GetEventHandler()->ProcessEvent(ev);
    }
    // A zoom of -3 gives each value 3 pixels, so the 600 pixel width shows 600 / 3 = 200 values:
    // the thumb and page size expected below.
    p1->xZoom = -3;
    p1->firstIndex = 100;
    p1->Redraw(8);
    EXPECT_EQ(100, c->scrollBar->GetThumbPosition());
    EXPECT_EQ(200, c->scrollBar->GetThumbSize());
    EXPECT_EQ(200, c->scrollBar->GetPageSize());
    EXPECT_EQ(5000, c->scrollBar->GetRange());
    EXPECT_EQ(100u, p2->firstIndex);

    // Scrolling moves both and switches follow off; a position beyond a source leaves it.
    p2->SetFlags(wxPlotterWindow::OptionFollow);
    wxScrollEvent ev(wxEVT_SCROLL_THUMBTRACK, c->scrollBar->GetId(), 2000);
    ev.SetEventObject(c->scrollBar);
    c->GetEventHandler()->ProcessEvent(ev);
    EXPECT_EQ(2000u, p1->firstIndex);
    EXPECT_EQ(2000u, p2->firstIndex);
    EXPECT_EQ(0u, p2->options & wxPlotterWindow::OptionFollow);
    // Position 4000 lies within the first source's 5000 values but beyond the second's 3000, so
    // the second plot stays at 2000.
    wxScrollEvent far(wxEVT_SCROLL_THUMBTRACK, c->scrollBar->GetId(), 4000);
    far.SetEventObject(c->scrollBar);
    c->GetEventHandler()->ProcessEvent(far);
    EXPECT_EQ(4000u, p1->firstIndex);
    EXPECT_EQ(2000u, p2->firstIndex);
    EXPECT_EQ(c->GetClientSize().y - c->scrollBar->GetSize().y, c->GetPlotAreaSize().y);
    frame->Destroy();
}

TEST(PlotContainer, HintSizesToTextAndPassesMouseOn)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "hint", wxDefaultPosition, wxSize(400, 300));
    auto* plot = new wxPlotterWindow(frame);
    auto* hint = new ovk::wxPlotHint(plot);
    hint->Move(30, 40);
    hint->SetText("(x = 12 y = 3,5)");
    const wxSize s = hint->GetSize();
    EXPECT_GT(s.x, 4);
    EXPECT_EQ(wxPoint(30, 40), hint->GetPosition());
    hint->SetText("(x = 12 y = 3,5)");
    EXPECT_EQ(s, hint->GetSize());
    int seenX = -1;
    plot->Bind(wxEVT_MOTION, [&](wxMouseEvent& e) {
        seenX = e.GetX();
        e.Skip();
    });
    wxMouseEvent m(wxEVT_MOTION);
    m.SetPosition(wxPoint(5, 5));
    hint->GetEventHandler()->ProcessEvent(m);
    // The hint stands at x 30 and the pointer at 5 inside it, so the plot must see 30 + 5 = 35 in
    // its own coordinates.
    EXPECT_EQ(35, seenX);
    auto* label = new wxPlotterLabelY(frame, "Voltage U1");
    const wxSize best = label->GetBestSize();
    // The caption runs upwards, so the length of its text counts as height.
    EXPECT_GT(best.y, best.x);
    frame->Destroy();
}
