#include "service/PDFReport.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace ovk {

namespace {

// An executable file named by path, or found on the PATH when the name has no "/".
wxString ResolveProgram(const wxString& name)
{
    if (name.empty())
        return wxString();
    if (name.Contains("/"))
        return ::access(name.utf8_string().c_str(), X_OK) == 0 && !wxDirExists(name) ? name : wxString();
    wxString path;
    if (!wxGetEnv("PATH", &path))
        return wxString();
    wxStringTokenizer dirs(path, ":", wxTOKEN_STRTOK);
    while (dirs.HasMoreTokens()) {
        const wxString candidate = dirs.GetNextToken() + "/" + name;
        if (::access(candidate.utf8_string().c_str(), X_OK) == 0 && !wxDirExists(candidate))
            return candidate;
    }
    return wxString();
}

} // namespace

KMXServiceAddress KMXServiceAddress::Default()
{
    KMXServiceAddress a;
    a.company = "KMX Instrument Service";
    a.street = "Service Street 1";
    a.town = "00000 Service Town";
    a.country = "Country";
    a.phone = "Tel: +00 000 000000";
    a.fax = "Fax: +00 000 000001";
    a.email = "service@example.com";
    return a;
}

KMXServiceAddress KMXServiceAddress::FromConfig(const wxConfigBase* config)
{
    KMXServiceAddress a = Default();
    if (config == nullptr)
        return a;
    const wxString group = wxString(kConfigGroup) + "/";
    const std::pair<const char*, wxString*> lines[] = {
        {"company", &a.company}, {"street", &a.street}, {"town", &a.town}, {"country", &a.country},
        {"phone", &a.phone},     {"fax", &a.fax},       {"email", &a.email},
    };
    for (const auto& [key, line] : lines)
        *line = config->Read(group + key, *line);
    return a;
}

std::vector<std::pair<wxString, wxString>> KMXServiceAddress::Unprintable() const
{
    const std::pair<const char*, const wxString*> lines[] = {
        {"company", &company}, {"street", &street}, {"town", &town}, {"country", &country},
        {"phone", &phone},     {"fax", &fax},       {"email", &email},
    };
    std::vector<std::pair<wxString, wxString>> out;
    for (const auto& [key, line] : lines) {
        const wxString lost = PdfDocument::Unprintable(*line);
        if (!lost.empty())
            out.emplace_back(key, lost);
    }
    return out;
}

wxString PDFReport::MailtoLink(const wxString& address, const wxString& subject)
{
    // RFC 6068: what is not an unreserved character or one of its few delimiters is written
    // as its UTF-8 bytes in "%XX" form.
    static const std::string kKept = "-._~!$'()*+,;:@";
    wxString link = "mailto:";
    for (unsigned char byte : address.utf8_string()) {
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            kKept.find(static_cast<char>(byte)) != std::string::npos)
            link += static_cast<char>(byte);
        else
            link += wxString::Format("%%%02X", static_cast<unsigned>(byte));
    }
    return link + "?subject=" + subject;
}

PDFReport::PDFReport() : m_service(KMXServiceAddress::Default()) {}

wxString PDFReport::Sender(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_sender.size() ? m_sender[index] : wxString();
}

void PDFReport::WriteTable(const wxArrayString& cells, int columns, const std::vector<double>& extraWidths,
                           double lineHeight, const wxArrayString* styles)
{
    if (columns < 1 || extraWidths.size() != static_cast<size_t>(columns))
        return;
    const size_t perRow = static_cast<size_t>(columns);
    // Each column as wide as its widest text plus its extra width, for a row laid out in
    // lines of `perLine` cells (column i of a row goes to column i % perLine of its line).
    auto widthsFor = [&](size_t perLine) {
        std::vector<double> widths(perLine, 0.0);
        for (size_t i = 0; i < cells.size(); ++i) {
            const size_t column = i % perRow;
            widths[column % perLine] =
                std::max(widths[column % perLine], GetStringWidth(cells[i]) + extraWidths[column]);
        }
        return widths;
    };
    auto sum = [](const std::vector<double>& widths) {
        double total = 0;
        for (double w : widths)
            total += w;
        return total;
    };
    // A row wider than the page goes on in a second line below its first, and so on: the
    // row is halved while it has an even number of cells, down to one label beside its
    // value. Lines of a row that hold nothing but the padding are left out.
    const double room = GetPageWidth() - GetRightMargin() - GetX();
    size_t perLine = perRow;
    std::vector<double> widths = widthsFor(perLine);
    while (sum(widths) > room && perLine % 2 == 0 && perLine > 2) {
        perLine /= 2;
        widths = widthsFor(perLine);
    }
    bool broken = false; // the position already stands at the start of the next line
    bool first = true;
    for (size_t row = 0; row < cells.size(); row += perRow) {
        for (size_t start = row; start < std::min(row + perRow, cells.size()); start += perLine) {
            const size_t end = std::min(start + perLine, cells.size());
            if (start > row && std::all_of(cells.begin() + start, cells.begin() + end,
                                           [](const wxString& c) { return c.empty(); }))
                continue;
            if (!first && !broken)
                Ln(-1);
            first = false;
            broken = false;
            double used = 0;
            for (size_t i = start; i < end; ++i) {
                if (styles && i < styles->size())
                    SetFontStyle((*styles)[i]);
                const double w = widths[(i - start)];
                // Even a line of one label and its value can be wider than the page (a long
                // answer): the last cell of the line wraps in the room that is left.
                if (i + 1 == end && used + w > room && room - used > 2 * GetStringWidth("W")) {
                    MultiCell(room - used, lineHeight, cells[i], 0, "L");
                    broken = true;
                    break;
                }
                Cell(w, lineHeight, cells[i], 0, 0);
                used += w;
            }
        }
    }
    if (!broken)
        Ln(-1);
}

void PDFReport::WriteFixedPart(const KMXReportFacts& facts, double cellWidth, double lineHeight)
{
    SetTitle("Problem report for KMX");
    SetAuthor("OVK KMXConfig");
    AddPage();

    SetFont("Times", "", 12);
    SetFont("Times", "B", 16);
    Cell(cellWidth, lineHeight, _("Function fault at a") + " " + facts.model);
    Ln(-1);

    SetFont("Times", "B", 14);
    Cell(cellWidth, lineHeight, _("Time from KMX:") + " " + facts.date + ", " + facts.time);
    Ln(-1);
    Ln(-1);

    SetFont("Times", "", 12);
    const double w = GetPageWidth() - GetLeftMargin() - GetRightMargin();
    const double half = w * 0.5;
    // The two columns keep their widths whatever they hold: a long line wraps in its own
    // column and moves the rows below it down, so neither column is pushed off the page.
    const double left = half - 19;
    struct Row
    {
        wxString to;
        wxString label;
        int sender;
    };
    const Row rows[7] = {
        {wxString(), _("Name"), kName},
        {m_service.company, _("Company"), kCompany},
        {m_service.street, _("Street"), kStreet},
        {m_service.town, _("City"), kCity},
        {m_service.country, _("Country"), kCountry},
        {m_service.phone, _("Tel"), kTel},
        {m_service.fax, _("Fax"), kFax},
    };
    Columns({{left, _("To"), "", ""}, {half, _("From"), "", ""}}, lineHeight);
    for (const Row& row : rows)
        Columns({{left, row.to, "", ""}, {half, row.label + ": " + Sender(row.sender), "", ""}}, lineHeight);
    Columns({{left - 1, m_service.email, "U", MailtoLink(m_service.email, _("Error%20report"))},
             {half, _("E-mail") + ": " + Sender(kEmail), "", ""}},
            lineHeight);
    Ln(-1);
    Ln(-1);

    SetFont("Times", "B", 16);
    Cell(cellWidth, lineHeight, _("Exact problem description"));
    Ln(-1);
    Ln(-1);

    const wxString description = Sender(kDescription);
    if (description.empty()) {
        // Ruled lines to write the problem down by hand.
        SetFont("Times", "U", 12);
        for (int i = 0; i < 14; ++i) {
            Line(GetX(), GetY(), GetPageWidth() - GetRightMargin(), GetY());
            Ln(-1);
        }
    } else {
        SetFont("Times", "", 12);
        MultiCell(half, lineHeight, description, 0, "J");
        Ln(-1);
        Ln(-1);
    }

    SetFont("Times", "", 12);
    SetFont("Times", "B", 14);
    Cell(cellWidth, lineHeight, _("Information about the instrument"));
    Ln(-1);
    Ln(-1);
    SetFont("Times", "", 12);

    WriteDates(2 * cellWidth, lineHeight);

    wxArrayString cells;
    cells.Add(_("Serial number") + ":");
    cells.Add(facts.serial);
    cells.Add(_("Software version") + ":");
    cells.Add(facts.firmware);
    for (const wxString& option : facts.options)
        cells.Add(option);
    while (cells.size() % 4 != 0)
        cells.Add(wxString());
    Ln(-1);
    WriteTable(cells, 4, {2, 10, 2, 10}, lineHeight);
    Ln(-1);
}

void PDFReport::WriteDates(double cellWidth, double lineHeight)
{
    // Each date with the line to write it on by hand. A cell is at least cellWidth wide and
    // as wide as its text: a long date or a longer translation must not print over the next
    // cell. What does not fit one line goes on in lines of its own, one date each.
    const wxString cells[4] = {_("Date of last calibration") + ": " + Sender(kCalibrated), "           _______________",
                               _("Date of last adjustment") + ": " + Sender(kAdjusted), "       ____________________"};
    const double room = GetPageWidth() - GetRightMargin() - GetLeftMargin();
    double widths[4];
    double total = 0;
    for (int i = 0; i < 4; ++i) {
        widths[i] = std::max(cellWidth, GetStringWidth(cells[i]) + 2);
        total += widths[i];
    }
    if (total <= room) {
        for (int i = 0; i < 4; ++i)
            Cell(widths[i], lineHeight, cells[i]);
        Ln(-1);
        return;
    }
    for (int i = 0; i < 4; i += 2) {
        if (widths[i] + widths[i + 1] <= room)
            Cell(widths[i], lineHeight, cells[i]);
        else // a date too long for one line beside its line wraps, and the line follows below
            MultiCell(room, lineHeight, cells[i], 0, "L");
        Cell(widths[i + 1], lineHeight, cells[i + 1]);
        Ln(-1);
    }
}

wxString PDFReport::FindViewer()
{
    wxString chosen;
    if (wxGetEnv("WATTORA_PDF_VIEWER", &chosen) && !chosen.empty())
        return ResolveProgram(chosen);
    return ResolveProgram("xdg-open");
}

int PDFReport::OpenInViewer(const wxString& path, const Starter& start)
{
    if (path.empty() || !wxFileExists(path))
        return kNoFile;
    wxString chosen;
    const bool named = wxGetEnv("WATTORA_PDF_VIEWER", &chosen) && !chosen.empty();
    const wxString viewer = FindViewer();
    if (viewer.empty())
        return named ? kNoCommand : kNoViewer;
    wxFileName full(path);
    full.MakeAbsolute();
    if (!start || !start({viewer.utf8_string(), full.GetFullPath().utf8_string()}))
        return kStartFailed;
    return kViewerStarted;
}

} // namespace ovk
