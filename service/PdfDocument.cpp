/*
 * Turns layout calls given in millimetres into libHaru drawing calls and hands the finished PDF
 * back as bytes or as a file. Cell, MultiCell, Columns and Write share the position m_x/m_y: they
 * make sure a page exists, encode the text to CP1252 bytes, break the page when the next line does
 * not fit, and draw through TextAt. Measuring and drawing take the font from the same m_family,
 * m_style and m_fontPt, so the font has to be set before the text is laid out. The first library
 * error stays in m_error, and after Close the layout calls do nothing.
 */
#include "service/PdfDocument.h"

#include "core/WTSafeOutputFile.h"

#include <hpdf.h>

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

// PDF measures in points of 1/72 inch and an inch is 25.4 mm, so the factor is about 2.835: 10 mm
// become 28.35 points. Values are multiplied by it on the way into the library and divided by it
// on the way back.
constexpr double kPointsPerMm = 72.0 / 25.4;

// Unicode characters of CP1252's 0x80..0x9F row.
struct WinAnsiExtra
{
    unsigned code;
    char byte;
};
// Unicode has control characters at 0x80 to 0x9F, so these bytes cannot be copied from the code
// point as the rest of Latin-1 can. The euro sign, U+20AC, is byte 0x80, for example. A byte
// without an entry, such as 0x81, is never written.
const WinAnsiExtra kWinAnsiExtras[] = {
    {0x20AC, '\x80'}, {0x201A, '\x82'}, {0x0192, '\x83'}, {0x201E, '\x84'}, {0x2026, '\x85'}, {0x2020, '\x86'},
    {0x2021, '\x87'}, {0x02C6, '\x88'}, {0x2030, '\x89'}, {0x0160, '\x8A'}, {0x2039, '\x8B'}, {0x0152, '\x8C'},
    {0x017D, '\x8E'}, {0x2018, '\x91'}, {0x2019, '\x92'}, {0x201C, '\x93'}, {0x201D, '\x94'}, {0x2022, '\x95'},
    {0x2013, '\x96'}, {0x2014, '\x97'}, {0x02DC, '\x98'}, {0x2122, '\x99'}, {0x0161, '\x9A'}, {0x203A, '\x9B'},
    {0x0153, '\x9C'}, {0x017E, '\x9E'}, {0x0178, '\x9F'},
};

// Picks one of the standard PDF fonts, which need no font file. A family that is neither
// Helvetica, Arial nor Courier falls through to Times. Underlining has no font of its own; TextAt
// draws it as a line.
const char* BaseFontName(const wxString& family, bool bold, bool italic)
{
    const wxString f = family.Lower();
    if (f == "helvetica" || f == "arial") {
        if (bold && italic)
            return "Helvetica-BoldOblique";
        return bold ? "Helvetica-Bold" : (italic ? "Helvetica-Oblique" : "Helvetica");
    }
    if (f == "courier") {
        if (bold && italic)
            return "Courier-BoldOblique";
        return bold ? "Courier-Bold" : (italic ? "Courier-Oblique" : "Courier");
    }
    if (bold && italic)
        return "Times-BoldItalic";
    return bold ? "Times-Bold" : (italic ? "Times-Italic" : "Times-Roman");
}

// Where a run of characters without a blank (an e-mail address, a path, a serial number) that
// is wider than its line is broken: the line is the first `fit` characters at most. Before the
// last "@", ".", "-", "_", "/" and the like that leaves the line at least a quarter full, as
// addresses are broken in print, so that no added or line-ending hyphen reads as part of it;
// else after the last character that fits.
size_t WordBreak(const std::string& text, size_t fit)
{
    static const std::string kBreakBefore = "@.-_/\\~#%,=&+";
    // Searches backwards from the first character that no longer fits, kept inside the text by the
    // minimum. With "abcdefg-hij" and fit 9 it finds the "-" at 7, and 7 * 4 >= 9 holds, so the
    // lines are "abcdefg" and "-hij". A "-" at 1 would not be taken, as 1 * 4 < 9.
    for (size_t p = std::min(fit, text.size() - 1); p > 0 && p * 4 >= fit; --p)
        if (kBreakBefore.find(text[p]) != std::string::npos)
            return p;
    // At least one character is taken even when none fits, so that the wrapping loops always get
    // shorter text and end.
    return std::max<size_t>(fit, 1);
}

} // namespace

struct PdfDocument::Impl
{
    static void OnError(HPDF_STATUS error, HPDF_STATUS detail, void* data)
    {
        // The pointer is the one the constructor gave to HPDF_New. The class cannot be copied, so
        // it stays valid as long as the library document lives.
        auto* self = static_cast<PdfDocument*>(data);
        // GetBytes reads the stream up to HPDF_STREAM_EOF, which is its normal end and no error.
        // Of real errors the first is kept, because later ones are often only its consequences.
        if (error != HPDF_STREAM_EOF && self->m_error.empty())
            self->m_error = wxString::Format("PDF library error 0x%04X (%u)", static_cast<unsigned>(error),
                                             static_cast<unsigned>(detail));
    }

    HPDF_Doc doc = nullptr;
    // The page being drawn on: null before the first AddPage and after one that failed, so drawing
    // code has to test it.
    HPDF_Page page = nullptr;
};

PdfDocument::PdfDocument() : m_impl(new Impl)
{
    // The handler returns normally, so a failing library call comes back to its caller with a null
    // handle or an error status. Without a document the object still exists: layout calls move the
    // position but draw nothing.
    m_impl->doc = HPDF_New(&Impl::OnError, this);
    if (m_impl->doc)
        HPDF_SetCompressionMode(m_impl->doc, HPDF_COMP_ALL);
    else
        m_error = "The PDF library could not create a document";
}

PdfDocument::~PdfDocument()
{
    // Freeing the document also frees its pages and fonts, so the page handle is not released
    // separately.
    if (m_impl->doc)
        HPDF_Free(m_impl->doc);
    delete m_impl;
}

std::string PdfDocument::EncodeLines(const wxString& text)
{
    // The line feeds are the text's own paragraphs: they are kept apart from the encoding,
    // which has no character for them. A CR LF or a lone CR (pasted from elsewhere) is one.
    wxString lines = text;
    // The pair has to be replaced before the lone CR. In the other order "a\r\nb" would become two
    // line feeds and gain an empty line.
    lines.Replace("\r\n", "\n");
    lines.Replace("\r", "\n");
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = lines.find('\n', start);
        out += Encode(lines.substr(start, end == wxString::npos ? wxString::npos : end - start));
        if (end == wxString::npos)
            break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

std::string PdfDocument::Encode(const wxString& text)
{
    // Each character gives exactly one byte, so byte positions found while wrapping are character
    // positions too. The result never holds a zero byte, since code 0 becomes "?", and can
    // therefore be passed on as a C string.
    std::string out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        const unsigned code = c.GetValue();
        if (code == '\t') {
            out.push_back(' ');
        } else if (code >= 0x20 && code < 0x7F) {
            out.push_back(static_cast<char>(code));
        } else if (code >= 0xA0 && code <= 0xFF) {
            // CP1252 and Unicode agree from 0xA0 to 0xFF: "é" is 0xE9 in both.
            out.push_back(static_cast<char>(code));
        } else {
            // Control characters end up here as well, including the line feed. Text with line
            // breaks therefore has to go through EncodeLines.
            char byte = '?';
            for (const WinAnsiExtra& e : kWinAnsiExtras) {
                if (e.code == code) {
                    byte = e.byte;
                    break;
                }
            }
            out.push_back(byte);
        }
    }
    return out;
}

wxString PdfDocument::Unprintable(const wxString& text)
{
    // Line breaks and tabs are laid out, not printed as characters.
    wxString out;
    for (wxUniChar c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || out.Find(c) != wxNOT_FOUND)
            continue;
        // A real question mark also encodes to "?", so it is excluded by comparing the character
        // itself.
        if (Encode(wxString(c)) == "?" && c != '?')
            out += c;
    }
    return out;
}

void PdfDocument::Fail(const wxString& what)
{
    // An earlier message, often the more exact one from the library's handler, is not replaced.
    if (m_error.empty())
        m_error = what;
}

void PdfDocument::SetTitle(const wxString& title)
{
    if (m_impl->doc)
        HPDF_SetInfoAttr(m_impl->doc, HPDF_INFO_TITLE, Encode(title).c_str());
}

void PdfDocument::SetAuthor(const wxString& author)
{
    if (m_impl->doc)
        HPDF_SetInfoAttr(m_impl->doc, HPDF_INFO_AUTHOR, Encode(author).c_str());
}

void PdfDocument::SetCompression(bool on)
{
    if (m_impl->doc)
        HPDF_SetCompressionMode(m_impl->doc, on ? HPDF_COMP_ALL : HPDF_COMP_NONE);
}

void PdfDocument::AddPage()
{
    if (!m_impl->doc || m_closed)
        return;
    m_impl->page = HPDF_AddPage(m_impl->doc);
    // On failure the page count and the position stay as they were, and the null page makes the
    // drawing methods return early.
    if (!m_impl->page) {
        Fail("The PDF library could not add a page");
        return;
    }
    HPDF_Page_SetSize(m_impl->page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    // The size is read back from the library, because every y coordinate is flipped with
    // m_pageHeight: PDF counts upwards from the bottom edge, the layout downwards from the top.
    m_pageWidth = HPDF_Page_GetWidth(m_impl->page) / kPointsPerMm;
    m_pageHeight = HPDF_Page_GetHeight(m_impl->page) / kPointsPerMm;
    ++m_pageCount;
    m_x = m_left;
    m_y = m_top;
}

void PdfDocument::EnsurePage()
{
    if (!m_impl->page)
        AddPage();
}

bool PdfDocument::SetFont(const wxString& family, const wxString& style, double size)
{
    m_family = family;
    m_style = style.Upper();
    // A size of zero or less keeps the current one.
    if (size > 0)
        m_fontPt = size;
    return Font() != nullptr;
}

void PdfDocument::SetFontStyle(const wxString& style)
{
    SetFont(m_family, style, m_fontPt);
}

void* PdfDocument::Font() const
{
    if (!m_impl->doc)
        return nullptr;
    return HPDF_GetFont(m_impl->doc, BaseFontName(m_family, m_style.Contains("B"), m_style.Contains("I")),
                        "WinAnsiEncoding");
}

double PdfDocument::WidthOf(const std::string& bytes) const
{
    auto font = static_cast<HPDF_Font>(Font());
    if (!font || bytes.empty())
        return 0;
    const HPDF_TextWidth tw =
        HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(bytes.data()), static_cast<HPDF_UINT>(bytes.size()));
    // The library gives widths in thousandths of the font size. 5000 units at 12 points are 60
    // points, or about 21.2 mm.
    return tw.width * m_fontPt / 1000.0 / kPointsPerMm;
}

double PdfDocument::GetStringWidth(const wxString& text) const
{
    return WidthOf(Encode(text));
}

void PdfDocument::PageBreakIfNeeded(double h)
{
    if (m_y + h > m_pageHeight - m_breakMargin && m_y > m_top) {
        // AddPage returns to the left margin, but a cell in the middle of a row has to go on in
        // its own column.
        const double x = m_x;
        AddPage();
        m_x = x;
    }
}

void PdfDocument::TextAt(double x, double baselineY, const std::string& bytes, double wordSpacing)
{
    HPDF_Page page = m_impl->page;
    auto font = static_cast<HPDF_Font>(Font());
    if (!page || !font || bytes.empty())
        return;
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(m_fontPt));
    // Word spacing stays in force on the page after the text ends, so it is set each time, also to
    // zero. Otherwise the line after a justified one would be stretched too.
    HPDF_Page_SetWordSpace(page, static_cast<HPDF_REAL>(wordSpacing * kPointsPerMm));
    HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x * kPointsPerMm),
                      static_cast<HPDF_REAL>((m_pageHeight - baselineY) * kPointsPerMm), bytes.c_str());
    HPDF_Page_EndText(page);
    if (m_style.Contains("U")) {
        // The underline sits a tenth of the font size below the baseline.
        const double width = WidthOf(bytes) + wordSpacing * static_cast<double>(std::count(bytes.begin(), bytes.end(), ' '));
        const double under = baselineY + 0.1 * m_fontPt / kPointsPerMm;
        HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(0.05 * m_fontPt));
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(x * kPointsPerMm),
                         static_cast<HPDF_REAL>((m_pageHeight - under) * kPointsPerMm));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>((x + width) * kPointsPerMm),
                         static_cast<HPDF_REAL>((m_pageHeight - under) * kPointsPerMm));
        HPDF_Page_Stroke(page);
    }
}

void PdfDocument::Frame(double w, double h, int border, bool fill)
{
    HPDF_Page page = m_impl->page;
    // With nothing to paint, no rectangle may be added to the page's path.
    if (!page || (!border && !fill))
        return;
    HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(0.2 * kPointsPerMm));
    // The library wants the lower left corner: a 5 mm high cell at y 10 on a 297 mm page starts at
    // 297 - 10 - 5 = 282.
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(m_x * kPointsPerMm),
                        static_cast<HPDF_REAL>((m_pageHeight - m_y - h) * kPointsPerMm),
                        static_cast<HPDF_REAL>(w * kPointsPerMm), static_cast<HPDF_REAL>(h * kPointsPerMm));
    if (fill && border)
        HPDF_Page_FillStroke(page);
    else if (fill)
        HPDF_Page_Fill(page);
    else
        HPDF_Page_Stroke(page);
}

void PdfDocument::Cell(double w, double h, const wxString& text, int border, int ln, const wxString& align,
                       bool fill, const wxString& link)
{
    if (m_closed)
        return;
    EnsurePage();
    PageBreakIfNeeded(h);
    if (w <= 0)
        w = m_pageWidth - m_right - m_x;
    Frame(w, h, border, fill);
    const std::string bytes = Encode(text);
    if (!bytes.empty()) {
        // An alignment other than "R" or "C" means left. The text is not clipped: when centred
        // text is wider than the cell, dx is negative and it sticks out on both sides.
        double dx = m_cellMargin;
        if (align == "R")
            dx = w - m_cellMargin - WidthOf(bytes);
        else if (align == "C")
            dx = (w - WidthOf(bytes)) / 2;
        // The baseline of classic cell layouts: a little below the middle of the cell.
        const double fontMm = m_fontPt / kPointsPerMm;
        // With 12-point text, 4.23 mm high, in a 5 mm cell the baseline is 2.5 + 1.27 = 3.77 mm
        // below the cell's top.
        TextAt(m_x + dx, m_y + 0.5 * h + 0.3 * fontMm, bytes);
    }
    if (!link.empty())
        Link(m_x, m_y, w, h, link);
    m_lastHeight = h;
    if (ln == 1) {
        m_x = m_left;
        m_y += h;
    } else if (ln == 2) {
        m_y += h;
    } else {
        m_x += w;
    }
}

void PdfDocument::MultiCell(double w, double h, const wxString& text, int border, const wxString& align, bool fill)
{
    if (m_closed)
        return;
    EnsurePage();
    if (w <= 0)
        w = m_pageWidth - m_right - m_x;
    const double room = w - 2 * m_cellMargin;
    const std::vector<std::pair<std::string, bool>> lines = Wrap(EncodeLines(text), room);
    const double fontMm = m_fontPt / kPointsPerMm;

    // The border is drawn around each line, not once around the block, so a block can continue on
    // the next page with complete frames.
    for (const auto& [line, broken] : lines) {
        PageBreakIfNeeded(h);
        Frame(w, h, border, fill);
        double dx = m_cellMargin;
        // Justifying shares the free width among the blanks: with 58 mm of room, 55 mm of text and
        // 6 blanks, each blank grows by 0.5 mm. The last line of a paragraph and a line without
        // blanks keep their natural width.
        double spacing = 0;
        const double width = WidthOf(line);
        const auto blanks = static_cast<double>(std::count(line.begin(), line.end(), ' '));
        if (align == "R")
            dx = w - m_cellMargin - width;
        else if (align == "C")
            dx = (w - width) / 2;
        else if (align == "J" && broken && blanks > 0)
            spacing = (room - width) / blanks;
        TextAt(m_x + dx, m_y + 0.5 * h + 0.3 * fontMm, line, spacing);
        m_y += h;
    }
    m_lastHeight = h;
    m_x = m_left;
}

std::vector<std::pair<std::string, bool>> PdfDocument::Wrap(const std::string& bytes, double room) const
{
    // Lines as (text, justified): a line broken inside a paragraph is justified, the last
    // line of a paragraph is not.
    std::vector<std::pair<std::string, bool>> lines;
    size_t start = 0;
    // The end position is still a valid start, so empty text gives one empty line and a final line
    // feed gives an empty line after it.
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string paragraph = bytes.substr(start, end - start);
        if (paragraph.empty())
            lines.emplace_back(std::string(), false);
        while (!paragraph.empty()) {
            size_t cut = paragraph.size();
            if (WidthOf(paragraph) > room) {
                // The longest prefix that fits, broken at its last blank when it has one.
                size_t fit = 0;
                while (fit < paragraph.size() && WidthOf(paragraph.substr(0, fit + 1)) <= room)
                    ++fit;
                // The search includes the character just behind the fitting prefix. In "one two
                // three" with fit 7, position 7 is a blank, so the whole of "one two" stays on the
                // line. A blank at position 0 is refused, as it would give an empty line.
                const size_t blank = paragraph.rfind(' ', fit);
                cut = blank != std::string::npos && blank > 0 ? blank : WordBreak(paragraph, fit);
            }
            std::string line = paragraph.substr(0, cut);
            size_t next = cut;
            // Blanks at the break are dropped so that the next line starts with a word. If only
            // blanks were left, the paragraph is finished and this line counts as its last.
            while (next < paragraph.size() && paragraph[next] == ' ')
                ++next;
            paragraph.erase(0, next);
            lines.emplace_back(line, !paragraph.empty());
        }
        if (end == bytes.size())
            break;
        start = end + 1;
    }
    return lines;
}

void PdfDocument::Columns(const std::vector<Column>& columns, double h)
{
    if (m_closed)
        return;
    EnsurePage();
    const wxString style = m_style;
    std::vector<std::vector<std::pair<std::string, bool>>> wrapped;
    // Starting at one makes a row of empty texts still take up one line.
    size_t rows = 1;
    for (const Column& c : columns) {
        // Each column is wrapped in its own style, because bold text is wider and breaks earlier.
        // Drawing has to set the same style again, or the lines would not fit as measured.
        SetFontStyle(c.style);
        wrapped.push_back(Wrap(EncodeLines(c.text), c.width - 2 * m_cellMargin));
        rows = std::max(rows, wrapped.back().size());
    }
    const double fontMm = m_fontPt / kPointsPerMm;
    // The texts are drawn with a local x while m_x stays put, so each column keeps its place when
    // the row runs over a page break.
    const double left = m_x;
    for (size_t row = 0; row < rows; ++row) {
        PageBreakIfNeeded(h);
        double x = left;
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            if (row < wrapped[i].size() && !wrapped[i][row].first.empty()) {
                SetFontStyle(c.style);
                const std::string& line = wrapped[i][row].first;
                TextAt(x + m_cellMargin, m_y + 0.5 * h + 0.3 * fontMm, line);
                if (!c.link.empty())
                    Link(x, m_y, WidthOf(line) + 2 * m_cellMargin, h, c.link);
            }
            x += c.width;
        }
        m_y += h;
    }
    SetFontStyle(style);
    m_lastHeight = h;
    m_x = m_left;
}

void PdfDocument::Link(double x, double y, double w, double h, const wxString& link)
{
    HPDF_Page page = m_impl->page;
    if (!page)
        return;
    const std::string uri = Encode(link);
    HPDF_Rect rect;
    rect.left = static_cast<HPDF_REAL>(x * kPointsPerMm);
    rect.right = static_cast<HPDF_REAL>((x + w) * kPointsPerMm);
    rect.bottom = static_cast<HPDF_REAL>((m_pageHeight - y - h) * kPointsPerMm);
    rect.top = static_cast<HPDF_REAL>((m_pageHeight - y) * kPointsPerMm);
    // A border width of zero hides the frame a viewer would otherwise draw around the link.
    if (HPDF_Annotation annot = HPDF_Page_CreateURILinkAnnot(page, rect, uri.c_str()))
        HPDF_LinkAnnot_SetBorderStyle(annot, 0, 0, 0);
}

void PdfDocument::Write(double h, const wxString& text)
{
    if (m_closed)
        return;
    EnsurePage();
    const std::string bytes = EncodeLines(text);
    const double fontMm = m_fontPt / kPointsPerMm;
    std::string rest = bytes;
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        std::string piece = rest.substr(0, newline);
        // The room depends on where the last text ended, so it is worked out anew for every line.
        const double room = m_pageWidth - m_right - m_x - 2 * m_cellMargin;
        size_t cut = piece.size();
        if (WidthOf(piece) > room) {
            size_t fit = 0;
            while (fit < piece.size() && WidthOf(piece.substr(0, fit + 1)) <= room)
                ++fit;
            // As in Wrap, but a word that does not fit behind earlier text first moves to a fresh
            // line and is only broken if it is too wide there as well. The small tolerance absorbs
            // rounding in m_x.
            const size_t blank = piece.rfind(' ', fit);
            if (blank != std::string::npos && blank > 0)
                cut = blank;
            else if (m_x > m_left + 1e-6)
                cut = 0; // nothing fits behind what stands on this line: start the next one
            else
                cut = WordBreak(piece, fit);
        }
        const std::string line = piece.substr(0, cut);
        PageBreakIfNeeded(h);
        TextAt(m_x + m_cellMargin, m_y + 0.5 * h + 0.3 * fontMm, line);
        m_lastHeight = h;
        const bool wrapped = cut < piece.size() || newline != std::string::npos;
        if (wrapped) {
            m_x = m_left;
            m_y += h;
        } else {
            // Without a break the position stays behind the text, so a following Write or Cell
            // continues on the same line.
            m_x += WidthOf(line) + 2 * m_cellMargin;
        }
        // After a wrap the rest of the piece, with its line feed, stays for the next round.
        // Otherwise the line feed is used up here. Blanks are skipped only after a wrap, so an
        // indent that follows a line feed is kept.
        size_t next = cut < piece.size() ? cut : (newline == std::string::npos ? rest.size() : newline + 1);
        while (cut < piece.size() && next < rest.size() && rest[next] == ' ')
            ++next;
        rest.erase(0, next);
    }
}

void PdfDocument::Ln(double h)
{
    m_x = m_left;
    // No page break happens here; the next text drawn checks for it.
    m_y += h < 0 ? m_lastHeight : h;
}

void PdfDocument::Line(double x1, double y1, double x2, double y2)
{
    if (m_closed)
        return;
    EnsurePage();
    HPDF_Page page = m_impl->page;
    if (!page)
        return;
    HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(0.2 * kPointsPerMm));
    HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(x1 * kPointsPerMm),
                     static_cast<HPDF_REAL>((m_pageHeight - y1) * kPointsPerMm));
    HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x2 * kPointsPerMm),
                     static_cast<HPDF_REAL>((m_pageHeight - y2) * kPointsPerMm));
    HPDF_Page_Stroke(page);
}

void PdfDocument::Close()
{
    // This has to come before the flag, because AddPage refuses to work on a closed document. It
    // also gives an otherwise empty document its one page.
    EnsurePage();
    m_closed = true;
}

bool PdfDocument::GetBytes(std::string& out)
{
    out.clear();
    if (!m_impl->doc)
        return false;
    EnsurePage();
    if (HPDF_SaveToStream(m_impl->doc) != HPDF_OK) {
        Fail("The PDF library could not write the document");
        return false;
    }
    HPDF_ResetStream(m_impl->doc);
    for (;;) {
        HPDF_BYTE buffer[8192];
        HPDF_UINT32 size = sizeof buffer;
        const HPDF_STATUS status = HPDF_ReadFromStream(m_impl->doc, buffer, &size);
        // The chunk is appended before the status is looked at, because the read that reports the
        // end can still deliver the last bytes. The library sets size to the number it actually
        // read.
        out.append(reinterpret_cast<const char*>(buffer), size);
        if (status == HPDF_STREAM_EOF)
            break;
        if (status != HPDF_OK) {
            Fail("The PDF library could not read the document back");
            return false;
        }
    }
    return !out.empty();
}

bool PdfDocument::SaveAsFile(const wxString& path)
{
    std::string bytes;
    // The whole document is built in memory first, so a failure there leaves the target file
    // untouched.
    if (!GetBytes(bytes))
        return false;
    WTSafeOutputFile file;
    if (!file.Open(path.utf8_string()) || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
        // This replaces an older message, so that GetError gives the reason this save failed.
        m_error = wxString::FromUTF8(file.GetError());
        return false;
    }
    return true;
}

} // namespace ovk
