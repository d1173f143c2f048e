#pragma once

#include "service/KMXReportThread.h"
#include "service/PDFReport.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>

#include <memory>
#include <utility>
#include <vector>

namespace ovk {

// One problem report from the form's confirmation to the saved file: the document, the
// chosen path and what the report thread needs of the configuration side.
class KMXReportJob : public KMXReportHost
{
public:
    // A status for the log: code 100 done, 0 nothing saved, negative an error.
    using Status = std::pair<int, wxString>;

    KMXReportJob(KMXConfigDevice& device, const wxString& path, const wxArrayString& senderTexts,
                 const wxString& language = "en");

    KMXConfigDevice& GetReportDevice() override { return m_device; }
    PDFReport& GetReport() override { return *m_report; }
    wxString GetReportPath() const override { return m_path; }
    wxString GetReportLanguage() const override { return m_language; }
    wxString GetTemplateArchive() const override { return m_archive; }
    void SetTemplateArchive(const wxString& archive) { m_archive = archive; }

    // After the thread's end event with its code: a complete report (0) is saved to the
    // path and shown in the viewer. The statuses say what happened, in order.
    std::vector<Status> Finish(int endCode, const PDFReport::Starter& start);

    // model "_SN_" serial "_" the local date and time ("%c") ".pdf", with every character
    // a file name cannot hold (":", "/", "\", control characters) made "-".
    static wxString DefaultFileName(const wxString& model, const wxString& serial, const wxDateTime& now);

private:
    KMXConfigDevice& m_device;
    std::unique_ptr<PDFReport> m_report;
    wxString m_path;
    wxString m_language;
    wxString m_archive = "dist/kmxconfig.rsc";
};

// The report form's texts, kept from one report to the next for the program's run (never
// written to disk). The form has exactly 11 fields in a fixed order.
class KMXReportForm
{
public:
    static constexpr size_t kFieldCount = 11;
    // The field labels (untranslated), index 10 being the multi-line problem description.
    static const char* const kLabels[kFieldCount];
    // The name of field i's control: this prefix and i in decimal.
    static constexpr const char* kControlPrefix = "userinputdatafield";

    // Exactly 11 texts replace the fields: 0; any other count changes nothing: -1.
    static int Assign(std::vector<wxString>& fields, const wxArrayString& texts);

    // Each field whose text the report's fonts cannot print whole: its index and the
    // characters that would be printed as "?" in their place.
    static std::vector<std::pair<size_t, wxString>> Unprintable(const wxArrayString& texts);

    const wxArrayString& GetKept() const { return m_kept; }
    void Keep(const wxArrayString& texts) { m_kept = texts; }

private:
    wxArrayString m_kept;
};

} // namespace ovk
