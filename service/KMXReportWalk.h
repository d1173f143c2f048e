#pragma once

#include "dialogdesc/KMXDAnswerNames.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxFileConfig;

namespace ovk {

class KMXConfigDevice;
class PDFReport;

// Where the walk writes: one table of label and value cells per group, one heading per
// section.
class KMXReportSink
{
public:
    virtual ~KMXReportSink() = default;
    // Cells row by row, 8 a row (4 pairs of label and value).
    virtual void Table(const wxArrayString& cells) = 0;
    virtual void Heading(const wxString& text, double points) = 0;
};

// The sink that writes into the report document.
class KMXReportPdfSink : public KMXReportSink
{
public:
    KMXReportPdfSink(PDFReport& report, double lineHeight) : m_report(report), m_lineHeight(lineHeight) {}
    void Table(const wxArrayString& cells) override;
    void Heading(const wxString& text, double points) override;

private:
    PDFReport& m_report;
    double m_lineHeight;
};

// Walks a report template (an INI file: groups are sections, entries are label and query)
// and writes the instrument's answers as tables. The template's markers:
//   "::" and "|" in names stand for "=" and "/"; a name's part up to its last "$#" only
//   orders it; "$(a::x|b::y)$" in a key translates the answer (a display text may carry
//   English and German parts split by "`"); a key with "$BREAK" ends the table row; a value
//   "$VERBATIM" prints the label alone; a group "Channel $X" (with "$!>8": channels 1..8
//   only) is repeated for every channel, "Group $X" for every wiring group, "$X" and "$Y" in
//   their values standing for the channel, the group's index and its first channel.
// Names are visited in ascending order without regard to case.
class KMXReportWalk
{
public:
    static constexpr int kPairsPerRow = 4;

    KMXReportWalk(KMXConfigDevice& device, KMXReportSink& sink, const wxString& language);

    // Called before every entry and section; true ends the walk.
    void SetStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
    // Called once per entry with the percentage done (0..100).
    void SetProgress(std::function<void(int percent)> progress) { m_progress = std::move(progress); }

    // The whole template from its root; false when stopped.
    bool Run(wxFileConfig& templ);
    // One group's table and then its subgroups; false when stopped.
    bool ExpandGroup(wxFileConfig& templ, const wxString& path, int depth);

    // Reads the instrument's Ranges page, whose choices then name the answers of the entries
    // without a table of their own (an instrument that answers a range with its place in the
    // page's list is named as the setup window shows it); false when the instrument sent none.
    bool ReadRangeNames();

    wxString TranslateAnswer(const wxString& key, const wxString& answer) const;
    static wxString TranslateAnswer(const wxString& key, const wxString& answer, const wxString& language);

    // A range as the Ranges page names it, printed beside `label`: where the label carries
    // the unit ("Voltage range [V]") a name of a number and that unit ("600 V") is printed
    // as the number; any other name, and every name beside a label without a unit, as the
    // page gives it.
    static wxString WithoutLabelUnit(const wxString& label, const wxString& name);

    // A name as printed: "::" and "|" replaced, the sort prefix removed.
    static wxString PrintedName(const wxString& name);
    // Names in visiting order.
    static bool VisitsBefore(const wxString& a, const wxString& b);

private:
    bool Stopped() const { return m_stop && m_stop(); }
    void Step();
    void CloneChannels(wxFileConfig& templ, const wxString& parent, wxString& group);
    void CloneWiringGroups(wxFileConfig& templ, const wxString& parent, wxString& group);
    // The answer as the report prints it beside `label`: by the key's table, else as the menu
    // page names it.
    wxString ShownAnswer(const wxString& key, const wxString& label, const wxString& query,
                         const wxString& answer) const;
    static bool HasTable(const wxString& key);

    KMXConfigDevice& m_device;
    KMXReportSink& m_sink;
    wxString m_language;
    std::function<bool()> m_stop;
    std::function<void(int)> m_progress;
    float m_stepsDone = 1.0f;
    float m_stepsTotal = 100.0f;
    KMXDAnswerNames m_menuNames;
};

} // namespace ovk
