/*
 * Draws a gapped sine series through painters 0, 1 and 2 and then a short series as logarithmic
 * bars, saving the plot's bitmap as a PNG after each.
 */
#include <cstdlib>

#include "plugin/plotwidgets/tests/gui/PlotFixture.h"
#include "plugin/plotwidgets/wxPlotterGraphPainter.h"

class PlotRender : public PlotFixture
{
};

// Not a check: writes pictures to look at when WT_PLOT_PNG_DIR is set.
TEST_F(PlotRender, WritesPictures)
{
    const char* dir = std::getenv("WT_PLOT_PNG_DIR");
    if (!dir)
        GTEST_SKIP() << "set WT_PLOT_PNG_DIR to write the pictures";
    // Without a registered handler wxImage cannot save the PNG files below.
    wxImage::AddHandler(new wxPNGHandler);
    new wxPlotterRulerX(plot);
    new wxPlotterRulerY(plot);
    std::vector<double> v;
    // Every fourth block of 50 is missing: values 150 to 199 and 350 to 399.
    for (int i = 0; i < 400; ++i)
        v.push_back((i / 50) % 4 == 3 ? NAN : 40 * std::sin(i * 0.05) + 10 * std::sin(i * 0.7));
    src.Set(v);
    Resize(400, 300);
    plot->SetFlags(wxPlotterWindow::OptionAutoScale);
    plot->Redraw(8);
    plot->Redraw(8);
    for (int id : {0, 1, 2}) {
        plot->SetGraphPainter(id);
        if (id == 1)
            plot->style.SetBrush(wxPlotterStyle::BrushGraphFill, wxBrush(wxColour(0, 200, 0)));
        plot->Redraw(8);
        Picture().SaveFile(wxString(dir) + wxString::Format("/painter%d.png", id), wxBITMAP_TYPE_PNG);
    }
    // Logarithmic bars as the harmonics chart has them.
    std::vector<double> h{230, 1e-6, 5, NAN, 40, 12, 3, 0.5, 1.2, 0.02};
    src.Set(h);
    plot->SetGraphPainter(1);
    // A logarithmic scale has no zero for bars to stand on, so they start from 1e-6, the same
    // value SetYRange() puts at the bottom below.
    static_cast<wxPlotterGraphBars*>(plot->FindGraphPainter(1))->base = 1e-6;
    static_cast<wxPlotterGraphBars*>(plot->FindGraphPainter(1))->gap = 2;
    plot->SetYScaleMode(2);
    plot->ZoomToWindow();
    plot->Redraw(1);
    plot->SetYRange(300, 1e-6);
    plot->Redraw(8);
    Picture().SaveFile(wxString(dir) + "/log.png", wxBITMAP_TYPE_PNG);
}
