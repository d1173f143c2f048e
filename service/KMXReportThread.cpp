/*
 * Builds one problem report on a worker thread, using the device and report of a host that has to
 * outlive the thread. Entry queries the instrument and writes the fixed part, then picks a
 * template by the model's name, parses it in memory and hands it to KMXReportWalk, which fills in
 * the rest. Stop requests and progress pass through two callbacks given to the walk.
 */
#include "service/KMXReportThread.h"

#include "instrument/drivers/KMXConfigDevice.h"
#include "service/KMXReportWalk.h"
#include "service/PDFReport.h"

#include <wx/fileconf.h>
#include <wx/intl.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <string>

namespace ovk {

KMXReportThread::KMXReportThread(ThreadContext* context, KMXReportHost& host, wxEvtHandler* target)
    : Thread(context, target, false), m_host(host)
{
}

KMXReportThread::~KMXReportThread()
{
    // The body uses the host and this object's members until it has returned.
    Stop();
}

wxString KMXReportThread::TemplateName(const wxString& model)
{
    // The model comes from the instrument: only a plain name may pick an archive member.
    if (model.empty())
        return wxString();
    for (wxUniChar c : model) {
        // One dot, slash or blank rejects the whole model: "AB-12" gives "ab-12.cfg", "AB 12" an
        // empty name, which ReadTemplate turns down before it opens the archive.
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return wxString();
    }
    return model.Lower() + ".cfg";
}

bool KMXReportThread::ReadTemplate(const wxString& archive, const wxString& name, wxString& text)
{
    text.clear();
    if (name.empty())
        return false;
    wxFFileInputStream file(archive);
    if (!file.IsOk())
        return false;
    wxZipInputStream zip(file);
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()}) {
        // The full member path is compared, with regard to case, so a template inside a folder of
        // the archive does not match.
        if (entry->GetName(wxPATH_UNIX) != name)
            continue;
        std::string bytes;
        char buffer[4096];
        do {
            zip.Read(buffer, sizeof buffer);
            bytes.append(buffer, zip.LastRead());
        } while (zip.LastRead() > 0);
        // UTF-8, or Latin-1 for a template written in the instruments' own encoding.
        text = wxString(bytes.data(), wxConvAuto(), bytes.size());
        return true;
    }
    return false;
}

int KMXReportThread::Entry(int)
{
    KMXConfigDevice& device = m_host.GetReportDevice();
    PDFReport& report = m_host.GetReport();

    device.SetLanguage(1);
    const wxString model = device.GetModel();
    const wxString name = TemplateName(model);

    KMXReportFacts facts;
    facts.model = model;
    facts.date = device.GetDate();
    facts.time = device.GetTime();
    facts.serial = device.GetSerial();
    facts.firmware = device.GetFirmware();
    facts.options = device.GetOptions();
    report.WriteFixedPart(facts, kCellWidth, kLineHeight);

    wxString text;
    if (!ReadTemplate(m_host.GetTemplateArchive(), name, text))
        Exit(-1, _("Error opening configuration file 'dist/kmxconfig.rsc'!"));
    // wxStringInputStream hands the text out as UTF-8, hence the converter. A configuration read
    // from a stream has no file behind it, so the groups the walk adds stay in memory.
    wxStringInputStream in(text);
    wxFileConfig templ(in, wxConvUTF8);

    KMXReportPdfSink sink(report, kLineHeight);
    KMXReportWalk walk(device, sink, m_host.GetReportLanguage());
    // Has to come before Run, which uses the names. Without them the walk still works, so the
    // result is not checked.
    walk.ReadRangeNames();
    walk.SetStopCheck([this] { return StopRequested(); });
    walk.SetProgress([this](int percent) {
        if (GetPoster())
            GetPoster()->PostProgress(percent, _("Generating report..."), GetThreadId(), GetTag());
    });
    if (!walk.Run(templ))
        Exit(-1, wxString());

    report.Close();
    Exit(0, m_host.GetReportPath().empty() ? _("Printout generated. Displaying preview...") : _("Report completed."));
}

} // namespace ovk
