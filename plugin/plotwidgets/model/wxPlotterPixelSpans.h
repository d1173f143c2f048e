#pragma once

#include <vector>

struct wxPlotterColumn;

// The rows a one-pixel line through the plot's columns covers in each pixel column: a
// column's own range (its minimum to its maximum) and, between two columns, the rows the
// step from the previous minimum to this maximum crosses within each pixel column on the way.
// Filling these spans draws the line without stroking it: no joins, no antialiasing, a cost
// bounded by the plot's width whatever the values do. Neighbouring pixel columns with the same
// rows come out as one span.
class wxPlotterPixelSpans
{
public:
    // Pixel columns x .. x + width - 1 cover the pixel values lo .. hi.
    struct Span
    {
        int x;
        int width;
        int lo;
        int hi;
    };

    // `used` columns, column c standing at pixel column x0 + c × step; an empty column breaks
    // the line. Rows are kept within clipLo .. clipHi (pixel values).
    void Build(const wxPlotterColumn* columns, unsigned int used, int x0, int step, int clipLo, int clipHi);
    const std::vector<Span>& Spans() const { return m_spans; }

private:
    void Add(int px, int lo, int hi);
    void Step(int xa, int ya, int yb, int step);

    // Per pixel column from x0: the rows covered, lo > hi for none. Kept between builds.
    std::vector<int> m_lo, m_hi;
    std::vector<Span> m_spans;
    int m_x0 = 0;
    int m_clipLo = 0, m_clipHi = 0;
};
