/*
 * Connects the measuring run to the session: the run calls back through the owner and trigger
 * interfaces, and most of those calls are passed on to the session or its trigger program. Mode,
 * event recording and clock source are answered from atomic copies instead, so a change in the
 * session is not seen here until the next SyncMode. The end of a run and its warnings go back as
 * queued events, while a refused start is reported directly.
 */
#include "controller/core/WTCtrlDataPath.h"

#include "controller/core/WTCtrlSession.h"
#include "controller/core/WTPluginConnection.h"
#include "core/WTMessage.h"
#include "instrument/catalogue/KMXMeasuringValue.h"

wxDEFINE_EVENT(WTEVT_FETCH_ENDED, ovk::WTEvent);

namespace ovk {

namespace {

// The message that carries raw instrument bytes to the plug-in holding exclusive access.
constexpr int32_t kExclusiveMessage = 2;

} // namespace

WTCtrlDataPath::WTCtrlDataPath(WTCtrlSession& session) : m_session(session)
{
    // Built in the body, not the initialiser list: the run receives this object, and the atomics
    // declared after m_run exist only by now.
    m_run = std::make_unique<WTMeasuringRun>(*this);
}

WTCtrlDataPath::~WTCtrlDataPath()
{
    // Stopped first, because the atomics that the run reads through this object are destroyed
    // before m_run itself.
    m_run->StopFetch();
}

void WTCtrlDataPath::AddControllerValues()
{
    const KMXModeSet all(static_cast<int>(KMXModeSet::AllModes));
    WTRequest date;
    date.Set("DATE_MS", "*TST? 20", all, KMX_DT_DATE_MS, "", -1, -1, -1);
    WTRequest time;
    time.Set("TIME_MS", "*TST? 21", all, KMX_DT_TIME_MS, "", -1, -1, -1);
    m_list.AddForController(date);
    m_list.AddForController(time);
    // Done after both requests are in the list, so that the assembler is reset with blocks that
    // include them.
    m_run->GetAssembler().Reset(m_list.GetBlocks());
}

void WTCtrlDataPath::SyncMode()
{
    m_mode = m_session.GetCtrlMode().GetMode();
    m_eventRecording = m_session.GetCtrlMode().HasFlags(WTCtrlMode::kEventRecording);
    m_pcClock = m_session.UsePcClock();
}

wxSHM* WTCtrlDataPath::GetSharedMemory()
{
    return m_session.IsRestricted() ? nullptr : &m_session.GetSharedMemoryBlock();
}

WTRecordFile* WTCtrlDataPath::GetRecordFile()
{
    return m_session.GetRecordFile();
}

WTKMXBase* WTCtrlDataPath::GetDriver()
{
    return GetCurrentDriver();
}

bool WTCtrlDataPath::HasCommunicationError() const
{
    return m_session.HasCommunicationError();
}

void WTCtrlDataPath::TellNotStarted(const wxString& why)
{
    m_session.ReportToUser(WTInstrumentOwner::kError, why);
}

void WTCtrlDataPath::ReadDeviceErrors()
{
    m_session.ReadDeviceErrors();
}

bool WTCtrlDataPath::IsEventRecording() const
{
    return m_eventRecording;
}

void WTCtrlDataPath::PostFetchEnded(int reason, const std::string& detail)
{
    WTEvent event(WTEVT_FETCH_ENDED, -1);
    event.SetInt(reason);
    event.SetString(wxString::FromUTF8(detail));
    // wxQueueEvent takes ownership, so it gets a heap clone; the local event ends with this call.
    wxQueueEvent(&m_session, event.Clone());
}

void WTCtrlDataPath::TellFromRun(const wxString& text)
{
    // Queued for the GUI thread, which alone reaches the log.
    m_session.CallAfter([session = &m_session, text] {
        session->ReportToUser(WTInstrumentOwner::kWarning, text);
    });
}

void WTCtrlDataPath::SendRawToExclusivePlugin(const char* bytes, size_t count)
{
    // The owner is fixed while the run lasts; its connection has its own send lock.
    WTPluginConnection* owner = m_session.GetExclusivePluginForRun();
    // Without an exclusive plug-in the bytes are dropped.
    if (owner)
        WTSendMessage(owner->socket, WTMessage(kExclusiveMessage, bytes, count));
}

bool WTCtrlDataPath::UsePcClock() const
{
    return m_pcClock;
}

void WTCtrlDataPath::CheckTimeTriggers(int64_t seconds, int milliseconds)
{
    // The constructor takes whole seconds only, so the fraction is set separately: 12 s and 250 ms
    // become 12.250 s. The fraction must lie in 0 to 999.
    wxDateTime t(static_cast<time_t>(seconds));
    t.SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(milliseconds));
    m_session.GetTriggers().CheckTimeTriggers(t);
}

bool WTCtrlDataPath::HasDigitalInputTriggers() const
{
    // The same test as "its descriptions are not empty", without building translated texts on
    // the acquisition thread at every cycle.
    return m_session.GetTriggers().HasDigitalInputsTriggers();
}

void WTCtrlDataPath::CheckDigitalInputsTriggers(int inputs)
{
    m_session.GetTriggers().CheckDigitalInputsTriggers(inputs);
}

std::vector<WTRequest> WTCtrlDataPath::GetMeasuringValueRequests() const
{
    return m_session.GetTriggers().GetMeasuringValueRequests();
}

void WTCtrlDataPath::CheckMeasuringValueTriggers(const std::vector<double>& values)
{
    m_session.GetTriggers().CheckMeasuringValueTriggers(values);
}

bool WTCtrlDataPath::HasRecordingStarted() const
{
    // A valid start time is what stands for a recording that has started.
    return m_session.GetTriggers().GetRecordingStart().IsValid();
}

bool WTCtrlDataPath::HasRecordingStopped() const
{
    return m_session.GetTriggers().HasRecordingStopped();
}

} // namespace ovk
