// The tool bar's pictures on light and dark tool bars: the pause bars stand out from both
// backgrounds, and every disabled picture is a grey one (a theme may not grey it by itself).
#include "controller/WTToolBarImages.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <cmath>
#include <cstring>

using namespace ovk;

namespace {

double Luminance(int r, int g, int b)
{
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

// Pixels of the picture, laid on a plain background, that differ from it clearly.
int PixelsStandingOut(const wxImage& image, int background)
{
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const double a = image.HasAlpha() ? image.GetAlpha(x, y) / 255.0 : 1.0;
            const double l = Luminance(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
            const double shown = a * l + (1 - a) * background;
            if (std::fabs(shown - background) > 60)
                ++count;
        }
    return count;
}

} // namespace

TEST(ToolBarImages, PauseBarsReadOnLightAndDarkToolBars)
{
    for (const char* name : {"stop", "steprecord"}) {
        SCOPED_TRACE(name);
        const wxImage image = ToolBarBitmap(name).ConvertToImage();
        ASSERT_TRUE(image.IsOk());
        // Adwaita's tool bar backgrounds: light about 246, dark about 45.
        EXPECT_GT(PixelsStandingOut(image, 246), 60);
        EXPECT_GT(PixelsStandingOut(image, 45), 60);
    }
}

TEST(ToolBarImages, DisabledPicturesAreGreyAndKeepTheirShape)
{
    int pictures = 0;
    for (const WTEmbeddedPicture* p = kToolBarPictures; p->name != nullptr; ++p, ++pictures) {
        SCOPED_TRACE(p->name);
        const wxImage normal = ToolBarBitmap(p->name).ConvertToImage();
        const wxImage disabled = ToolBarDisabledBitmap(p->name).ConvertToImage();
        ASSERT_TRUE(disabled.IsOk());
        ASSERT_EQ(disabled.GetSize(), normal.GetSize());
        ASSERT_EQ(disabled.HasAlpha(), normal.HasAlpha());
        bool coloured = false;
        for (int y = 0; y < disabled.GetHeight(); ++y)
            for (int x = 0; x < disabled.GetWidth(); ++x) {
                if (normal.HasAlpha()) {
                    EXPECT_EQ(disabled.GetAlpha(x, y), normal.GetAlpha(x, y)) << x << "," << y;
                }
                const int r = disabled.GetRed(x, y), g = disabled.GetGreen(x, y), b = disabled.GetBlue(x, y);
                if (std::abs(r - g) > 2 || std::abs(g - b) > 2)
                    coloured = true;
            }
        EXPECT_FALSE(coloured);
    }
    EXPECT_GT(pictures, 0);
}
