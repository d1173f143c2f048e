#pragma once

#include "instrument/OVKThread.h"

#include <wx/string.h>


namespace ovk {

class KMXConfigDevice;
class PDFReport;

// What a report thread works with: the configuration core provides these.
class KMXReportHost
{
public:
    virtual ~KMXReportHost() = default;
    // The instrument connection, open for the thread's whole run.
    virtual KMXConfigDevice& GetReportDevice() = 0;
    virtual PDFReport& GetReport() = 0;
    // The file the report is saved to; empty for a report that is only shown.
    virtual wxString GetReportPath() const = 0;
    // The language of the answers' display texts ("en", "de", "de_DE").
    virtual wxString GetReportLanguage() const = 0;
    // The resource archive holding the templates, relative to the application directory.
    virtual wxString GetTemplateArchive() const { return "dist/kmxconfig.rsc"; }
};

// Writes one problem report: the fixed first part, then the model's template from the
// resource archive, walked against the instrument. Ends with 0 when the report is complete
// in memory, with -1 when stopped (an empty text) or when the template is missing.
class KMXReportThread : public Thread
{
public:
    static constexpr double kCellWidth = 22.0; // mm
    static constexpr double kLineHeight = 5.0; // mm

    KMXReportThread(ThreadContext* context, KMXReportHost& host, wxEvtHandler* target);
    ~KMXReportThread() override;

    // The template's member name for a model: lower case, ".cfg"; a model text that could
    // not name a file member gives an empty name.
    static wxString TemplateName(const wxString& model);
    // The text of a template member of the zip archive; false when it is missing.
    static bool ReadTemplate(const wxString& archive, const wxString& name, wxString& text);

protected:
    int Entry(int argument) override;

private:
    KMXReportHost& m_host;
};

} // namespace ovk
