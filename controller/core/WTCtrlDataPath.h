#pragma once

// The controller's data path: the request list, the measuring run with its frame assembler
// and acquisition thread, and what they need of the session (mode, shared memory, recording
// file, driver, trigger program, the exclusive plug-in). WTCtrlSession owns one.

#include "controller/core/WTMeasuringOwner.h"
#include "controller/core/WTMeasuringRun.h"
#include "controller/core/WTRequestList.h"
#include "core/WTEvent.h"

#include <atomic>
#include <memory>

// Posted by the acquisition side when a run ended by itself: int = the reason
// (WTFetch::EndReason or WTMeasuringRun::EndReason), text = the detail for the debug log.
wxDECLARE_EVENT(WTEVT_FETCH_ENDED, ovk::WTEvent);

namespace ovk {

class WTCtrlSession;

class WTCtrlDataPath : public WTMeasuringOwner, public WTCycleTriggers
{
public:
    explicit WTCtrlDataPath(WTCtrlSession& session);
    ~WTCtrlDataPath() override;

    // The controller's own two values, the first two columns of every cycle.
    void AddControllerValues();

    bool StartMeasuring()
    {
        SyncMode();
        return m_run->StartMeasuring();
    }
    void StopMeasuring() { m_run->StopMeasuring(); }
    void StopFetch() { m_run->StopFetch(); }
    bool IsMeasuring() const { return m_run->IsFetching(); }

    WTValueAssembler& GetAssembler() { return m_run->GetAssembler(); }
    const WTValueAssembler& GetAssembler() const { return m_run->GetAssembler(); }
    const WTRequestList& GetRequestList() const { return m_list; }

    // WTMeasuringOwner.
    int GetMode() const override { return m_mode.load(); }
    wxSHM* GetSharedMemory() override;
    WTRecordFile* GetRecordFile() override;
    WTKMXBase* GetDriver() override;
    WTRequestList& GetRequestList() override { return m_list; }
    bool HasCommunicationError() const override;
    void ReadDeviceErrors() override;
    void TellNotStarted(const wxString& why) override;
    bool IsEventRecording() const override;
    WTCycleTriggers* GetTriggers() override { return this; }
    void PostFetchEnded(int reason, const std::string& detail) override;
    void SendRawToExclusivePlugin(const char* bytes, size_t count) override;
    void TellFromRun(const wxString& text) override;

    // WTCycleTriggers: the trigger program and the record programming dialog's time source.
    bool UsePcClock() const override;
    void CheckTimeTriggers(int64_t seconds, int milliseconds) override;
    bool HasDigitalInputTriggers() const override;
    void CheckDigitalInputsTriggers(int inputs) override;
    std::vector<WTRequest> GetMeasuringValueRequests() const override;
    void CheckMeasuringValueTriggers(const std::vector<double>& values) override;
    bool HasRecordingStarted() const override;
    bool HasRecordingStopped() const override;

    // The acquisition thread reads the mode; the session tells it before every start.
    void SyncMode();

private:
    WTCtrlSession& m_session;
    WTRequestList m_list;
    std::unique_ptr<WTMeasuringRun> m_run;
    std::atomic<int> m_mode{0};
    std::atomic<bool> m_eventRecording{false};
    std::atomic<bool> m_pcClock{false};
};

} // namespace ovk
