// Runs under the default theme and again under GTK_THEME=Adwaita:dark (see CMakeLists.txt):
// what the plot widgets draw themselves must stay readable whatever the theme's colours.
#include <wx/stattext.h>

#include "plugin/plotwidgets/tests/gui/PlotFixture.h"
#include "plugin/plotwidgets/wxPlotHint.h"
#include "plugin/plotwidgets/wxPlotterContainer.h"
#include "plugin/plotwidgets/wxPlotterLabelY.h"
#include "tests/support/WTGuiTestUtil.h"

namespace {

// Pixels of `image` inside `rect` that stand out from the colour (r, g, b) by at least `ratio`.
int Standing(const wxImage& image, const wxRect& rect, const wxColour& colour, double ratio)
{
    int count = 0;
    for (int y = rect.y; y < rect.GetBottom(); ++y)
        for (int x = rect.x; x < rect.GetRight(); ++x)
            if (ovk::test::ContrastRatio(image.GetRed(x, y), image.GetGreen(x, y),
                                         image.GetBlue(x, y), colour.Red(), colour.Green(),
                                         colour.Blue()) >= ratio)
                ++count;
    return count;
}

} // namespace

TEST(PlotTheme, HintTextAndCaptionsAreReadable)
{
    wxImage::AddHandler(new wxPNGHandler);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "plot theme", wxPoint(20, 20), wxSize(600, 400));
    auto* container = new wxPlotterContainer(frame);
    container->AddScrollBar();
    wxPlotterContainerEntry entry;
    auto& added = container->AddPlot(entry, 3);
    wxPlotterWindow* plot = added.plot;
    added.yLabel->SetLabel("Voltage U1 / V");
    added.xLabel->SetLabel("Sample");
    new wxPlotterRulerX(plot);
    new wxPlotterRulerY(plot);
    std::vector<double> values;
    for (int i = 0; i < 600; ++i)
        values.push_back(40 * std::sin(i * 0.05));
    TestSource source(values);
    plot->source = &source;
    plot->SetFlags(wxPlotterWindow::OptionAutoScale);
    auto* hint = new ovk::wxPlotHint(plot);
    hint->Move(120, 60);
    hint->SetText("(x = 120 y = 3,5)");
    frame->Show();
    container->Layout();
    ovk::test::PumpFor(100);
    plot->Redraw(8);
    ovk::test::PumpFor(100);

    // Pictures are taken until the windows have been drawn.
    const wxColour pale(255, 255, 225);
    auto hintInk = [&] {
        ovk::test::CaptureWindow(frame, "plot");
        const wxImage picture = ovk::test::CaptureWindow(hint, "hint");
        // Inside the outline: the text must stand out from the pale yellow.
        return Standing(picture, wxRect(2, 2, picture.GetWidth() - 4, picture.GetHeight() - 4),
                        pale, 4.5);
    };
    EXPECT_TRUE(ovk::test::PumpUntil([&] { return hintInk() > 20; })) << hintInk();

    // The y caption is drawn in the theme's foreground colour on the theme's background.
    const wxColour back = container->GetBackgroundColour();
    auto captionInk = [&] {
        const wxImage caption = ovk::test::CaptureWindow(added.yLabel, "caption");
        return Standing(caption, wxRect(0, 0, caption.GetWidth(), caption.GetHeight()), back, 3.0);
    };
    EXPECT_TRUE(ovk::test::PumpUntil([&] { return captionInk() > 20; })) << captionInk();
    frame->Destroy();
    ovk::test::PumpFor(20);
}
