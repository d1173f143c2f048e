#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class wxDC;
class wxPlotterWindow;

// An area of the plot window's picture along one edge. Rulers register themselves with the
// window in their constructors; the window owns them.
class wxPlotterRuler
{
public:
    explicit wxPlotterRuler(wxPlotterWindow* window);
    virtual ~wxPlotterRuler();
    virtual void Show(bool show);
    // 0 x ruler, 1 y ruler.
    virtual int GetKind() const = 0;
    virtual void Draw(wxDC& dc) = 0;

    bool IsShown() const { return shown; }

    wxPlotterWindow* window;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool shown = true;
};

// Along the bottom edge: the column labels, every minDeltaX-th column.
class wxPlotterRulerX : public wxPlotterRuler
{
public:
    explicit wxPlotterRulerX(wxPlotterWindow* window);
    ~wxPlotterRulerX() override;
    int GetKind() const override { return 0; }
    void Draw(wxDC& dc) override;
    // Columns from one label to the next as Draw spaces them, measured with dc's font.
    unsigned LabelEvery(wxDC& dc) const;

    static constexpr int kHeight = 20;
};

struct wxPlotterRulerLabel
{
    int y = 0;  // pixel value of the tick
    double value = 0.0;  // the value the tick stands at
    std::string text;
    bool major = true;
    wxPlotterRulerLabel* next = nullptr;
};

// Along the left edge: ticks on a 1-2-5 grid (linear) or per decade (logarithmic); its width
// follows the widest label.
class wxPlotterRulerY : public wxPlotterRuler
{
public:
    explicit wxPlotterRulerY(wxPlotterWindow* window);
    ~wxPlotterRulerY() override;
    void Show(bool show) override;
    int GetKind() const override { return 1; }
    void Draw(wxDC& dc) override;

    void FindTickStep();
    // Rebuilds the labels; true when the width changed.
    bool Relayout();
    // The client y of a label's text top: one pixel below its line, or above the line when the
    // text would otherwise reach below the plot area into the x ruler, which covers it.
    int TextTop(const wxPlotterRulerLabel& label, int textHeight) const;
    // The label texts drawn and the row of each text's top, from the top of the plot down.
    std::vector<std::pair<const wxPlotterRulerLabel*, int>> TextsShown(int textHeight) const;

    wxPlotterRulerLabel* labels = nullptr;
    int textWidth = 0;
    bool dirty = false;
    bool minorTicks = true;
    double step = 1.0;
    // The text of a major label from its tick's value (UTF-8), so that the axis reads in the
    // program's own number format; unset, or an empty text, keeps the ruler's own form.
    std::function<std::string(double)> labelText;
    // The fewest pixels between two help lines of the logarithmic axis; 0: every decade, and
    // minor ticks 2 pixels apart (see wxPlotterLogTicks).
    int logGap = 0;

private:
    void ClearLabels();

    // The width of a label text in the ruler font, measured once.
    int TextWidth(const std::string& text);

    // The label texts last measured (joined) and the widest of them in the ruler font.
    std::string measuredText;
    int measuredWidth = 0;
    static constexpr size_t kTextWidthsKept = 512;
    std::unordered_map<std::string, int> textWidths;
};
