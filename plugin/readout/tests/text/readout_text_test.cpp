// The display's line drawing against the device context's own DrawText, pixel for pixel: the
// values must look exactly as they did when the toolkit drew them.
#include "plugin/framework/gui/WTTextLine.h"
#include "tests/support/WTGuiTestUtil.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <functional>
#include <string>

using namespace ovk;

namespace {

using ovk::test::DifferingPixels;

// Every picture in the test comes from here, so all have the same size and differ only in what the
// callback draws.
wxImage Picture(const std::function<void(wxDC&)>& draw)
{
    return ovk::test::DrawnPicture(wxSize(320, 60), draw);
}

TEST(DisplayText, LinesLookAsTheDeviceContextDrawsThem)
{
    struct Case
    {
        const char* name;
        wxFont font;
        wxColour colour;
        // Sets a solid background mode along with the yellow text background; in wxWidgets the
        // text background colour has no effect while the mode is transparent.
        bool solidBackground;
    };
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    const Case cases[] = {
        {"the default font", gui, *wxBLACK, false},
        {"large, bold and coloured", gui.Scaled(2.5f).Bold(), wxColour(200, 30, 40), false},
        {"underlined", gui.Underlined(), wxColour(0, 90, 0), false},
        {"a text background (the device context's own way)", gui, *wxBLUE, true},
    };
    // The micro sign is given as its two UTF-8 bytes, and the literal is split after them because
    // the hex escape would otherwise take the following A as another digit.
    const char* const texts[] = {"UTRMS 1: 230,500V", "-1,25000e-03A", "ITRMS 5: \xC2\xB5" "A 0,000", ""};
    for (const Case& k : cases)
        for (const char* t : texts) {
            SCOPED_TRACE(std::string(k.name) + ": " + t);
            const wxString text = wxString::FromUTF8(t);
            auto with = [&](bool ours) {
                return Picture([&](wxDC& dc) {
                    // A fatal assertion returns only from this drawing callback: the picture stays
                    // without text and the loops go on to the next comparison.
                    ASSERT_NE(dc.GetGraphicsContext(), nullptr) << "else both ways are the device context's";
                    dc.SetFont(k.font);
                    dc.SetTextForeground(k.colour);
                    if (k.solidBackground) {
                        dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
                        dc.SetTextBackground(wxColour(255, 255, 0));
                    }
                    if (ours)
                        WTDrawTextLine(dc, text, 7, 9);
                    else
                        dc.DrawText(text, 7, 9);
                });
            };
            const wxImage mine = with(true);
            EXPECT_EQ(DifferingPixels(mine, with(false)), 0);
            // Two blank pictures would also agree, so a text with characters must differ from an
            // empty drawing; the empty string is held only to the comparison above.
            if (*t) {
                EXPECT_GT(DifferingPixels(mine, Picture([](wxDC&) {})), 0) << "something was drawn";
            }
        }
}

} // namespace
