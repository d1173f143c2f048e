#include "controller/WTCtrlDataPath.h"

#include "controller/WTCtrl.h"
#include "controller/core/WTPluginConnection.h"
#include "core/WTMessage.h"
#include "instrument/KMXMeasuringValue.h"
#include "recording/RecordProgrammingDialog.h"
#include "ui/WTLog.h"

wxDEFINE_EVENT(WTEVT_FETCH_ENDED, ovk::WTEvent);

namespace ovk {

namespace {

// The message that carries raw instrument bytes to the plug-in holding exclusive access.
constexpr int32_t kExclusiveMessage = 2;

} // namespace

WTCtrlDataPath::WTCtrlDataPath(WTCtrl& frame)
    : m_frame(frame)
{
    m_run = std::make_unique<WTMeasuringRun>(*this);
}

WTCtrlDataPath::~WTCtrlDataPath()
{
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
    m_run->GetAssembler().Reset(m_list.GetBlocks());
}

void WTCtrlDataPath::SyncMode()
{
    m_mode = m_frame.GetMode().GetMode();
    m_eventRecording = m_frame.GetMode().HasFlags(WTCtrlMode::kEventRecording);
    m_pcClock = m_frame.GetRecordDialog() && m_frame.GetRecordDialog()->UsePcClock();
}

void WTCtrlDataPath::OnFetchEnded(WTEvent& event)
{
    WTLog::Error(WTMeasuringRun::DescribeEnd(event.GetInt()));
    if (!event.GetString().empty())
        WTLog::Debug(event.GetString());
    if (event.GetInt() == WTFetch::END_READ_ERROR) {
        // The link itself is gone (unplugged, switched off): there is no error list to read,
        // and the instrument is shown as not connected, so that one Reconnect brings it back
        // under the plug-ins and values that stay.
        m_frame.m_communicationError = true;
        m_frame.Disconnect();
        return;
    }
    m_frame.ReadDeviceErrors();
}

wxSHM* WTCtrlDataPath::GetSharedMemory()
{
    return m_frame.m_mode.IsRestricted() ? nullptr : &m_frame.m_shm;
}

WTRecordFile* WTCtrlDataPath::GetRecordFile()
{
    return m_frame.m_recordFile;
}

WTKMXBase* WTCtrlDataPath::GetDriver()
{
    return GetCurrentDriver();
}

bool WTCtrlDataPath::HasCommunicationError() const
{
    return m_frame.m_communicationError;
}

void WTCtrlDataPath::ReadDeviceErrors()
{
    m_frame.ReadDeviceErrors();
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
    wxQueueEvent(&m_frame, event.Clone());
}

void WTCtrlDataPath::SendRawToExclusivePlugin(const char* bytes, size_t count)
{
    // The owner is fixed while the run lasts; its connection has its own send lock.
    WTPluginConnection* owner = m_frame.m_exclusivePlugin;
    if (owner)
        WTSendMessage(owner->socket, WTMessage(kExclusiveMessage, bytes, count));
}

bool WTCtrlDataPath::UsePcClock() const
{
    return m_pcClock;
}

void WTCtrlDataPath::CheckTimeTriggers(int64_t seconds, int milliseconds)
{
    wxDateTime t(static_cast<time_t>(seconds));
    t.SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(milliseconds));
    m_frame.m_triggers.CheckTimeTriggers(t);
}

bool WTCtrlDataPath::HasDigitalInputTriggers() const
{
    // The same test as "its descriptions are not empty", without building translated texts on
    // the acquisition thread at every cycle.
    return m_frame.m_triggers.HasDigitalInputsTriggers();
}

void WTCtrlDataPath::CheckDigitalInputsTriggers(int inputs)
{
    m_frame.m_triggers.CheckDigitalInputsTriggers(inputs);
}

std::vector<WTRequest> WTCtrlDataPath::GetMeasuringValueRequests() const
{
    return m_frame.m_triggers.GetMeasuringValueRequests();
}

void WTCtrlDataPath::CheckMeasuringValueTriggers(const std::vector<double>& values)
{
    m_frame.m_triggers.CheckMeasuringValueTriggers(values);
}

} // namespace ovk
