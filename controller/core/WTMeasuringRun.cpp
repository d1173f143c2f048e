#include "controller/core/WTMeasuringRun.h"

#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTMeasuringOwner.h"
#include "controller/core/WTRequestList.h"
#include "core/wxSHM.h"
#include "instrument/drivers/WTKMXBase.h"
#include "instrument/io/KMXLinkLimits.h"
#include "appbase/WTHtmlText.h"

#include <ctime>

#include <wx/intl.h>

namespace ovk {

WTMeasuringRun::WTMeasuringRun(WTMeasuringOwner& owner)
    : m_owner(owner), m_assembler(owner, owner.GetRequestList().GetBlocks())
{
}

WTMeasuringRun::~WTMeasuringRun()
{
    // The thread uses the assembler and this object: it goes first.
    m_fetch.reset();
}

bool WTMeasuringRun::StartMeasuring()
{
    WTKMXBase* driver = m_owner.GetDriver();
    // A late answer still on its way would be read as the first cycle: no run starts before
    // the line is in step, however long ago the question that gave up was asked.
    if (driver && driver->IsOpen() && driver->BringInStep(KMXLinkLimits::Get().InStepMs()) != 0) {
        m_owner.TellNotStarted(_("The measuring run was not started: the instrument's answers are late and no "
                                 "longer match the questions asked. Start again once it answers, or reconnect "
                                 "the instrument."));
        return false;
    }
    if (driver)
        driver->FlushInput();
    if (m_owner.HasCommunicationError()) {
        m_owner.ReadDeviceErrors();
        return false;
    }
    const int mode = m_owner.GetMode();
    const bool feedsInstrument = mode == WTCtrlMode::kInteractive || mode == WTCtrlMode::kRecording;
    WTRequestList& list = m_owner.GetRequestList();
    wxString query;
    if (feedsInstrument) {
        // Adds are checked one by one; this is the text as it goes out, whatever path the
        // list took to get here.
        query = list.BuildQuery();
        if (static_cast<int>(query.length()) > WTRequestList::kMaxQueryLength ||
            !wxSHMBase::CycleFits(list.GetValueCount())) {
            PostFetchEnded(END_QUERY_INVALID, query.ToStdString());
            return false;
        }
    }
    if (mode == WTCtrlMode::kInteractive)
        m_assembler.Reset(list.GetBlocks());
    m_model = driver ? driver->GetDeviceData().GetModel() : wxString();
    if (!StartFetch()) {
        if (!m_owner.HasCommunicationError())
            m_owner.ReadDeviceErrors();
        return false;
    }
    if (!feedsInstrument)
        return true;
    if (driver->Write(query, -1) && driver->Write("CONT ON\n", -1))
        return true;
    if (!m_owner.HasCommunicationError()) {
        m_owner.ReadDeviceErrors();
        return false;
    }
    return true; // the failure has been handled already
}

void WTMeasuringRun::StopMeasuring()
{
    WTKMXBase* driver = m_owner.GetDriver();
    if (driver && driver->IsOpen()) {
        if (!driver->Write("CONT OFF\n", -1) && !m_owner.HasCommunicationError()) {
            // Stopping the plug-ins stops the run again, then past this point.
            m_owner.ReadDeviceErrors();
            return;
        }
    }
    StopFetch();
}

void WTMeasuringRun::StopFetch()
{
    if (!m_fetch)
        return;
    m_fetch->Stop();
    m_fetch.reset();
    // A plug-in that had the line asked what it liked: its answers may still come.
    if (m_exclusiveRun)
        if (WTKMXBase* driver = m_owner.GetDriver())
            driver->OweUnknownAnswer();
    m_exclusiveRun = false;
    if (wxSHM* shm = m_owner.GetSharedMemory())
        shm->CloseSemaphores();
}

bool WTMeasuringRun::StartFetch()
{
    if (m_fetch) {
        m_fetch->Stop();
        m_fetch.reset();
    }
    WTKMXBase* driver = m_owner.GetDriver();
    if (!driver || !driver->IsOpen() || !driver->GetIO())
        return false;
    m_ended = false;
    m_exclusiveRun = m_owner.GetMode() == WTCtrlMode::kExclusive;
    m_fetch = std::make_unique<WTFetch>(*this, driver->GetIO(), m_exclusiveRun);
    if (m_fetch->Create() != wxTHREAD_NO_ERROR || m_fetch->Run() != wxTHREAD_NO_ERROR) {
        m_fetch.reset();
        return false;
    }
    return true;
}

bool WTMeasuringRun::ProcessValues(const uint32_t* first, const uint32_t* end)
{
    if (m_ended)
        return false;
    for (const uint32_t* p = first; p != end;) {
        int added = 0;
        p = m_assembler.AddValues(p, end, added);
        if (added == WTValueAssembler::ADD_OVERRUN) {
            PostFetchEnded(END_OVERRUN, std::string());
            return false;
        }
        if (added != WTValueAssembler::ADD_CYCLE_DONE)
            continue;
        const int finished = m_assembler.FinishFrame();
        if (finished != WTValueAssembler::FINISH_DONE) {
            PostFetchEnded(WTFetch::END_OWNER + finished, std::string());
            return false;
        }
        if (m_owner.GetMode() == WTCtrlMode::kRecording && m_owner.IsEventRecording())
            EvaluateTriggers();
    }
    return true;
}

void WTMeasuringRun::PostFetchEnded(int reason, const std::string& detail)
{
    // One event per run: what the thread still hands over afterwards is dropped.
    if (m_ended.exchange(true))
        return;
    m_owner.PostFetchEnded(reason, detail);
}

void WTMeasuringRun::SendRawToExclusivePlugin(const char* bytes, size_t count)
{
    m_owner.SendRawToExclusivePlugin(bytes, count);
}

void WTMeasuringRun::TellUnreadableRows(uint64_t rows, const std::string& shown)
{
    m_owner.TellFromRun(DescribeUnreadable(rows, wxString::FromUTF8(shown)));
}

wxString WTMeasuringRun::DescribeUnreadable(uint64_t rows, const wxString& shown)
{
    return wxString::Format(_("The instrument sent rows that are no measured values; they were skipped (%s in "
                              "all, the first: \"%s\")."),
                            wxString::Format("%llu", static_cast<unsigned long long>(rows)), HtmlEscape(shown));
}

int WTMeasuringRun::InputWord(const wxString& model, double dist, double dist1, double dist2)
{
    if (model == "KMX2")
        return static_cast<int>(dist);
    return 64 * static_cast<int>(dist2) + static_cast<int>(dist1);
}

void WTMeasuringRun::EvaluateTriggers()
{
    WTCycleTriggers* triggers = m_owner.GetTriggers();
    if (!triggers)
        return;
    if (triggers->UsePcClock()) {
        triggers->CheckTimeTriggers(static_cast<int64_t>(std::time(nullptr)), 0);
    } else {
        const auto seconds = static_cast<int64_t>(m_assembler.GetValue(0));
        const auto ms = static_cast<int>(static_cast<int64_t>(m_assembler.GetValue(1)) % 1000);
        triggers->CheckTimeTriggers(seconds, ms);
    }
    if (triggers->HasDigitalInputTriggers()) {
        triggers->CheckDigitalInputsTriggers(InputWord(m_model, m_assembler.GetValueByName("DIST"),
                                                       m_assembler.GetValueByName("DIST1"),
                                                       m_assembler.GetValueByName("DIST2")));
    }
    const std::vector<WTRequest> requests = triggers->GetMeasuringValueRequests();
    m_triggerValues.resize(requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
        m_triggerValues[i] = m_assembler.GetValueOf(requests[i]);
    triggers->CheckMeasuringValueTriggers(m_triggerValues);
    // The rows follow the triggers from the cycle they fired on. The window still does the
    // rest (what it shows, stopping the plug-ins) when its posted event comes, which on a busy
    // desktop was seconds later: a recording of one second's duration held five, and one that
    // started late lost the cycles after its start.
    if (triggers->HasRecordingStopped())
        m_assembler.SetRecordEvery(false);
    else if (triggers->HasRecordingStarted())
        m_assembler.SetRecordEvery(true);
}

wxString WTMeasuringRun::DescribeEnd(int reason, const wxString& detail)
{
    switch (reason) {
    case WTFetch::END_UNREADABLE:
        return wxString::Format(_("The instrument sent text instead of measured values: \"%s\""), HtmlEscape(detail));
    case WTFetch::END_READ_ERROR:
        return _("The connection to the instrument was lost.");
    case WTFetch::END_STREAM_ERROR:
        return _("The instrument sent a malformed block of values.");
    case WTFetch::END_SILENT:
        return _("The instrument stopped sending values.");
    case END_RECORD_FAILED:
        return _("The recording file could not be written.");
    case END_CLOCK_BACK:
        return _("The instrument's clock went back: a cycle was older than the one before.");
    case END_NO_ROOM:
    case END_OVERRUN:
        return _("The instrument sent more values in a cycle than were requested.");
    case END_QUERY_INVALID:
        return _("The instrument query is too long or the cycle does not fit the shared memory.");
    default:
        return _("The measuring run ended.");
    }
}

} // namespace ovk
