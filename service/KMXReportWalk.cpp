/*
 * Turns a report template into headings and tables by sending each entry's query to the instrument
 * and passing the answers to a sink. Run sets up the progress total and starts ExpandGroup at the
 * root, which writes a group's own entries first and then recurses into its subgroups. Groups
 * marked as repeating are expanded only when reached, by writing clones into the same
 * wxFileConfig, so a walk changes its template. The path of that object is shared state: the
 * helpers work relative to it, and it is set again before each use that follows a recursion or a
 * write.
 */
#include "service/KMXReportWalk.h"

#include "dialogdesc/KMXDRemoteProtocol.h"
#include "instrument/drivers/KMXConfigDevice.h"
#include "instrument/io/KMXIOBase.h"
#include "instrument/io/KMXLinkLimits.h"
#include "service/PDFReport.h"

#include <wx/fileconf.h>
#include <wx/intl.h>

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

constexpr int kMaxWiringGroups = 4; // letters A..D
const wxString kChannelMarker = "Channel $X";
const wxString kWiringMarker = "Group $X";
const wxString kLowChannelsOnly = "$!>8";

// The root already ends in a slash: "/" and "A" give "/A", while "/A" and "B" give "/A/B".
wxString Joined(const wxString& parent, const wxString& name)
{
    return parent == "/" ? "/" + name : parent + "/" + name;
}

// Lists the entries at the current path. The names are copied out before anything is done with
// them, because the clone methods write to the template while they loop over the result.
std::vector<wxString> SortedEntries(wxFileConfig& templ)
{
    std::vector<wxString> names;
    wxString name;
    long index = 0;
    for (bool more = templ.GetFirstEntry(name, index); more; more = templ.GetNextEntry(name, index))
        names.push_back(name);
    std::sort(names.begin(), names.end(), KMXReportWalk::VisitsBefore);
    return names;
}

std::vector<wxString> SortedGroups(wxFileConfig& templ)
{
    std::vector<wxString> names;
    wxString name;
    long index = 0;
    for (bool more = templ.GetFirstGroup(name, index); more; more = templ.GetNextGroup(name, index))
        names.push_back(name);
    std::sort(names.begin(), names.end(), KMXReportWalk::VisitsBefore);
    return names;
}

wxString Replaced(wxString text, const wxString& what, const wxString& with)
{
    text.Replace(what, with);
    return text;
}

// Fills the last row up: 5 pairs get 3 empty ones, while 0 or 4 pairs get none.
void AddEmptyPairs(wxArrayString& cells, int& pairs)
{
    while (pairs % KMXReportWalk::kPairsPerRow != 0) {
        cells.Add(wxString());
        cells.Add(wxString());
        ++pairs;
    }
}

} // namespace

void KMXReportPdfSink::Table(const wxArrayString& cells)
{
    // The extra widths must number exactly the columns, here 8, or WriteTable returns without
    // writing anything.
    m_report.WriteTable(cells, 2 * KMXReportWalk::kPairsPerRow, {2, 10, 2, 10, 2, 10, 2, 10}, m_lineHeight);
    m_report.Ln(-1);
}

void KMXReportPdfSink::Heading(const wxString& text, double points)
{
    m_report.SetFont("Times", "B", points);
    m_report.Write(m_lineHeight, text);
    m_report.Ln(-1);
    // Back to the regular font, in which the tables that follow are measured and printed.
    m_report.SetFont("Times", "", 12);
}

KMXReportWalk::KMXReportWalk(KMXConfigDevice& device, KMXReportSink& sink, const wxString& language)
    : m_device(device), m_sink(sink), m_language(language)
{
}

bool KMXReportWalk::VisitsBefore(const wxString& a, const wxString& b)
{
    const int folded = a.CmpNoCase(b);
    // Names that differ only in case still get a fixed order. ExpandGroup finds the next group by
    // comparing with the last one, so two names counted as equal would make it skip one.
    return folded != 0 ? folded < 0 : a.Cmp(b) < 0;
}

wxString KMXReportWalk::PrintedName(const wxString& name)
{
    // The replacements also put an answer table into the form TranslateAnswer splits:
    // "05$#Mode$(0::Off|1::On)$" ends as "Mode$(0=Off/1=On)$".
    wxString k = Replaced(Replaced(name, "::", "="), "|", "/");
    const size_t prefix = k.rfind("$#");
    if (prefix != wxString::npos)
        k = k.Mid(prefix + 2);
    return k;
}

wxString KMXReportWalk::TranslateAnswer(const wxString& key, const wxString& answer) const
{
    return TranslateAnswer(key, answer, m_language);
}

bool KMXReportWalk::ReadRangeNames()
{
    // The Ranges page as the setup window asks it; an instrument without menu pages refuses
    // it, and its ranges are printed as it answers them.
    KMXIOBase* io = m_device.GetIO();
    if (io == nullptr || !m_device.IsOpen())
        return false;
    const KMXLinkLimits limits = KMXLinkLimits::Get();
    std::string reply;
    if (io->Ask(KMXD_PAGES[1].query, reply, limits.writeMs, limits.answerMs) != 1)
        return false;
    return m_menuNames.AddPage(KMXDPageText(reply));
}

wxString KMXReportWalk::ShownAnswer(const wxString& key, const wxString& label, const wxString& query,
                                    const wxString& answer) const
{
    // The template's own table names its answers; the menu page's choices name the rest.
    wxString named;
    // An answer that neither the table nor the menu page knows comes back unchanged, and so does
    // the "read error" text unless one of them lists it.
    if (!HasTable(key) && m_menuNames.Name(query, answer, named))
        return WithoutLabelUnit(label, named);
    return TranslateAnswer(key, answer);
}

wxString KMXReportWalk::WithoutLabelUnit(const wxString& label, const wxString& name)
{
    const size_t open = label.rfind('[');
    const size_t close = open == wxString::npos ? wxString::npos : label.find(']', open);
    if (close == wxString::npos)
        return name;
    const wxString unit = label.Mid(open + 1, close - open - 1).Strip(wxString::both);
    if (unit.empty() || !name.EndsWith(unit))
        return name;
    wxString number = name.Left(name.length() - unit.length());
    // Blanks between number and unit go too, including the no-break space 0xA0, so "600 V" beside
    // "[V]" leaves "600".
    while (!number.empty() && (number.Last() == ' ' || number.Last() == wxUniChar(0xA0)))
        number.RemoveLast();
    // A number: a sign, digits, and a decimal point or comma with digits after it. "20 mA"
    // beside "[A]" is no number of amperes and stays whole.
    size_t i = 0;
    if (i < number.length() && (number[i] == '-' || number[i] == '+'))
        ++i;
    size_t digits = 0;
    bool separator = false;
    for (; i < number.length(); ++i) {
        const wxUniChar c = number[i];
        if (c >= '0' && c <= '9') {
            // A separator needs a digit before it and a further character after it, which the next
            // round checks: "1.5" passes, while ".5" and "1." return the whole name.
            ++digits;
        } else if ((c == '.' || c == ',') && !separator && digits > 0 && i + 1 < number.length()) {
            separator = true;
        } else {
            return name;
        }
    }
    return digits > 0 ? number : name;
}

bool KMXReportWalk::HasTable(const wxString& key)
{
    const size_t open = key.find("$(");
    const size_t close = key.rfind(")$");
    // With the end at least two characters behind the start, the unsigned length taken in
    // TranslateAnswer cannot wrap around. "$()$" counts as an empty table.
    return open != wxString::npos && close != wxString::npos && close >= open + 2;
}

// Expects a key that has been through PrintedName. With the table "0=Off`Aus/1=On`Ein" the answer
// "1" gives "Ein" for "de" and "On" for any language not taken as German. The first matching item
// wins.
wxString KMXReportWalk::TranslateAnswer(const wxString& key, const wxString& answer, const wxString& language)
{
    if (!HasTable(key))
        return answer;
    const size_t open = key.find("$(");
    const size_t close = key.rfind(")$");
    const wxString table = key.Mid(open + 2, close - open - 2);
    // The '\0' switches off wxSplit's escape character, so a backslash in a display text is kept.
    const wxArrayString items = wxSplit(table, '/', '\0');
    wxString display;
    bool found = false;
    for (const wxString& item : items) {
        const wxArrayString parts = wxSplit(item, '=', '\0');
        if (!parts.empty() && parts[0] == answer) {
            display = parts.back();
            found = true;
            break;
        }
    }
    if (!found)
        return answer;
    if (!display.Contains("`"))
        return display;
    const wxArrayString languages = wxSplit(display, '`', '\0');
    const bool german = language == "de" || language.Contains("de_");
    return german ? languages.back() : languages.front();
}

void KMXReportWalk::Step()
{
    const double ratio = m_stepsTotal > 0 ? static_cast<double>(m_stepsDone) / m_stepsTotal : 1.0;
    // Wiring group clones are not part of the total, so the count can run past it; the clamp holds
    // the result at 100. With 8 entries and 3 channels the total is 26, and the first call reports
    // 1/26, rounded to 4.
    const int percent = std::clamp(static_cast<int>(std::floor(ratio * 100.0 + 0.5)), 0, 100);
    if (m_progress)
        m_progress(percent);
    m_stepsDone += 1.0f;
}

bool KMXReportWalk::Run(wxFileConfig& templ)
{
    // Otherwise reading a value could replace a marker such as "$X" with an environment variable
    // of that name.
    templ.SetExpandEnvVars(false);
    templ.SetPath("/");
    const auto entries = static_cast<float>(templ.GetNumberOfEntries(true));
    // No channel at all must not leave the total below the entries to visit.
    const auto channels = static_cast<float>(std::max(m_device.GetChannelCount(), 1));
    m_stepsTotal = entries * channels + 2.0f;
    m_stepsDone = 1.0f;
    return ExpandGroup(templ, "/", 3);
}

// Writes the table of the group at the absolute `path`, then visits its subgroups in order.
// `depth` only sets the heading size.
bool KMXReportWalk::ExpandGroup(wxFileConfig& templ, const wxString& path, int depth)
{
    if (Stopped())
        return false;
    templ.SetPath(path);

    const std::vector<wxString> entries = SortedEntries(templ);
    if (!entries.empty()) {
        wxArrayString cells;
        int pairs = 0;
        for (const wxString& entry : entries) {
            if (Stopped())
                return false;
            // Counted before the entry is examined, since the total includes breaks and empty
            // values too.
            Step();
            const wxString value = templ.Read(entry, wxString());
            // Tested ahead of the empty value check, so that a break needs no value. At the start
            // of a row it adds nothing.
            if (entry.Contains("$BREAK")) {
                AddEmptyPairs(cells, pairs);
                continue;
            }
            if (value.empty())
                continue;
            const wxString key = PrintedName(entry);
            wxString label = key;
            // Only the label loses the table; `key` keeps it, because ShownAnswer still has to
            // translate with it.
            if (HasTable(label))
                label.Remove(label.find("$("), label.rfind(")$") - label.find("$(") + 2);
            cells.Add(label + ": ");
            if (value.Contains("$VERBATIM")) {
                cells.Add(wxString());
            } else {
                wxString answer;
                // A failed query costs one cell, not the report: the walk goes on with the next
                // entry.
                if (m_device.Query(value, answer) != 0)
                    answer = _("read error");
                cells.Add(ShownAnswer(key, label, value, answer) + " ");
            }
            ++pairs;
        }
        AddEmptyPairs(cells, pairs);
        m_sink.Table(cells);
    }

    // Subgroups are looked up afresh after every one: the clones a group makes take their
    // places in the order at once and are visited in turn.
    wxString last;
    bool first = true;
    for (;;) {
        if (Stopped())
            return false;
        templ.SetPath(path);
        wxString group;
        bool found = false;
        for (const wxString& name : SortedGroups(templ)) {
            if (first || VisitsBefore(last, name)) {
                group = name;
                found = true;
                break;
            }
        }
        if (!found)
            break;
        first = false;

        // Run starts at depth 3, so top sections get 16 points, the next level 14, and from depth
        // 8 on it stays at 6.
        const double points = std::max(22 - 2 * depth, 6);
        if (group.Contains(kChannelMarker))
            CloneChannels(templ, path, group);
        if (group.Contains(kWiringMarker))
            CloneWiringGroups(templ, path, group);
        // Must be the name after cloning. '$' sorts before '0', so with "Channel $X" kept here the
        // renamed "Channel 01" would be found as the next group and printed twice.
        last = group;
        m_sink.Heading(PrintedName(group), points);
        if (!ExpandGroup(templ, Joined(path, group), depth + 1))
            return false;
    }
    if (path != "/")
        templ.SetPath("..");
    return true;
}

// Makes one sibling group per further channel and turns the group itself into channel 1, handing
// its new name back through `group`. Only direct entries are copied; subgroups stay with the
// original.
void KMXReportWalk::CloneChannels(wxFileConfig& templ, const wxString& parent, wxString& group)
{
    bool lowOnly = false;
    if (group.Contains(kLowChannelsOnly)) {
        // The marker leaves the name before any clone is named after it. RenameGroup works on a
        // direct subgroup of the current path, hence the step to the parent.
        const wxString renamed = Replaced(group, kLowChannelsOnly, wxString());
        templ.SetPath(parent);
        if (templ.RenameGroup(group, renamed))
            group = renamed;
        lowOnly = true;
    }
    const std::vector<int> channels = m_device.GetChannels();
    const wxString path = Joined(parent, group);
    templ.SetPath(path);
    for (const wxString& entry : SortedEntries(templ)) {
        const wxString value = templ.Read(entry, wxString());
        // Starts at the second channel, as the group itself stands for the first.
        for (size_t i = 1; i < channels.size(); ++i) {
            const int c = channels[i];
            if (lowOnly && c > 8)
                continue;
            // Two digits keep the clones in numeric order when sorted as text: "Channel 02" comes
            // before "Channel 10".
            const wxString clone = Replaced(group, kChannelMarker, wxString::Format("Channel %02d", c));
            templ.Write(Joined(Joined(parent, clone), entry),
                        Replaced(value, "$X", wxString::Format("%i", c)));
        }
        templ.SetPath(path);
        templ.Write(entry, Replaced(value, "$X", "1"));
    }
    // The group keeps whatever else its name says, so that its clones (named the same way)
    // sort right behind it.
    const wxString renamed = Replaced(group, kChannelMarker, "Channel 01");
    templ.SetPath(parent);
    if (templ.RenameGroup(group, renamed))
        group = renamed;
}

// Works like CloneChannels, with letters for names: the group itself becomes "Group A", and clones
// follow up to the device's count, at most "Group D". A count of 0 or 1 makes no clones.
void KMXReportWalk::CloneWiringGroups(wxFileConfig& templ, const wxString& parent, wxString& group)
{
    static const char kLetters[kMaxWiringGroups] = {'A', 'B', 'C', 'D'};
    const std::vector<int> firstChannels = m_device.GetGroupChannels();
    // A group whose first channel is not known prints its label without asking: a query
    // naming no channel would only make the instrument report an error.
    auto valueFor = [&firstChannels](const wxString& value, size_t index) {
        if (!value.Contains("$Y"))
            return Replaced(value, "$X", wxString::Format("%zu", index));
        if (index >= firstChannels.size())
            return wxString("$VERBATIM");
        // The index counts from 0. With first channels 1 and 4, group B turns "$X,$Y" into "1,4";
        // group C has no first channel there and gets "$VERBATIM".
        return Replaced(Replaced(value, "$X", wxString::Format("%zu", index)), "$Y",
                        wxString::Format("%i", firstChannels[index]));
    };
    const wxString path = Joined(parent, group);
    templ.SetPath(path);
    for (const wxString& entry : SortedEntries(templ)) {
        const wxString value = templ.Read(entry, wxString());
        for (size_t i = 1; i < static_cast<size_t>(kMaxWiringGroups); ++i) {
            const int count = m_device.GetWiringGroupCount();
            if (static_cast<int>(i) >= count)
                break;
            const wxString clone = Replaced(group, kWiringMarker, wxString("Group ") + kLetters[i]);
            templ.Write(Joined(Joined(parent, clone), entry), valueFor(value, i));
        }
        templ.SetPath(path);
        // Written after the clones, from the text read at the top of the loop, so each clone
        // starts from the unreplaced markers.
        templ.Write(entry, valueFor(value, 0));
    }
    const wxString renamed = Replaced(group, kWiringMarker, "Group A");
    templ.SetPath(parent);
    if (templ.RenameGroup(group, renamed))
        group = renamed;
}

} // namespace ovk
