#pragma once

#include "core/WTEvent.h"

#include <wx/event.h>
#include <wx/minifram.h>
#include <wx/timer.h>

#include <functional>

class wxGauge;
class wxHtmlWindow;
class wxHtmlCellEvent;
class wxHtmlLinkEvent;

namespace ovk {

// Posted by a bubble when it closes; its event object is the bubble, and it propagates without
// limit so that it reaches the client area (and beyond) through the parent chain.
wxDECLARE_EVENT(WTEVT_BUBBLE_CLOSED, WTEvent);

// A small borderless pop-up showing one log entry (error, warning or message) with its icon.
// It grows upwards to its full height, counts down while the mouse pointer is elsewhere
// (shown in a vertical gauge), and then asks its client area to remove it. The pointer resting
// on it holds it open; a click on it (not on a link) closes it at once.
class WTMsgBubble : public wxMiniFrame
{
public:
    static constexpr int kWidth = 300;
    // The least grown height; a longer text makes the bubble as tall as its wrapped text
    // needs, up to kMaxHeight (beyond that the text scrolls).
    static constexpr int kFullHeight = 100;
    static constexpr int kMaxHeight = 300;
    static constexpr int kGrowStep = 10;
    static constexpr int kLifetimeMs = 5000;
    // The growth and countdown tick; the countdown counts this many milliseconds per tick
    // whatever the real interval is, so tests that shorten the interval keep the same steps.
    static constexpr int kTickMs = 50;

    WTMsgBubble(wxWindow* clientArea, int level, const wxString& text);
    ~WTMsgBubble() override;

    // The bubble's own grown height (0 to its full height), used when the client area
    // places it.
    int GetGrownHeight() const { return m_height; }
    // The height it grows to: its text's, at least kFullHeight, at most kMaxHeight.
    int GetFullHeight() const { return m_fullHeight; }
    // Moves the bubble so that its left edge is at `left` and its bottom edge at `bottom`
    // (screen coordinates), with its grown height. Growth keeps this bottom edge. The bubble
    // remembers the edge itself rather than asking the window system, whose idea of a
    // window's position lags behind while moves are still being carried out.
    void PlaceBottomLeft(int left, int bottom);
    wxPoint GetBottomLeft() const { return wxPoint(m_left, m_bottom); }
    int GetRemaining() const { return m_remaining; }
    bool IsClosing() const { return m_closing; }
    const wxString& GetText() const { return m_text; }
    // The HTML page shown (icon and text).
    const wxString& GetPage() const { return m_page; }
    wxHtmlWindow* GetHtmlView() const { return m_html; }
    wxGauge* GetGauge() const { return m_gauge; }

    // "memory:error.png", "memory:warning.png", "memory:message.png" for levels 0, 1, 2; empty
    // otherwise.
    static wxString IconForLevel(int level);
    // Links in blue, light on a dark face colour, dark on a light one.
    static wxColour LinkColourFor(const wxColour& face);
    // The page for a text, colours written as "#rrggbb".
    static wxString BuildPage(const wxString& icon, const wxString& text, const wxColour& face,
                              const wxColour& ink);
    // The markup with a line break ("<br>") put into every word whose text `measure` finds wider
    // than `maxWidth`: after the last separator ('/', '\\', '.', '_', '-', ':', ',', ';') that
    // fits, else before the first character that does not. Tags and entities are kept whole.
    static wxString BreakLongWords(const wxString& markup, int maxWidth,
                                   const std::function<int(const wxString&)>& measure);
    // The width `measure` gives the widest word of the markup's text.
    static int WidestWord(const wxString& markup,
                          const std::function<int(const wxString&)>& measure);

    // Test overrides: the real tick interval (0 = kTickMs) and where the pointer is (null =
    // the real pointer). They apply to bubbles created afterwards / to every tick.
    static void SetTickIntervalForTests(int ms);
    static void SetPointerSourceForTests(std::function<wxPoint()> source);

    void OnTimer(wxTimerEvent& event);
    // Ends the bubble now: posts the closed event, stops the timer and hides it.
    void CloseBubble();

private:
    void OnCellClicked(wxHtmlCellEvent& event);
    void OnLinkClicked(wxHtmlLinkEvent& event);
    void OnClick(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void FitLongWords(const wxString& icon, const wxColour& face, const wxColour& ink);

    wxTimer* m_timer = nullptr;
    wxString m_text;
    wxHtmlWindow* m_html = nullptr;
    wxGauge* m_gauge = nullptr;
    int m_remaining = kLifetimeMs;
    int m_height = 0;
    int m_fullHeight = kFullHeight;
    int m_left = 0;
    int m_bottom = 0;
    bool m_closing = false;
    wxString m_page;

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
