/*
 * Carries a problem report from the form's texts to a saved PDF. A job creates the document with
 * the sender's texts and lends it, with the device, to the report thread; Finish then takes the
 * thread's end code, saves the document and tries to show it.
 */
#include "service/KMXReportJob.h"

#include "service/KMXConfigActionCtrl.h"

#include <wx/filefn.h>
#include <wx/intl.h>

namespace ovk {

// The order is the field index used throughout the form. wxTRANSLATE only marks the texts for the
// catalogue, so they still need translating when shown.
const char* const KMXReportForm::kLabels[KMXReportForm::kFieldCount] = {
    wxTRANSLATE("Name"),    wxTRANSLATE("Company"), wxTRANSLATE("Street"),
    wxTRANSLATE("City"),    wxTRANSLATE("Country"), wxTRANSLATE("Tel"),
    wxTRANSLATE("Fax"),     wxTRANSLATE("E-mail"),  wxTRANSLATE("Date of last calibration"),
    wxTRANSLATE("Date of last adjustment"),         wxTRANSLATE("Problem description"),
};

int KMXReportForm::Assign(std::vector<wxString>& fields, const wxArrayString& texts)
{
    if (texts.size() != kFieldCount)
        return -1;
    fields.assign(texts.begin(), texts.end());
    return 0;
}

std::vector<std::pair<size_t, wxString>> KMXReportForm::Unprintable(const wxArrayString& texts)
{
    std::vector<std::pair<size_t, wxString>> out;
    for (size_t i = 0; i < texts.size() && i < kFieldCount; ++i) {
        const wxString lost = PdfDocument::Unprintable(texts[i]);
        if (!lost.empty())
            out.emplace_back(i, lost);
    }
    return out;
}

KMXReportJob::KMXReportJob(KMXConfigDevice& device, const wxString& path, const wxArrayString& senderTexts,
                           const wxString& language)
    : m_device(device), m_report(std::make_unique<PDFReport>()), m_path(path), m_language(language)
{
    m_report->SetSenderTexts(senderTexts);
}

std::vector<KMXReportJob::Status> KMXReportJob::Finish(int endCode, const PDFReport::Starter& start)
{
    std::vector<Status> out;
    if (endCode != 0)
        return out;
    if (m_path.empty()) {
        out.emplace_back(0, wxString());
        return out;
    }
    if (!m_report->SaveAsFile(m_path)) {
        out.emplace_back(-2, wxString::Format(_("The report could not be saved to '%s': %s"), m_path,
                                              m_report->GetError()));
        return out;
    }
    // Added before the viewer is tried: a viewer that fails adds its own status after this one,
    // and the report still counts as saved.
    out.emplace_back(100, _("Report saved."));
    switch (PDFReport::OpenInViewer(m_path, start)) {
    case PDFReport::kViewerStarted:
        break;
    case PDFReport::kNoViewer:
        out.emplace_back(0, _("No program to show PDF files was found (xdg-open)."));
        break;
    case PDFReport::kNoCommand:
        out.emplace_back(-1, _("The PDF viewer named by WATTORA_PDF_VIEWER is not a program."));
        break;
    case PDFReport::kNoFile:
        out.emplace_back(-1, wxString::Format(_("The report file '%s' is missing."), m_path));
        break;
    default:
        out.emplace_back(-1, _("The PDF viewer could not be started."));
        break;
    }
    // Emptied only after a successful save, so a second Finish reports nothing saved instead of
    // writing again, while a failed save keeps its path for another try.
    m_path.clear();
    return out;
}

wxString KMXReportJob::DefaultFileName(const wxString& model, const wxString& serial, const wxDateTime& now)
{
    return KMXConfigActionCtrl::DeviceFileName(model, serial, now, "pdf");
}

} // namespace ovk
