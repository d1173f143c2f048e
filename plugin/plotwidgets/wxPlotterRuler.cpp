#include "plugin/plotwidgets/wxPlotterRuler.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <wx/dc.h>

#include "plugin/plotwidgets/wxPlotterWindow.h"

wxPlotterRuler::wxPlotterRuler(wxPlotterWindow* window_)
    : window(window_)
{
}

wxPlotterRuler::~wxPlotterRuler() = default;

void wxPlotterRuler::Show(bool show)
{
    shown = show;
}

// ---- x ruler

wxPlotterRulerX::wxPlotterRulerX(wxPlotterWindow* window_)
    : wxPlotterRuler(window_)
{
    window->SetRuler(this);
}

wxPlotterRulerX::~wxPlotterRulerX()
{
    if (window->rulerX == this)
        window->RemoveRuler(0);
}

unsigned wxPlotterRulerX::LabelEvery(wxDC& dc) const
{
    const int stepPixels = wxPlotterStepPixels(window->xZoom);
    const unsigned used = window->usedColumns;
    // The last label is the longest of a series numbered upwards.
    const int textWidth = used > 0 && stepPixels > 1
                              ? dc.GetTextExtent(wxString::FromUTF8(window->columns[used - 1].lastLabel.c_str())).x
                              : 0;
    return wxPlotterLabelEvery(stepPixels, window->style.minDeltaX, textWidth);
}

void wxPlotterRulerX::Draw(wxDC& dc)
{
    if (!shown)
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(x, y, width, height);
    dc.SetPen(window->style.pens[wxPlotterStyle::PenHelpLines]);
    const int stepPixels = wxPlotterStepPixels(window->xZoom);
    const unsigned used = window->usedColumns;
    if (used == 0)
        return;
    if (stepPixels > 1) {
        // One value per column: labels on round indices, each bar with a short mark of its own
        // so that the ones between two labels can be counted.
        const unsigned every = LabelEvery(dc);
        for (unsigned c = 0; c < used; ++c) {
            const int at = x + int(c) * stepPixels;
            if ((window->firstIndex + c) % every == 0) {
                dc.DrawText(wxString::FromUTF8(window->columns[c].lastLabel.c_str()), at, y + 5);
                window->lineCache.DrawVertical(dc, window->style.pens[wxPlotterStyle::PenHelpLines], at, y, 0);
            } else if (stepPixels >= 4) {
                dc.DrawLine(at, y, at, y + 3);
            }
        }
        return;
    }
    const unsigned every = LabelEvery(dc);
    unsigned countdown = 0;
    for (unsigned c = 0; c < used; ++c) {
        if (countdown == 0) {
            const wxPlotterColumn& col = window->columns[c];
            dc.DrawText(wxString::FromUTF8(col.lastLabel.c_str()), x + int(c), y + 5);
            window->lineCache.DrawVertical(dc, window->style.pens[wxPlotterStyle::PenHelpLines], x + int(c), y, 0);
            countdown = every;
        }
        --countdown;
    }
}

// ---- y ruler

wxPlotterRulerY::wxPlotterRulerY(wxPlotterWindow* window_)
    : wxPlotterRuler(window_)
{
    window->SetRuler(this);
}

wxPlotterRulerY::~wxPlotterRulerY()
{
    ClearLabels();
    if (window->rulerY == this)
        window->RemoveRuler(1);
}

void wxPlotterRulerY::ClearLabels()
{
    while (labels) {
        wxPlotterRulerLabel* next = labels->next;
        delete labels;
        labels = next;
    }
}

void wxPlotterRulerY::Show(bool show)
{
    shown = show;
    if (window->layoutState & wxPlotterWindow::LaidOut)
        window->ReallocColumns();
    window->UpdateRulers(3);
}

void wxPlotterRulerY::FindTickStep()
{
    if (!shown || window->yMode == 2)
        return;
    // 0 when there is no usable step; Relayout then shows no labels rather than looping.
    step = wxPlotterFindTickStep(window->yScale, window->style.minDeltaY);
}

bool wxPlotterRulerY::Relayout()
{
    const int before = width;
    if (!shown) {
        width = 0;
        return before != 0;
    }
    ClearLabels();
    dirty = true;
    double top = 0.0, bottom = 0.0;
    window->GetVisibleRange(top, bottom);
    std::vector<wxPlotterTick> ticks;
    if (window->yMode == 1)
        ticks = wxPlotterLinearTicks(window->Axis(), top, bottom, step);
    else if (window->yMode == 2)
        ticks = wxPlotterLogTicks(window->Axis(), top, bottom, minorTicks, logGap);
    else
        return false;
    wxPlotterRulerLabel** tail = &labels;
    std::string texts;
    for (const auto& t : ticks) {
        auto* l = new wxPlotterRulerLabel;
        l->y = t.pixel;
        l->value = t.value;
        l->text = t.text;
        if (labelText && t.major && !t.text.empty()) {
            std::string own = labelText(t.value);
            if (!own.empty())
                l->text = std::move(own);
        }
        *tail = l;
        tail = &l->next;
        if (!l->text.empty()) {
            texts += l->text;
            texts += '\n';
        }
    }
    if (texts.empty()) {
        textWidth = 0;
        width = 0;
    } else {
        // The widest label in pixels, not the one of most characters: in a proportional font
        // "1,00000E-6" is narrower than "100,000E-6". Following with the scale fitted to the
        // values lays the ruler out every tick, mostly with the same labels; measuring a text
        // is a text layout, so each is measured once.
        if (texts != measuredText) {
            int widest = 0;
            for (auto* l = labels; l; l = l->next) {
                if (!l->text.empty())
                    widest = std::max(widest, TextWidth(l->text));
            }
            measuredText = texts;
            measuredWidth = widest;
        }
        textWidth = measuredWidth;
        width = measuredWidth + 5;
    }
    return width != before;
}

int wxPlotterRulerY::TextWidth(const std::string& text)
{
    const auto known = textWidths.find(text);
    if (known != textWidths.end())
        return known->second;
    // A scale that keeps moving brings new label texts without end.
    if (textWidths.size() >= kTextWidthsKept)
        textWidths.clear();
    int w = 0, h = 0;
    window->GetTextExtent(wxString::FromUTF8(text.c_str()), &w, &h, nullptr, nullptr, wxSWISS_FONT);
    textWidths.emplace(text, w);
    return w;
}

void wxPlotterRulerY::Draw(wxDC& dc)
{
    if (!shown)
        return;
    if (dirty) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(x, y, width, height);
    }
    const wxPlotterStyle& style = window->style;
    const bool linear = window->yMode == 1;
    const int zero = window->zeroPixel;
    // Lines are drawn with the y axis upwards from the zero line, as the label values are
    // pixel values. Texts are placed in plain client coordinates: a mirrored axis would
    // mirror the glyphs on some device contexts.
    for (auto* l = labels; l; l = l->next) {
        const bool zeroLine = linear && l->y == 0;
        const wxPen& pen = style.pens[zeroLine    ? wxPlotterStyle::PenZeroLine
                                      : l->major ? wxPlotterStyle::PenHelpLines
                                                 : wxPlotterStyle::PenThinHelpLines];
        window->lineCache.DrawUpwardHorizontal(dc, pen, width, window->width, l->y, zero);
    }
    if (dirty) {
        const int textHeight = dc.GetCharHeight();
        for (const auto& [label, top] : TextsShown(textHeight))
            dc.DrawText(wxString::FromUTF8(label->text.c_str()), 2, top);
    }
    dirty = false;
}

std::vector<std::pair<const wxPlotterRulerLabel*, int>> wxPlotterRulerY::TextsShown(int textHeight) const
{
    const int zero = window->zeroPixel;
    const int plotHeight = window->GetPlotRect().height;
    // From the top down, as the labels read: a label whose line lies outside the plot names
    // nothing, and one that would cover the label above it (the lowest one moves above its
    // line) is left out.
    std::vector<const wxPlotterRulerLabel*> texts;
    for (auto* l = labels; l; l = l->next) {
        const int line = zero - l->y;
        if (!l->text.empty() && line >= 0 && line <= plotHeight)
            texts.push_back(l);
    }
    std::vector<std::pair<const wxPlotterRulerLabel*, int>> shown;
    int freeFrom = INT_MIN;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        const int top = TextTop(**it, textHeight);
        if (top < freeFrom)
            continue;
        shown.emplace_back(*it, top);
        freeFrom = top + textHeight;
    }
    return shown;
}

int wxPlotterRulerY::TextTop(const wxPlotterRulerLabel& label, int textHeight) const
{
    const int line = window->zeroPixel - label.y;
    const int below = line + 1;
    return below + textHeight > window->GetPlotRect().height ? line - textHeight : below;
}
