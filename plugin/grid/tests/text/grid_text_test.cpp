// The table's own text drawing against the grid's stock drawing, pixel for pixel: cells and
// labels must look exactly as the toolkit's renderers draw them.
#include "plugin/grid/WTGridCellRenderer.h"
#include "plugin/grid/WTGridText.h"
#include "plugin/grid/WTGridView.h"
#include "tests/support/WTGuiTestUtil.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <functional>
#include <string>

using namespace ovk;

namespace {

using ovk::test::DifferingPixels;
using ovk::test::DrawnPicture;

// Each test gets its own shown frame with a filled grid of 4 rows and 3 columns, so a size or
// alignment changed in one test does not reach the next.
class GridTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "grid text", wxDefaultPosition, wxSize(500, 300));
        m_grid = new WTGridView(m_frame);
        m_grid->CreateGrid(4, 3);
        m_grid->SetDefaultCellAlignment(wxALIGN_RIGHT, wxALIGN_BOTTOM);
        // Rows 1.3 times as high leave room for top, centred and bottom text to land on different
        // pixels. The product is cut to whole pixels, so 25 becomes 32; the true resizes the rows
        // that exist already.
        m_grid->SetDefaultRowSize(int(m_grid->GetDefaultRowSize() * 1.3), true);
        // Called for its side effect: the table base creates an attribute provider if it has none,
        // and both comparison tests assert that there is one.
        m_grid->GetTable()->CanHaveAttributes();
        const char* const cells[4][3] = {
            {"19:32:13.025", "230.0478", "-1.250000e-03"},
            {"19:32:13.026", "0.000", "12345678.9"},
            {"", "1,5", "7"},
            {"19:32:13.027", "-0.5", "µs"},
        };
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m_grid->SetCellValue(r, c, wxString::FromUTF8(cells[r][c]));
        m_grid->SetColLabelValue(0, "Time");
        m_grid->SetColLabelValue(1, wxString::FromUTF8("UTRMS 1 [V]"));
        m_grid->SetColLabelValue(2, wxString::FromUTF8("a label much wider than its column [µA]"));
        m_grid->SetRowLabelValue(2, "123456");
        m_frame->Show();
    }
    // The grid is a child window of the frame and goes with it, so it must not be deleted
    // separately.
    void TearDown() override { m_frame->Destroy(); }

    wxFrame* m_frame = nullptr;
    WTGridView* m_grid = nullptr;
};

TEST_F(GridTextTest, CellsLookAsTheStockRendererDrawsThem)
{
    struct Case
    {
        const char* name;
        int hAlign, vAlign;
        bool selected;
    };
    const Case cases[] = {
        {"the table's alignment", wxALIGN_RIGHT, wxALIGN_BOTTOM, false},
        {"selected", wxALIGN_RIGHT, wxALIGN_BOTTOM, true},
        {"centred", wxALIGN_CENTRE, wxALIGN_CENTRE, false},
        {"left and top", wxALIGN_LEFT, wxALIGN_TOP, false},
    };
    // The table's columns are as wide as their widest cell (where the stock renderer would
    // shorten a text with an ellipsis).
    for (int c = 0; c < 3; ++c)
        m_grid->SetColSize(c, 150);
    ASSERT_TRUE(m_grid->GetTable()->GetAttrProvider());
    WTGridCellRenderer ours;
    wxGridCellStringRenderer stock;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m_grid->SetDefaultCellAlignment(k.hAlign, k.vAlign);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(m_grid->GetCellValue(r, c).utf8_string());
                const wxRect cell(3, 4, m_grid->GetColSize(c), m_grid->GetRowSize(r));
                auto with = [&](wxGridCellRenderer& renderer) {
                    return DrawnPicture(wxSize(200, 60), [&](wxDC& dc) {
                        // The grid hands out a counted reference here; the DecRef after drawing
                        // gives it back, or the attribute would leak on each draw.
                        wxGridCellAttr* attr = m_grid->GetOrCreateCellAttr(r, c);
                        renderer.Draw(*m_grid, *attr, dc, cell, r, c, k.selected);
                        attr->DecRef();
                    });
                };
                const wxImage mine = with(ours);
                EXPECT_EQ(DifferingPixels(mine, with(stock)), 0);
                // Two renderers that draw nothing would also match, so the picture is held against
                // a blank one. The empty cell at row 2, column 0 is checked only when selected, as
                // it has no text to show otherwise.
                if (!m_grid->GetCellValue(r, c).empty() || k.selected) {
                    EXPECT_GT(DifferingPixels(mine, DrawnPicture(wxSize(200, 60), [](wxDC&) {})), 0) << "something was drawn";
                }
            }
    }
}

TEST_F(GridTextTest, LabelsLookAsTheGridDrawsThem)
{
    ASSERT_TRUE(m_grid->GetTable()->GetAttrProvider()) << "else the grid's own drawing is compared with itself";
    // Column 2 keeps its default width, so its long label is compared where it does not fit.
    m_grid->SetColSize(1, 120);
    // Each label drawn by the table's view and by the grid's stock drawing.
    auto same = [&](const char* what, int n, const wxSize& size, void (wxGrid::*stock)(wxDC&, int)) {
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(std::string(what) + " " + std::to_string(i));
            // A call through a member pointer is still virtual and reaches the view's override,
            // while the qualified calls below run wxGrid's own code on the same grid.
            const wxImage mine = DrawnPicture(size, [&](wxDC& dc) { (m_grid->*stock)(dc, i); });
            const wxImage theirs = DrawnPicture(size, [&](wxDC& dc) {
                stock == &wxGrid::DrawRowLabel ? m_grid->wxGrid::DrawRowLabel(dc, i) : m_grid->wxGrid::DrawColLabel(dc, i);
            });
            EXPECT_EQ(DifferingPixels(mine, theirs), 0);
        }
    };
    same("row", 4, wxSize(200, 200), &wxGrid::DrawRowLabel);
    same("column", 3, wxSize(600, 60), &wxGrid::DrawColLabel);
}

TEST(GridText, TheWidthEstimateIsTheMeasuredWidthForTheTablesTexts)
{
    wxBitmap bitmap(10, 10, 24);
    wxMemoryDC dc(bitmap);
    const wxFont font = *wxNORMAL_FONT;
    dc.SetFont(font);
    WTGridText text;
    int asked = 0;
    auto dcFor = [&]() -> wxDC& {
        ++asked;
        return dc;
    };
    for (const wxString& s : {wxString("19:32:13.025"), wxString("-1.250000e-03"), wxString("230,0478"),
                              wxString("0.000"), wxString("1E+10"),
                              wxString::FromUTF8("230,0 \xC2\xB5V \xC3\xA4\xC3\xA4\xC3\xA4")}) {
        SCOPED_TRACE(s.utf8_string());
        const int measured = dc.GetTextExtent(s).x;
        const int estimated = text.EstimateWidth(font, s, dcFor);
        // The estimate may be up to 2 pixels too wide but not too narrow: for a measured 70, 70 to
        // 72 pass.
        EXPECT_GE(estimated, measured);
        EXPECT_LE(estimated, measured + 2);
    }
    // This text is new as a whole, but its characters 0, 1, 2, colon and point all occur in
    // "19:32:13.025". An unchanged count shows that widths are kept by character, not by text.
    const int before = asked;
    text.EstimateWidth(font, "12:00:00.000", dcFor);
    EXPECT_EQ(asked, before) << "known characters need no device context";
}

} // namespace
