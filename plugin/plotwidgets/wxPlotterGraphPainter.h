#pragma once

#include <vector>

#include <wx/gdicmn.h>

#include "plugin/plotwidgets/model/wxPlotterPixelSpans.h"

class wxDC;
class wxPlotterWindow;

// Draws the graph from the window's pixel columns. Paint is called with the device origin on
// the zero line and the y axis pointing up, so column pixel values are y coordinates.
class wxPlotterGraphPainter
{
public:
    explicit wxPlotterGraphPainter(wxPlotterWindow* window_) : window(window_) {}
    virtual ~wxPlotterGraphPainter() = default;
    virtual void Paint(wxDC& dc) = 0;
    virtual int GetId() const = 0;

    wxPlotterWindow* window;

protected:
    // x of column c.
    int ColumnX(unsigned int c) const;
    int StepPixels() const;
    // Joined segments between pixel-value points, drawn as one stroke per unbroken run (a
    // stroke per segment costs a path set-up each). Each segment is clipped to the rows
    // around the plot area, so that far-off values (clamped to a huge pixel value) never
    // reach the device as huge numbers; a segment that does not start where the run ends
    // starts a new run.
    class Polyline
    {
    public:
        Polyline(const wxPlotterGraphPainter& painter, wxDC& dc, std::vector<wxPoint>& points);
        ~Polyline() { Flush(); }
        void Segment(int x0, int y0, int x1, int y1);
        void Flush();

    private:
        wxDC& m_dc;
        std::vector<wxPoint>& m_points;
        double m_lo, m_hi;
    };
    // Keeps its capacity between paints.
    std::vector<wxPoint> points;
};

class wxPlotterGraphStraightLines : public wxPlotterGraphPainter
{
public:
    using wxPlotterGraphPainter::wxPlotterGraphPainter;
    void Paint(wxDC& dc) override;
    int GetId() const override { return 0; }

private:
    // A solid one-pixel line is filled as the rows it covers in each pixel column; wider or
    // patterned pens are stroked.
    void FillSpans(wxDC& dc);
    void Stroke(wxDC& dc);

    wxPlotterPixelSpans spans;
};

class wxPlotterGraphBars : public wxPlotterGraphPainter
{
public:
    using wxPlotterGraphPainter::wxPlotterGraphPainter;
    void Paint(wxDC& dc) override;
    int GetId() const override { return 1; }

    // The value the bars grow from.
    double base = 0.0;
    // Pixels left free between bars.
    unsigned int gap = 0;
};

// A natural cubic spline, in single precision, through the maxima of each run of non-empty
// columns.
class wxPlotterGraphSpline : public wxPlotterGraphPainter
{
public:
    using wxPlotterGraphPainter::wxPlotterGraphPainter;
    void Paint(wxDC& dc) override;
    int GetId() const override { return 2; }

    // Points of the polyline through the run (12 per segment plus the first), for tests.
    static void Curve(const int* xs, const int* ys, unsigned int m, std::vector<float>& gamma,
                      std::vector<float>& delta, std::vector<float>& d, std::vector<float>& cx,
                      std::vector<float>& cy, std::vector<int>& outX, std::vector<int>& outY);

private:
    void DrawRun(wxDC& dc, unsigned int m);

    unsigned int allocated = 0;
    // Cubic coefficients a, b, c, d per segment for x and y, and the three work arrays.
    std::vector<float> coeffX, coeffY, gamma, delta, D;
    std::vector<int> xs, ys;
    std::vector<int> outX, outY;
};

using wxPlotterPainterFactory = wxPlotterGraphPainter* (*)(wxPlotterWindow*);

// The factory list: lines, bars and spline, in that order, put there on first use (so a
// program linking this library statically always has them, without relying on a toolkit
// module's start-up), followed by any registered later.
std::vector<wxPlotterPainterFactory>& wxPlotterPainterFactories();
void wxRegisterPlotterPainter(wxPlotterPainterFactory factory);
// One painter from every factory, in order.
std::vector<wxPlotterGraphPainter*> CreateGraphPainters(wxPlotterWindow* window);
