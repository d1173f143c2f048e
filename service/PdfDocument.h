#pragma once

#include <wx/string.h>

#include <string>
#include <vector>
#include <utility>

namespace ovk {

// A small page-layout layer over libHaru: A4 pages in millimetres measured from the top left
// corner, the PDF core fonts, one-line cells, wrapped multi-line cells, flowing text, lines
// and external links. Text is written in WinAnsiEncoding (CP1252); a character that encoding
// cannot hold is printed as "?" so that the reader sees something is missing.
//
// The position, margins, automatic page break and cell margin behave like the classic
// cell-based PDF writers the report layout was drawn for: a cell moves the position to its
// right, a line break returns to the left margin and goes down by the last cell's height.
class PdfDocument
{
public:
    PdfDocument();
    virtual ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void SetTitle(const wxString& title);
    void SetAuthor(const wxString& author);
    // Compressed page contents (the default); off leaves them readable for inspection.
    void SetCompression(bool on);

    void AddPage();
    int GetPageCount() const { return m_pageCount; }

    // family "Times", "Helvetica" or "Courier"; style any of "B", "I", "U"; size in points.
    bool SetFont(const wxString& family, const wxString& style, double size);
    // The current family and size with another style.
    void SetFontStyle(const wxString& style);
    const wxString& GetFontFamily() const { return m_family; }
    const wxString& GetFontStyle() const { return m_style; }
    double GetFontSize() const { return m_fontPt; }

    // A one-line cell of width w (0: up to the right margin) and height h. ln 0 moves to its
    // right, 1 to the start of the next line, 2 below it. align "L", "C" or "R". A link makes
    // the cell an external link to that address.
    void Cell(double w, double h, const wxString& text, int border = 0, int ln = 0, const wxString& align = "L",
              bool fill = false, const wxString& link = wxString());
    // Text wrapped into lines of width w (0: up to the right margin), each h high; align "L",
    // "C", "R" or "J" (justified). Ends at the left margin below the last line.
    void MultiCell(double w, double h, const wxString& text, int border = 0, const wxString& align = "J",
                   bool fill = false);
    // One text of a row of side-by-side columns: its width, its font style, and optionally
    // an external link over its lines.
    struct Column
    {
        double width = 0;
        wxString text;
        wxString style;
        wxString link;
    };
    // A row of texts side by side from the current position, each wrapped at blanks in its
    // own column in lines h high (a word wider than its column broken as MultiCell breaks
    // it); the row ends at the left margin below its longest column, so that a long text
    // moves what follows down instead of into the next column. A row taller than the page
    // goes on on the next one. The font keeps its style.
    void Columns(const std::vector<Column>& columns, double h);
    // Flowing text from the current position, wrapping at the right margin.
    void Write(double h, const wxString& text);
    // Back to the left margin and down by h (negative: by the last cell's height).
    void Ln(double h = -1);
    void Line(double x1, double y1, double x2, double y2);

    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    double GetPageWidth() const { return m_pageWidth; }
    double GetPageHeight() const { return m_pageHeight; }
    double GetLeftMargin() const { return m_left; }
    double GetRightMargin() const { return m_right; }
    double GetLastHeight() const { return m_lastHeight; }
    // Width in millimetres of the text in the current font.
    double GetStringWidth(const wxString& text) const;

    // Ends the document; nothing is added after it.
    void Close();
    bool IsClosed() const { return m_closed; }
    // Writes the PDF to path through a temporary file renamed over it; false with a reason.
    bool SaveAsFile(const wxString& path);
    // The document's bytes.
    bool GetBytes(std::string& out);
    // Why the last save or library call failed.
    const wxString& GetError() const { return m_error; }

    // The CP1252 bytes the text is written as; unrepresentable characters become "?".
    static std::string Encode(const wxString& text);
    // The same with every line break (LF, CR LF or CR) kept as one line feed, for the texts
    // that are laid out by lines (MultiCell, Write).
    static std::string EncodeLines(const wxString& text);
    // The characters of text that the encoding cannot hold (each once, in the order they
    // first occur): what would print as "?".
    static wxString Unprintable(const wxString& text);

private:
    struct Impl;
    void* Font() const;
    void EnsurePage();
    void PageBreakIfNeeded(double h);
    // The cell's border and fill at the current position.
    void Frame(double w, double h, int border, bool fill);
    // The lines text is wrapped into in room millimetres of the current font, each with
    // whether it was broken inside its paragraph (a justified line).
    std::vector<std::pair<std::string, bool>> Wrap(const std::string& bytes, double room) const;
    void Link(double x, double y, double w, double h, const wxString& link);
    void TextAt(double x, double baselineY, const std::string& bytes, double wordSpacing = 0);
    double WidthOf(const std::string& bytes) const;
    void Fail(const wxString& what);
    friend struct Impl;

    Impl* m_impl;
    wxString m_family = "Times";
    wxString m_style;
    double m_fontPt = 12;
    double m_pageWidth = 210.0;
    double m_pageHeight = 297.0;
    double m_left = 10.0, m_top = 10.0, m_right = 10.0;
    double m_breakMargin = 20.0;
    double m_cellMargin = 1.0;
    double m_x = 10.0, m_y = 10.0;
    double m_lastHeight = 0;
    int m_pageCount = 0;
    bool m_closed = false;
    wxString m_error;
};

} // namespace ovk
