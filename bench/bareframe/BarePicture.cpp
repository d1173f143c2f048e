/*
 * Paints the bare frame's pictures and keeps the ring of measured cycles they are painted from. A
 * cycle enters through Ring::Append; for a tick, RowsShown tells how many rows the mode needs,
 * Ring::Newest copies that many into a Cycles, and Draw paints from the copy. The ring's lock is
 * held only while copying, so slow painting does not hold up the appending side. The drawing
 * functions share no state but the device context, so each sets the fonts, pens and brushes it
 * needs. RowsShown and the drawing functions use the same layout constants and must be changed
 * together.
 */
#include "bench/bareframe/BarePicture.h"

#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bare {

namespace {

// The plug-ins' look in the benchmark's 400 x 480 windows (their screenshots): rulers and
// labels in the toolkit's default font, a grid cell 95 x 32 under a label column of 82, a
// readout line every 42 pixels.
constexpr int kYRulerWidth = 70;
constexpr int kXRulerHeight = 25;
constexpr int kTitleHeight = 25;
constexpr int kHeaderHeight = 44;
// Scales three things at once: the rows RowsShown asks for, the rows condensed into a column, and
// the cycle numbers on the x ruler.
constexpr int kValuesPerColumn = 1;
constexpr int kGridLabelWidth = 82;
constexpr int kGridHeaderHeight = 30;
constexpr int kGridCellWidth = 95;
constexpr int kGridRowHeight = 32;
constexpr int kGridRows = 12;
constexpr int kTextLineHeight = 42;
constexpr int kBarsRulerWidth = 95;

const char* const kNames[] = {"UTRMS1", "UTRMS2", "UTRMS3", "UTRMS4", "UTRMS5",
                              "ITRMS1", "ITRMS2", "ITRMS3", "ITRMS4", "ITRMS5"};

// The unit in parentheses is part of the contract: DrawText cuts it out again to put it after the
// value. The first five names are in volts, the next five in amperes, and an index past the table
// gives for instance "UHAM1 12 (V)".
wxString Name(int i)
{
    if (i < int(std::size(kNames)))
        return wxString(kNames[i]) + (i < 5 ? " (V)" : " (A)");
    return wxString::Format("UHAM1 %d (V)", i);
}

// A value as the plug-ins show it: four decimals, a decimal comma.
wxString Number(double v, const char* format = "%.4f")
{
    char text[32];
    // snprintf cuts the text to the buffer, so an extremely large value loses its last digits
    // instead of overrunning it.
    std::snprintf(text, sizeof text, format, v);
    for (char* p = text; *p; ++p)
        if (*p == '.')
            *p = ',';
    return wxString::FromAscii(text);
}

wxFont Bold()
{
    wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    f.MakeBold();
    return f;
}

wxFont Larger()
{
    wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // Integer arithmetic, multiplied first so that the factor 1.3 survives: 10 points become 13,
    // and 11 become 14.
    f.SetPointSize(f.GetPointSize() * 13 / 10);
    return f;
}

void Background(wxDC& dc, const wxRect& r, const wxColour& c)
{
    // Without a pen the rectangle is filled to its edges with no outline. The transparent pen and
    // the brush stay set in the context, so a caller must set its own pen before drawing lines.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(c));
    dc.DrawRectangle(r);
}

// A noisy series condensed to its extremes per pixel column, one polyline over the plot
// area, with the rulers' labels and help lines of a scale fitted to the values in view.
void DrawLine(wxDC& dc, const wxSize& size, const Cycles& cycles)
{
    // In a 400 x 480 window this is 330 x 386 pixels at (70, 44), so its bottom row is 429.
    const wxRect plot(kYRulerWidth, kHeaderHeight, size.x - kYRulerWidth,
                      size.y - kHeaderHeight - kXRulerHeight - kTitleHeight);
    Background(dc, wxRect(size), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    dc.SetFont(Bold());
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText("Plotting UTRMS1 (V)", 4, 2);
    dc.DrawText(wxString::Format("Plotted values: %ld", cycles.newest), 4, 22);
    if (plot.width <= 0 || plot.height <= 0)
        return;

    const int rows = cycles.Rows();
    // Rounded up, so that a last, partly filled group of values still gets a column.
    const int columns = std::min(plot.width, (rows + kValuesPerColumn - 1) / kValuesPerColumn);
    std::vector<double> lo(static_cast<size_t>(columns)), hi(static_cast<size_t>(columns));
    double min = HUGE_VAL, max = -HUGE_VAL;
    for (int c = 0; c < columns; ++c) {
        lo[size_t(c)] = HUGE_VAL;
        hi[size_t(c)] = -HUGE_VAL;
        for (int k = 0; k < kValuesPerColumn; ++k) {
            // Counted back from the newest row, so the last column ends on it. If the rows don't
            // fill the first column, its leading indexes come out negative and are skipped.
            const int r = rows - (columns - c) * kValuesPerColumn + k;
            if (r < 0)
                continue;
            const double v = cycles.Row(r)[0];
            lo[size_t(c)] = std::min(lo[size_t(c)], v);
            hi[size_t(c)] = std::max(hi[size_t(c)], v);
        }
        min = std::min(min, lo[size_t(c)]);
        max = std::max(max, hi[size_t(c)]);
    }
    // A flat series has no range, and y() would divide by zero. Widening it by one each way puts
    // the line in the middle: a constant 230 gets the scale 229 to 231.
    if (!(max > min)) {
        min -= 1;
        max += 1;
    }
    // The four pixels taken off keep the extremes inside the plot: with a height of 386 and a
    // bottom of 429, min lands on 427 and max on 45, one below the top edge.
    const double perPixel = (max - min) / (plot.height - 4);
    auto y = [&](double v) { return plot.GetBottom() - 2 - int(std::lround((v - min) / perPixel)); };

    Background(dc, plot, *wxWHITE);
    Background(dc, wxRect(0, plot.y, kYRulerWidth, plot.height + kXRulerHeight), wxColour(0xc0, 0xc0, 0xc0));
    Background(dc, wxRect(kYRulerWidth, plot.GetBottom() + 1, plot.width, kXRulerHeight), wxColour(0xc0, 0xc0, 0xc0));

    // The y ruler: eight labels of the fitted scale, each with its help line.
    dc.SetFont(*wxSWISS_FONT);
    dc.SetPen(wxPen(wxColour(0xb0, 0xb0, 0xb0)));
    const double step = (max - min) / 8;
    // Runs to 8 inclusive, so that both min and max get a help line.
    for (int i = 0; i <= 8; ++i) {
        const double v = min + step * i;
        const int ly = y(v);
        const wxString text = Number(v, "%.1f");
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, kYRulerWidth - 4 - extent.x, ly - extent.y / 2);
        dc.DrawLine(plot.x, ly, plot.GetRight(), ly);
    }
    // The x ruler: a cycle number and a help line every 75 pixels.
    for (int x = plot.x + 10; x < plot.GetRight(); x += 75) {
        // The right edge stands for the newest cycle and each pixel to the left goes back
        // kValuesPerColumn cycles. In a plot from 70 to 399 with newest at 1000, the first label,
        // at x = 80, reads 681.
        const long cycle = cycles.newest - long(plot.GetRight() - x) * kValuesPerColumn;
        dc.DrawText(wxString::Format("%ld", cycle), x - 14, plot.GetBottom() + 4);
        dc.DrawLine(x, plot.y, x, plot.GetBottom());
    }
    dc.SetFont(Larger());
    dc.DrawRotatedText("UTRMS1 (V)", 2, plot.y + plot.height / 2 + 40, 90);
    dc.DrawText("measuring cycle", plot.x + plot.width / 2 - 60, plot.GetBottom() + kXRulerHeight + 2);

    // The line: down and up through each column's extremes, antialiased.
    std::vector<wxPoint> points;
    points.reserve(size_t(columns) * 2);
    for (int c = 0; c < columns; ++c) {
        // Aligned to the right edge, so while few cycles have come the line grows from there to
        // the left.
        const int x = plot.GetRight() - (columns - 1 - c);
        const int a = y(lo[size_t(c)]), b = y(hi[size_t(c)]);
        // Alternating the direction joins neighbouring columns high to high, then low to low,
        // instead of adding a full-height stroke between them. Where both extremes fall on one
        // pixel a single point is enough.
        const bool up = c % 2 == 0;
        points.emplace_back(x, up ? a : b);
        if (a != b)
            points.emplace_back(x, up ? b : a);
    }
    // Set only now, because the labels drawn before lie outside the plot.
    dc.SetClippingRegion(plot);
    dc.SetPen(wxPen(*wxBLACK, 1));
    if (points.size() >= 2)
        dc.DrawLines(int(points.size()), points.data());
    dc.DestroyClippingRegion();
}

// The table's view: the newest rows under the column labels, each row's number beside it,
// every cell formatted anew.
void DrawGrid(wxDC& dc, const wxSize& size, const Cycles& cycles)
{
    const wxColour label(0xf0, 0xf0, 0xee), line(0xc8, 0xc8, 0xc8);
    Background(dc, wxRect(size), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    const int rows = std::min(cycles.Rows(), kGridRows);
    // The extra one is the column cut off by the window's edge: at a width of 400, 318 / 95 + 1
    // gives 4. The limit to count keeps row[c] inside the cycle.
    const int shown = std::min(cycles.count, (size.x - kGridLabelWidth) / kGridCellWidth + 1);
    const wxFont bold = Bold();
    const wxFont normal = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);

    Background(dc, wxRect(0, 0, size.x, kGridHeaderHeight), label);
    Background(dc, wxRect(0, 0, kGridLabelWidth, size.y), label);
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(bold);
    dc.SetPen(wxPen(line));
    for (int c = 0; c < shown; ++c) {
        const int x = kGridLabelWidth + c * kGridCellWidth;
        dc.DrawText(Name(c), x + 4, (kGridHeaderHeight - dc.GetCharHeight()) / 2);
        dc.DrawLine(x + kGridCellWidth - 1, 0, x + kGridCellWidth - 1, kGridHeaderHeight + kGridRows * kGridRowHeight);
    }
    for (int r = 0; r < rows; ++r) {
        const int top = kGridHeaderHeight + r * kGridRowHeight;
        // Taken from the end, so a Cycles holding more rows than the grid still shows the newest,
        // with the latest at the bottom.
        const double* row = cycles.Row(cycles.Rows() - rows + r);
        dc.SetFont(bold);
        // newest is the number of the last row: with 100 and 12 rows the labels run from 89 to
        // 100.
        const wxString number = wxString::Format("%ld", cycles.newest - rows + 1 + r);
        dc.DrawText(number, (kGridLabelWidth - dc.GetTextExtent(number).x) / 2, top + 8);
        dc.SetFont(normal);
        for (int c = 0; c < shown; ++c) {
            const wxString text = Number(row[c]);
            const int right = kGridLabelWidth + (c + 1) * kGridCellWidth - 6;
            dc.DrawText(text, right - dc.GetTextExtent(text).x, top + 8);
        }
        dc.DrawLine(0, top + kGridRowHeight - 1, size.x, top + kGridRowHeight - 1);
    }
}

// The harmonics chart: a bar per value on a logarithmic scale, with its ruler labels.
void DrawBars(wxDC& dc, const wxSize& size, const Cycles& cycles)
{
    const wxRect plot(kBarsRulerWidth, 0, size.x - kBarsRulerWidth - 10, size.y - kXRulerHeight - kTitleHeight);
    Background(dc, wxRect(size), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    Background(dc, plot, *wxWHITE);
    // Rows() is also 0 when count is 0, so this return keeps the division by n below from dividing
    // by zero.
    if (cycles.Rows() == 0 || plot.width <= 0 || plot.height <= 0)
        return;
    const double* newest = cycles.Row(cycles.Rows() - 1);
    constexpr double kLow = -6, kHigh = 2.5; // decades shown
    auto y = [&](double v) {
        // The floor of 1e-9 keeps zero and negative values out of the logarithm; the clamp then
        // puts them on the lowest decade. In a plot 430 high with its bottom at 429, a value of 1
        // lies 6 of 8.5 decades up, 304 pixels, at y = 125.
        const double d = std::clamp(std::log10(std::max(v, 1e-9)), kLow, kHigh);
        return plot.GetBottom() - int(std::lround((d - kLow) / (kHigh - kLow) * plot.height));
    };
    dc.SetFont(*wxSWISS_FONT);
    dc.SetTextForeground(*wxBLACK);
    for (int e = int(kLow); e <= int(kHigh); ++e) {
        const wxString text = wxString::Format("10.00E%d", e);
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, kBarsRulerWidth - 6 - extent.x, y(std::pow(10.0, e)) - extent.y / 2);
    }
    const int n = cycles.count;
    const double width = double(plot.width) / n;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0x1f, 0x4e, 0xa0)));
    for (int i = 0; i < n; ++i) {
        // Each left edge is computed from the fractional width, so rounding does not add up across
        // the bars: 50 bars in 295 pixels are 5.9 apart.
        const int left = plot.x + int(i * width) + 2, top = y(newest[i]);
        // The added pixel keeps a bar at the bottom of the scale visible, and max() does the same
        // for the width when the bars are narrow.
        dc.DrawRectangle(left, top, std::max(1, int(width) - 4), plot.GetBottom() - top + 1);
        if (n <= 10 || i % 2 == 0)
            dc.DrawText(wxString::Format("%d", i), left, plot.GetBottom() + 4);
    }
    dc.SetFont(Larger());
    dc.DrawRotatedText("UHAM1 (V)", 2, plot.height / 2 + 40, 90);
    dc.DrawText("harmonics", plot.x + plot.width / 2 - 40, plot.GetBottom() + kXRulerHeight + 2);
}

// The display: a line per value, its name and the newest value in the default font.
void DrawText(wxDC& dc, const wxSize& size, const Cycles& cycles)
{
    Background(dc, wxRect(size), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    if (cycles.Rows() == 0)
        return;
    const double* newest = cycles.Row(cycles.Rows() - 1);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetTextForeground(*wxBLACK);
    for (int i = 0; i < cycles.count; ++i) {
        const wxString name = Name(i);
        // The unit comes from between the parentheses of the name, giving for instance "ITRMS1
        // (A): 5,0000A".
        dc.DrawText(name + ": " + Number(newest[i]) + name.AfterLast('(').BeforeLast(')'), 5,
                    kTextLineHeight / 2 - 10 + i * kTextLineHeight);
    }
}

} // namespace

// The match is exact, case included. On an unknown name mode keeps its value, so a caller can set
// a default beforehand.
bool ParseMode(const wxString& name, Mode& mode)
{
    static const std::pair<const char*, Mode> kModes[] = {
        {"idle", Mode::Idle}, {"line", Mode::Line}, {"grid", Mode::Grid}, {"bars", Mode::Bars}, {"text", Mode::Text}};
    for (const auto& [text, m] : kModes)
        if (name == text) {
            mode = m;
            return true;
        }
    return false;
}

// m_buffer's size uses m_count, which therefore must stay declared before it in the class. A count
// below 1 becomes 1, and the full capacity is allocated here, so Append does not allocate.
Ring::Ring(int count) : m_count(std::max(1, count)), m_buffer(size_t(kCapacity) * size_t(m_count)) {}

// cycle must point to at least Count() values. Once kCapacity cycles are in, each new one
// overwrites the oldest: cycle index 4096 goes to slot 0 again.
void Ring::Append(const double* cycle)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::copy(cycle, cycle + m_count, m_buffer.begin() + (m_written % kCapacity) * m_count);
    ++m_written;
}

void Ring::Newest(int rows, Cycles& out) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Limited to what has been written and to what the ring still holds; rows must not be
    // negative. With 5000 written and 330 asked for, indexes 4670 to 4999 are copied from slots
    // 574 to 903.
    rows = int(std::min<long>({long(rows), m_written, long(kCapacity)}));
    out.count = m_count;
    out.newest = m_written;
    // A caller that passes the same Cycles again reuses its storage as long as the size does not
    // grow.
    out.values.resize(size_t(rows) * size_t(m_count));
    for (int r = 0; r < rows; ++r) {
        const long cycle = m_written - rows + r;
        std::copy_n(m_buffer.begin() + (cycle % kCapacity) * m_count, m_count,
                    out.values.begin() + long(r) * m_count);
    }
}

int RowsShown(Mode mode, const wxSize& size)
{
    switch (mode) {
    // One row group per pixel of DrawLine's plot width, 330 rows at a width of 400; a window
    // narrower than the ruler gives 0, not a negative count.
    case Mode::Line: return std::max(0, size.x - kYRulerWidth) * kValuesPerColumn;
    case Mode::Grid: return kGridRows;
    case Mode::Bars:
    case Mode::Text: return 1;
    case Mode::Idle: break;
    }
    return 0;
}

void Draw(wxDC& dc, Mode mode, const wxSize& size, const Cycles& cycles)
{
    switch (mode) {
    case Mode::Line: DrawLine(dc, size, cycles); break;
    case Mode::Grid: DrawGrid(dc, size, cycles); break;
    case Mode::Bars: DrawBars(dc, size, cycles); break;
    case Mode::Text: DrawText(dc, size, cycles); break;
    case Mode::Idle: Background(dc, wxRect(size), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)); break;
    }
}

} // namespace bare
