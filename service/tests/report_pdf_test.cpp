/*
 * Writes small PDF reports, saves them to temporary files and reads them back through pdftotext
 * and pdfinfo, so that texts and positions are checked as they stand on the page. Helpers supply
 * fixed instrument facts and sender texts and turn the words read back into places in millimetres,
 * with the page margins at 10 and 200. Tests that read a file follow one order: set the texts,
 * write, call Close, save, read, unlink. Expected widths come from the document's own
 * GetStringWidth, so they follow its font metrics. Encoding, mail links and a failed save are
 * checked on return values directly.
 */
#include "service/KMXReportJob.h"
#include "service/PDFReport.h"
#include "service/tests/ReportTestUtil.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/tokenzr.h>

#include <cmath>
#include <regex>
#include <array>
#include <map>
#include <set>

using namespace ovk;
using namespace reporttest;

namespace {

wxArrayString Texts(std::initializer_list<const char*> list)
{
    // The literals are UTF-8, so the conversion is spelled out; the plain wxString constructor
    // would read the bytes by the current locale and could spoil the umlauts.
    wxArrayString a;
    for (const char* s : list)
        a.Add(wxString::FromUTF8(s));
    return a;
}

// xMin of every word pdftotext finds, by word.
std::multimap<std::string, double> WordLeft(const std::string& path)
{
    // A multimap keeps a word that is printed twice as two entries, so a count of 1 proves that it
    // stands in the file exactly once.
    std::multimap<std::string, double> words;
    for (const PdfWord& w : PdfWords(path))
        words.emplace(w.text, w.xMin);
    return words;
}

// Horizontal lines of the uncompressed page contents ("x y m x2 y l"), as (x1, x2, y) in points.
std::vector<std::array<double, 3>> HorizontalLines(const std::string& bytes)
{
    std::vector<std::array<double, 3>> lines;
    const std::regex op(R"(([0-9.]+) ([0-9.]+) m\s+([0-9.]+) ([0-9.]+) l)");
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), op), end; it != end; ++it) {
        const double y1 = std::stod((*it)[2].str()), y2 = std::stod((*it)[4].str());
        // Slanted and vertical lines drop out here: the two ends may differ by less than 0.01
        // point in height, which leaves room for rounding in the written numbers.
        if (std::fabs(y1 - y2) < 0.01)
            lines.push_back({std::stod((*it)[1].str()), std::stod((*it)[3].str()), y1});
    }
    return lines;
}

KMXReportFacts Facts()
{
    KMXReportFacts f;
    f.model = "KMX8";
    f.date = "2026-12-15";
    f.time = "10:26:10";
    f.serial = "12345";
    f.firmware = "4.066";
    // Labels and values alternate, so these six texts are three pairs.
    f.options = Texts({"Flicker: ", "yes", "Transient: ", "no", "Calibration: ", "yes"});
    return f;
}

wxArrayString Sender(const wxString& description)
{
    // The positions matter, because the texts are read by index: 0 to 7 are name to e-mail, 8 and
    // 9 the dates of last calibration and adjustment, and the description added last gets index
    // 10.
    wxArrayString s = Texts({"Jürgen Müßig", "Grüne Meßtechnik GmbH", "Hauptstraße 5", "Köln", "Österreich",
                             "+49 221 1", "+49 221 2", "jm@example.org", "2026-01-02", "2026-03-04"});
    s.Add(description);
    return s;
}

} // namespace

TEST(PdfText, EncodingKeepsWinAnsiAndMarksWhatItCannotHold)
{
    // In WinAnsi each of these characters is a single byte, so eight characters give eight bytes;
    // the euro sign is 0x80, where Latin-1 has only a control code.
    EXPECT_EQ(PdfDocument::Encode(wxString::FromUTF8("äöüÄÖÜß€")), "\xE4\xF6\xFC\xC4\xD6\xDC\xDF\x80");
    EXPECT_EQ(PdfDocument::Encode(wxString::FromUTF8("a✓b\x01")), "a?b?") << "replaced visibly, not dropped";
    EXPECT_EQ(PdfDocument::Encode("tab\there"), "tab here");
    // CR LF counts as one line end, not two, and a lone CR as one as well; a line end that closes
    // the text is kept.
    EXPECT_EQ(PdfDocument::EncodeLines(wxString::FromUTF8("ä\nb\r\nc\rd\n")), "\xE4\nb\nc\nd\n");
}

TEST(PdfTable, ColumnsTakeTheWidestTextAndRowsBreakAtTheColumnCount)
{
    PDFReport doc;
    doc.AddPage();
    doc.SetFont("Times", "", 12);
    const wxArrayString cells = Texts({"a", "bb", "WWWWWWWW", "c", "dd"});
    // A column is as wide as its widest text plus the extra from the widths list. With four
    // columns the fifth cell, "dd", falls into column 0 again (4 % 4 = 0), so it competes with "a"
    // for that width.
    const double w0 = std::max(doc.GetStringWidth("a"), doc.GetStringWidth("dd")) + 2;
    const double w1 = doc.GetStringWidth("bb") + 10;
    const double w2 = doc.GetStringWidth("WWWWWWWW") + 2;
    const double y0 = doc.GetY();
    doc.WriteTable(cells, 4, {2, 10, 2, 10}, 5);
    EXPECT_DOUBLE_EQ(doc.GetY(), y0 + 10) << "two rows, then a break";
    doc.WriteTable(Texts({"never"}), 4, {2, 10}, 5); // wrong count of widths: nothing
    EXPECT_DOUBLE_EQ(doc.GetY(), y0 + 10);
    doc.Close();
    const std::string path = TempPath("table.pdf");
    ASSERT_TRUE(doc.SaveAsFile(path)) << doc.GetError().utf8_string();

    const auto words = WordLeft(path);
    ASSERT_EQ(words.count("bb"), 1u);
    // Text starts 1 mm inside its cell, after the 10 mm page margin; the further columns start at
    // the sum of the widths before them.
    EXPECT_NEAR(words.find("a")->second, 10 + 1, 0.3);
    EXPECT_NEAR(words.find("bb")->second, 10 + w0 + 1, 0.3);
    EXPECT_NEAR(words.find("WWWWWWWW")->second, 10 + w0 + w1 + 1, 0.3);
    EXPECT_NEAR(words.find("c")->second, 10 + w0 + w1 + w2 + 1, 0.3);
    EXPECT_NEAR(words.find("dd")->second, 10 + 1, 0.3) << "the fifth cell starts the second row";
    EXPECT_EQ(words.count("never"), 0u);
    ::unlink(path.c_str());
}

TEST(PdfTable, ARowWiderThanThePageGoesOnBelowWithEachLabelBesideItsValue)
{
    PDFReport doc;
    doc.AddPage();
    doc.SetFont("Times", "", 12);
    // Four pairs some 250 mm wide, then a row of one pair and its padding; then a table of a
    // pair whose value alone is wider than the page.
    wxString longValue;
    // Forty words numbered w00 to w39, so that the first and the last printed word of the value
    // can be located by name.
    for (int i = 0; i < 40; ++i)
        longValue += wxString::Format("w%02d ", i);
    const wxArrayString cells = Texts({"Voltage range of channel: ", "aaa300", "Current range of channel: ", "bbb10",
                                       "Voltage auto range here: ", "cccoff", "Current auto range here: ", "dddon",
                                       "Single: ", "eee1", "", "", "", "", "", ""});
    const double y0 = doc.GetY();
    doc.WriteTable(cells, 8, {2, 10, 2, 10, 2, 10, 2, 10}, 5);
    doc.WriteTable(Texts({"Long: ", longValue.utf8_str(), "", "", "", "", "", ""}), 8, {2, 10, 2, 10, 2, 10, 2, 10}, 5);
    const double y1 = doc.GetY();
    doc.Close();
    const std::string path = TempPath("widetable.pdf");
    ASSERT_TRUE(doc.SaveAsFile(path)) << doc.GetError().utf8_string();

    // The map keeps only the last place of a repeated word, so the words whose positions are
    // compared below occur once in the input.
    std::map<std::string, PdfWord> at;
    for (const PdfWord& w : PdfWords(path)) {
        EXPECT_LE(w.xMax, 200.5) << w.text << " reaches past the right margin";
        at[w.text] = w;
    }
    for (const char* word : {"aaa300", "bbb10", "cccoff", "dddon", "eee1", "w00", "w39"})
        ASSERT_EQ(at.count(word), 1u) << word;
    // Two pairs a line: the first pair's line, then the second pair's below it.
    EXPECT_NEAR(at["aaa300"].yMin, at["bbb10"].yMin, 0.5);
    EXPECT_NEAR(at["cccoff"].yMin, at["dddon"].yMin, 0.5);
    EXPECT_NEAR(at["cccoff"].yMin - at["aaa300"].yMin, 5, 0.5);
    EXPECT_NEAR(at["cccoff"].xMin, at["aaa300"].xMin, 0.3) << "the second line keeps the columns";
    // The padding of the single pair's row makes no empty line.
    EXPECT_NEAR(at["eee1"].yMin - at["cccoff"].yMin, 5, 0.5);
    EXPECT_NEAR(at["w00"].yMin - at["eee1"].yMin, 5, 0.5) << "the next table starts on the line below";
    // The long value wraps in its column.
    EXPECT_GT(at["w39"].yMin, at["w00"].yMin + 4);
    const double textTop = at["aaa300"].yMin - y0; // a word's top below its line's top
    // Taking that offset from the top of w39 gives the top of the value's last line. The table
    // must end one row height of 5 below it, neither inside the value nor a line too low.
    EXPECT_NEAR(y1 - (at["w39"].yMin - textTop), 5, 0.5) << "the table ends right below the value's last line";
    ::unlink(path.c_str());
}

TEST(PdfReportFixedPart, ReadsBackInOrderWithSenderUmlautsTitleAndNoEncryption)
{
    PDFReport doc;
    doc.SetSenderTexts(Sender(wxString::FromUTF8("Die Anzeige flackert bei 50 Hz; Überlast ✓ gemeldet.")));
    doc.WriteFixedPart(Facts(), 22, 5);
    doc.Close();
    const std::string path = TempPath("fixed.pdf");
    ASSERT_TRUE(doc.SaveAsFile(path)) << doc.GetError().utf8_string();

    // With -raw pdftotext keeps the order of the content stream instead of sorting by layout, so
    // the cells of the two address columns come back in the order in which they were drawn.
    const wxString text = PdfText(path, "-raw");
    wxString missing;
    EXPECT_TRUE(InOrder(text,
                        {"Function fault at a KMX8", "Time from KMX: 2026-12-15, 10:26:10", "To", "From",
                         wxString::FromUTF8("Name: Jürgen Müßig"), "KMX Instrument Service",
                         wxString::FromUTF8("Company: Grüne Meßtechnik GmbH"), wxString::FromUTF8("Street: Hauptstraße 5"),
                         wxString::FromUTF8("City: Köln"), wxString::FromUTF8("Country: Österreich"),
                         "Tel: +49 221 1", "Fax: +49 221 2", "service@example.com", "E-mail: jm@example.org",
                         "Exact problem description", "Die Anzeige flackert", wxString::FromUTF8("Überlast ? gemeldet."),
                         "Information about the instrument", "Date of last calibration: 2026-01-02",
                         "Date of last adjustment: 2026-03-04", "Serial number:", "12345", "Software version:", "4.066",
                         "Flicker:", "yes", "Transient:", "no", "Calibration:", "yes"},
                        &missing))
        << "missing in order: " << missing.utf8_string() << "\n" << text.utf8_string();

    // pdfinfo pads its labels to a fixed column, so the blanks in these strings are part of what
    // is compared.
    const std::string info = PdfInfo(path);
    EXPECT_NE(info.find("Title:           Problem report for KMX"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          OVK KMXConfig"), std::string::npos) << info;
    EXPECT_NE(info.find("Encrypted:       no"), std::string::npos) << info;
    EXPECT_NE(info.find("A4"), std::string::npos) << info;
    ::unlink(path.c_str());
}

namespace {

// A text of words and single blanks about n characters long that ends in marker.
wxString LongText(size_t n, const wxString& marker)
{
    // Stepping by 7 through ten words visits all of them before one repeats: 3, 0, 7, 4, 1, 8, 5,
    // 2, 9, 6. The longest has 19 characters, well below the 30 from which the column test allows
    // a word to be broken.
    static const char* const kWords[] = {"Muster", "Elektro", "Prüfdienst", "Leistungsmessgeräte", "Süd",
                                         "Kundendienst", "Nord", "GmbH", "&", "Co."};
    wxString out;
    // The length is checked before a word is added, so the result can overshoot: for the lengths
    // used here it has n - 1 to n + 18 characters. Nothing is cut, and the marker stays a whole
    // word at the end.
    for (size_t i = 0; out.length() + marker.length() + 1 < n; ++i)
        out += wxString::FromUTF8(kWords[(i * 7 + 3) % 10]) + " ";
    return out + marker;
}

// An address of about n characters: dotted and hyphenated names, or one run of letters.
wxString LongAddress(size_t n, bool breakable)
{
    // "@example.com" has 12 characters, so the result is exactly n long. n must be at least 12; a
    // smaller value would wrap around in size_t and ask for a huge string.
    if (!breakable)
        return wxString('x', n - 12) + "@example.com";
    wxString local;
    // A pass adds 13 characters, led by "-" and "." in turn. For n = 104 the loop runs five times
    // (0, 13, 26, 39 and 52 are below 64), and with the 7 and 34 characters around it the address
    // has 106.
    for (size_t i = 0; local.length() + 40 < n; ++i)
        local += wxString(i % 2 ? "." : "-") + "kundendienst";
    return "service" + local + "@leistungs-messgeraete.example.com";
}

struct AddressCase
{
    const char* name;
    size_t company, street, email; // lengths of the service's lines (0: the default line)
    size_t sender;                 // length of every sender text (0: the usual ones)
    bool breakable;                // the e-mail addresses have "." or "-" to break at
    // An upper limit: a report with fewer pages passes as well.
    int maxPages;
};

} // namespace

// The two address columns keep their widths (the left H - 19 mm, the right H) whatever they
// hold: a long line wraps at blanks in its own column and moves the rows below it down, an
// address wider than its column is broken, and every text of both columns is printed whole.
TEST(PdfReportFixedPart, BothAddressColumnsKeepTheirWidthsAndPrintEveryTextWhole)
{
    const AddressCase cases[] = {
        {"e-mail 104", 0, 0, 104, 0, true, 1},
        {"street 98", 0, 98, 0, 0, true, 1},
        {"company 127", 127, 0, 0, 0, true, 1},
        {"270 210 104", 270, 210, 104, 0, true, 2},
        {"sender 85", 0, 0, 0, 85, true, 1},
        {"both columns 1000", 1000, 1000, 1000, 1000, true, 12},
        {"addresses without a break", 1000, 1000, 1000, 1000, false, 12},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the default address and replaces only the lines with a length above 0, so a
        // case such as "street 98" shows the effect of a single long line.
        KMXServiceAddress service = KMXServiceAddress::Default();
        if (c.company)
            service.company = LongText(c.company, "CompanyEnd");
        if (c.street)
            service.street = LongText(c.street, "StreetEnd");
        if (c.email)
            service.email = LongAddress(c.email, c.breakable);
        // A sender length also stretches the service's town, country, phone and fax, which have no
        // length of their own in the table, so both sides of these rows wrap at once.
        if (c.sender) {
            service.town = LongText(c.sender, "TownEnd");
            service.country = LongText(c.sender, "CountryEnd");
            service.phone = LongText(c.sender, "PhoneEnd");
            service.fax = LongText(c.sender, "FaxEnd");
        }
        wxArrayString sender = Sender("Flackert.");
        if (c.sender) {
            // Indexes 0 to 6 get texts to wrap, with a marker of their own; index 7 is the e-mail
            // and needs an address without blanks. Dates and description keep their short texts.
            for (size_t i = 0; i < PDFReport::kEmail; ++i)
                sender[i] = LongText(c.sender, wxString::Format("Sender%zuEnd", i));
            sender[PDFReport::kEmail] = LongAddress(c.sender, c.breakable);
        }
        PDFReport doc;
        doc.SetSenderTexts(sender);
        doc.SetServiceAddress(service);
        doc.WriteFixedPart(Facts(), 22, 5);
        doc.Close();
        EXPECT_LE(doc.GetPageCount(), c.maxPages);
        const std::string path = TempPath("columns.pdf");
        ASSERT_TRUE(doc.SaveAsFile(path)) << doc.GetError().utf8_string();

        const std::vector<PdfWord> words = PdfWords(path);
        for (const PdfWord& w : words) {
            EXPECT_GE(w.xMin, 10 - 0.5) << w.text;
            EXPECT_LE(w.xMax, 200 + 0.5) << "\"" << w.text << "\" past the right margin";
        }
        EXPECT_EQ(Overlap(words), "");
        // W = 190 mm, H = 95 mm: "To" from 10 to 86 mm, "From" from 86 (85 in the e-mail row)
        // to 181 mm.
        const AddressBlock block = ReadAddressBlock(words, 85.5, "Exact", "To");
        // The left column is 95 - 19 = 76 mm wide and starts at 10, hence 86. The dividing
        // position 85.5 lies between 85 and 86, the two places where the right column can start.
        for (const PdfWord& w : block.left)
            EXPECT_LE(w.xMax, 86 + 0.5) << "\"" << w.text << "\" leaves the \"To\" column";
        for (const PdfWord& w : block.right) {
            EXPECT_GE(w.xMin, 85 - 0.5) << w.text;
            EXPECT_LE(w.xMax, 181 + 0.5) << "\"" << w.text << "\" leaves the \"From\" column";
        }
        // The escape character is '\0' because wxJoin's default would put a backslash before the
        // blanks inside the texts. The std::array is a temporary, but it lives until the
        // wxArrayString has been built from it.
        const wxString to = wxJoin(wxArrayString{8, std::array<wxString, 8>{"To", service.company, service.street,
                                                                      service.town, service.country, service.phone,
                                                                      service.fax, service.email}
                                                       .data()},
                                   ' ', '\0');
        wxString from = "From";
        const char* const labels[] = {"Name", "Company", "Street", "City", "Country", "Tel", "Fax", "E-mail"};
        for (size_t i = 0; i < 8; ++i)
            from += " " + wxString(labels[i]) + ": " + sender[i];
        // Wrapping turns blanks into line ends, and a broken address gains a gap where it had
        // none, so both sides pass through Unblanked before they are compared.
        EXPECT_EQ(Unblanked(block.Text(false)).utf8_string(), Unblanked(to).utf8_string());
        EXPECT_EQ(Unblanked(block.Text(true)).utf8_string(), Unblanked(from).utf8_string());
        // No word that fits its column is broken.
        for (const auto& [column, text] : {std::pair{false, to}, std::pair{true, from}}) {
            std::set<std::string> printed;
            for (const PdfWord& w : column ? block.right : block.left)
                printed.insert(w.text);
            for (const wxString& word : wxSplit(Flat(column ? from : to), ' ', '\0')) {
                // Longer words are the generated addresses, which may have to be broken to fit;
                // shorter ones must be found in one piece in their own column.
                if (word.length() < 30) {
                    EXPECT_EQ(printed.count(word.utf8_string()), 1u) << "\"" << word << "\" broken";
                }
            }
        }
        ::unlink(path.c_str());
    }
}

// Characters the core fonts cannot print are named before they are printed as "?"; the
// service's e-mail link is percent-encoded from UTF-8, so a viewer can read an address with
// letters outside ASCII.
TEST(PdfReportFixedPart, UnprintableCharactersAreNamedAndTheMailLinkIsPercentEncoded)
{
    // The omega occurs twice but is listed once, in order of first appearance. Umlauts, the euro
    // sign, a typed "?" and the line end are not listed.
    EXPECT_EQ(PdfDocument::Unprintable(wxString::FromUTF8("5 Ω, 3 kΩ ✓ äöü € ?\n")), wxString::FromUTF8("Ω✓"));
    KMXServiceAddress service = KMXServiceAddress::Default();
    service.street = wxString::FromUTF8("Ωmega-Straße 1");
    service.email = wxString::FromUTF8("prüfung@kmx-dienst.example");
    const auto lost = service.Unprintable();
    // The "ü" of the e-mail address exists in WinAnsi, so only the street is reported.
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].first, "street");
    EXPECT_EQ(lost[0].second, wxString::FromUTF8("Ω"));
    wxArrayString form = Sender(wxString::FromUTF8("Widerstand 5 Ω"));
    form[PDFReport::kCity] = wxString::FromUTF8("Київ");
    const auto fields = KMXReportForm::Unprintable(form);
    // The fields come back in index order, the city before the description, with their unprintable
    // characters only: for the city these are all four letters, for the description just the
    // omega.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].first, static_cast<size_t>(PDFReport::kCity));
    EXPECT_EQ(fields[0].second, wxString::FromUTF8("Київ"));
    EXPECT_EQ(fields[1].first, static_cast<size_t>(PDFReport::kDescription));

    // Characters that would end the address or start another part of the link are encoded, while
    // the "@" stays. The subject must be passed in encoded: its %20 goes through as it is and does
    // not become %2520.
    EXPECT_EQ(PDFReport::MailtoLink(service.email, "Error%20report"),
              "mailto:pr%C3%BCfung@kmx-dienst.example?subject=Error%20report");
    EXPECT_EQ(PDFReport::MailtoLink("a b?c#d%e&f=g/h@x.y", "s"), "mailto:a%20b%3Fc%23d%25e%26f%3Dg%2Fh@x.y?subject=s");

    // As a viewer reads the link: the address's UTF-8 bytes in "%XX" form.
    PDFReport doc;
    doc.SetSenderTexts(form);
    doc.SetServiceAddress(service);
    doc.WriteFixedPart(Facts(), 22, 5);
    doc.Close();
    const std::string path = TempPath("mailto.pdf");
    ASSERT_TRUE(doc.SaveAsFile(path)) << doc.GetError().utf8_string();
    // pdfinfo lists the link as stored in the file, so this checks what WriteFixedPart wrote and
    // not just the helper.
    EXPECT_NE(reporttest::Run("pdfinfo", "-url", path, "").find("mailto:pr%C3%BCfung@kmx-dienst.example?subject=Error%20report"),
              std::string::npos)
        << reporttest::Run("pdfinfo", "-url", path, "");
    ::unlink(path.c_str());
}

TEST(PdfReportFixedPart, TheDescriptionKeepsTheParagraphsTypedIntoIt)
{
    // As the form's multi-line field gives them: LF, and CR LF or CR from pasted text.
    PDFReport doc;
    doc.SetSenderTexts(Sender("Alpha starts here.\nBravo on its own line.\n\nCharlie after an empty line.\r\nDelta\rEcho"));
    doc.WriteFixedPart(Facts(), 22, 5);
    doc.Close();
    const std::string path = TempPath("paragraphs.pdf");
    ASSERT_TRUE(doc.SaveAsFile(path)) << doc.GetError().utf8_string();
    std::map<std::string, PdfWord> at;
    for (const PdfWord& w : PdfWords(path)) {
        EXPECT_EQ(w.text.find('?'), std::string::npos) << w.text;
        // "line." occurs twice in the description and the map keeps its last place, so for this
        // word only the presence is checked.
        at[w.text] = w;
    }
    for (const char* word : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "here.", "line."})
        ASSERT_EQ(at.count(word), 1u) << word;
    // Heights are counted from the first line at 5 mm a line: Bravo is one line down, the empty
    // line two, Charlie three, Delta four and Echo five.
    const double alpha = at["Alpha"].yMin;
    EXPECT_NEAR(at["Bravo"].yMin - alpha, 5, 0.5);
    EXPECT_NEAR(at["Charlie"].yMin - alpha, 15, 0.5) << "the empty line stays";
    EXPECT_NEAR(at["Delta"].yMin - alpha, 20, 0.5);
    EXPECT_NEAR(at["Echo"].yMin - alpha, 25, 0.5);
    for (const char* word : {"Bravo", "Charlie", "Delta", "Echo"})
        EXPECT_NEAR(at[word].xMin, at["Alpha"].xMin, 0.3) << word << " starts its own line";
    const wxString text = PdfText(path);
    EXPECT_TRUE(InOrder(text, {"Alpha starts here.\n", "Bravo on its own line.\n", "\n", "Charlie after an empty line.\n",
                               "Delta\n", "Echo"}))
        << text.utf8_string();
    ::unlink(path.c_str());
}

TEST(PdfReportFixedPart, AnEmptyDescriptionGivesFourteenRuledLinesAndEmptyFieldsKeepTheirLabels)
{
    PDFReport doc;
    // HorizontalLines searches the raw bytes for drawing operators, which it can only find while
    // the page contents are uncompressed.
    doc.SetCompression(false);
    wxArrayString empty;
    for (int i = 0; i < PDFReport::kSenderCount; ++i)
        empty.Add(wxString());
    doc.SetSenderTexts(empty);
    KMXReportFacts facts = Facts();
    facts.options.clear();
    doc.WriteFixedPart(facts, 22, 5);
    doc.Close();
    std::string bytes;
    ASSERT_TRUE(doc.GetBytes(bytes));

    // Lines across the whole text width (10 mm to 200 mm), 5 mm apart.
    const double k = 72.0 / 25.4;
    // Both ends must lie on the page margins, at 28.35 and 566.93 points, so shorter lines
    // elsewhere on the page are not counted.
    std::vector<double> ruled;
    for (const auto& l : HorizontalLines(bytes))
        if (std::fabs(l[0] - 10 * k) < 0.1 && std::fabs(l[1] - 200 * k) < 0.1)
            ruled.push_back(l[2]);
    ASSERT_EQ(ruled.size(), 14u);
    // PDF heights grow upwards from the bottom edge, so the earlier line has the larger y and the
    // difference is positive: 5 mm are 14.17 points.
    for (size_t i = 1; i < ruled.size(); ++i)
        EXPECT_NEAR(ruled[i - 1] - ruled[i], 5 * k, 0.01);

    const std::string path = TempPath("empty.pdf");
    ASSERT_TRUE(doc.SaveAsFile(path));
    const wxString text = PdfText(path, "-raw");
    EXPECT_TRUE(InOrder(text, {"Name:", "Company:", "Street:", "City:", "Country:", "Tel:", "Fax:", "E-mail:",
                               "Serial number:", "12345", "Software version:", "4.066"}))
        << text.utf8_string();
    EXPECT_EQ(text.find("Flicker"), wxString::npos) << "no options: only the four fixed cells";
    ::unlink(path.c_str());
}

TEST(PdfReportSave, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing)
{
    PDFReport doc;
    doc.AddPage();
    doc.Close();
    // The document is complete and closed; only the missing directory makes the save fail.
    const std::string path = TempPath("no-such-dir/report.pdf");
    EXPECT_FALSE(doc.SaveAsFile(path));
    EXPECT_FALSE(doc.GetError().empty());
    EXPECT_FALSE(wxFileExists(path));
}

TEST(PdfMultiCell, AWordWiderThanItsLineBreaksBeforeASeparatorOrWhereTheLineIsFull)
{
    // A null breaksBefore marks a text without separators; for it the test checks instead that the
    // lines are filled.
    struct Case
    {
        const char* text;
        const char* breaksBefore; // every line after the first starts with one of these
    } cases[] = {
        {"hans-juergen.mustermann-schmidt@elektrizitaets-messgeraete-gmbh.example.com", "@.-"},
        {"/home/messung/pruefstand_nord/2026-12-17/leistungsmessung_kanal_acht.wtr", "/_-"},
        {"Leistungsmessgeraetekalibrierungsprotokollnummernvergabestelle", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PDFReport doc;
        doc.AddPage();
        doc.SetFont("Times", "", 12);
        const double width = 45;
        doc.MultiCell(width, 5, c.text, 0, "L");
        doc.Close();
        const std::string path = TempPath("word.pdf");
        ASSERT_TRUE(doc.SaveAsFile(path)) << doc.GetError().utf8_string();
        // Strip removes the line ends around the page's text, which would otherwise add empty
        // entries, and '\0' makes wxSplit treat a backslash as an ordinary character.
        const wxArrayString lines = wxSplit(PdfText(path, "-raw").Strip(wxString::both), '\n', '\0');
        ASSERT_GT(lines.size(), 1u);
        wxString joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            const wxString line = lines[i].Strip(wxString::both);
            if (c.breaksBefore && i > 0) {
                EXPECT_TRUE(wxString(c.breaksBefore).Contains(line.Left(1))) << line;
            }
            if (!c.breaksBefore && i + 1 < lines.size()) {
                // joined still holds only the earlier lines, so both lengths together are the
                // index of the next line's first character. If that character still fitted, the
                // break came too early; the limit is 43 mm, the cell's 45 less 1 mm on both sides.
                const wxString next = wxString(c.text).Mid(joined.length() + line.length(), 1);
                EXPECT_GT(doc.GetStringWidth(line + next), width - 2) << "the line is full: " << line;
            }
            joined += line;
        }
        // The pieces must give the text back unchanged, so a break neither drops a character nor
        // adds a hyphen.
        EXPECT_EQ(joined, c.text);
        for (const PdfWord& w : PdfWords(path))
            EXPECT_LE(w.xMax, 10 + width + 0.3) << w.text;
        ::unlink(path.c_str());
    }
}
