#pragma once

#include "service/KMXReportJob.h"

#include <memory>

class wxEvtHandler;

namespace ovk {

class KMXConfigCore;
class OVKEvent;
class Thread;
class WTCtrl;

// The controller's problem report: the steps before the report thread (the instrument to
// local, the freeze, the form with the texts of the last report, the PDF file), and after it
// saving the report and showing it in the PDF viewer. It is the worker of configuration
// action 5.
class WTCtrlReport
{
public:
    explicit WTCtrlReport(WTCtrl& frame);
    ~WTCtrlReport();
    WTCtrlReport(const WTCtrlReport&) = delete;
    WTCtrlReport& operator=(const WTCtrlReport&) = delete;

    const KMXReportForm& GetForm() const { return m_form; }

    // Reports are saved where the last one went.
    static constexpr const char* kReportFolderKey = "/paths/reportdir";

private:
    std::unique_ptr<Thread> Start(KMXConfigCore& core, wxEvtHandler* target);
    void OnEnd(OVKEvent& event);

    WTCtrl& m_frame;
    KMXConfigCore* m_core = nullptr;
    KMXReportForm m_form;
    // Kept after the end until the next report: the worker is joined after the end event.
    std::unique_ptr<KMXReportJob> m_job;
};

} // namespace ovk
