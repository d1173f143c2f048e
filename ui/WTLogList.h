#pragma once

#include <wx/font.h>
#include <wx/vlbox.h>

namespace ovk {

class WTLogWnd;

// The log window's list: rows of variable height, word-wrapped at blanks, ",", ";" and line
// feeds to the list's width, in a fixed-pitch font.
class WTLogList : public wxVListBox
{
public:
    explicit WTLogList(WTLogWnd* window);
    ~WTLogList() override;

    int GetFontCharWidth() const { return m_charWidth; }
    int GetFontCharHeight() const { return m_charHeight; }
    const wxFont& GetLogFont() const { return m_font; }

    // The row separators' colour on the list's background: black, or light grey on a dark one.
    static wxColour SeparatorColour(const wxColour& background);

    // The column of the entries' time stamps before their text.
    int GetStampWidth() const { return kStampChars * m_charWidth; }
    // Wraps entry n to `width` pixels (the stamp column included): fills its line breaks and
    // returns its height.
    wxCoord MeasureEntry(size_t n, int width) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnDrawSeparator(wxDC& dc, wxRect& rect, size_t n) const override;

private:
    static constexpr int kStampChars = 9; // "HH:MM:SS" and a blank
    void OnSize(wxSizeEvent& event);

    WTLogWnd* m_window;
    wxFont m_font;
    int m_charWidth = 1;
    int m_charHeight = 1;
};

} // namespace ovk
