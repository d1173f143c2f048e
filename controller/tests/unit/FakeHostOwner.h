#pragma once

// A plug-in host owner that records what the host asks of the controller, with a socket pair
// per fake plug-in so that the host's sends can be read back as real frames.

#include "controller/core/WTHostEvents.h"
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTPluginHost.h"
#include "controller/core/WTPluginHostOwner.h"
#include "core/WTMessage.h"
#include "core/WTSocket.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/event.h>

namespace ovk::test {

class FakeHostOwner : public WTPluginHostSession, public WTPluginHostOwner
{
public:
    FakeHostOwner();
    ~FakeHostOwner() override;

    wxEvtHandler* GetPluginEventTarget() override { return &target; }

    int GetMode() const override { return mode; }
    void SetMode(int m) override
    {
        if (mode != 0)
            previousMode = mode;
        mode = m;
        calls.push_back("SetMode " + std::to_string(m));
    }
    int GetPreviousMode() const override { return previousMode; }
    int32_t GetFlags() const override { return flags; }
    void SetFlags(int32_t bits) override
    {
        flags |= bits;
        for (int32_t bit : {1, 2, 4})
            if (bits & bit)
                flagTimes[bit] = now;
    }
    void ClearFlags(int32_t bits) override { flags &= ~bits; }
    time_t GetFlagTime(int32_t bit) const override
    {
        auto it = flagTimes.find(bit);
        return it == flagTimes.end() ? 0 : it->second;
    }
    int64_t GetClockMs() const override { return static_cast<int64_t>(now) * 1000; }
    bool IsRestricted() const override { return restricted; }
    int CheckPermission(int kind, WTPluginConnection& plugin) override
    {
        int r = permission ? permission(kind, plugin) : 0;
        if (kind <= 3)
            plugin.resultCode = r;
        return r;
    }

    bool IsInstrumentConnected() const override { return connected; }
    wxString GetInstrumentLentReason() const override { return lentReason; }
    int GetMeasuringMode() const override { return measuringMode; }
    void WriteInstrument(const void* bytes, size_t n) override
    {
        written.emplace_back(static_cast<const char*>(bytes), n);
    }

    std::vector<int> AddValues(const std::vector<WTRequest>& requests, WTPluginConnection* plugin,
                               bool flag) override
    {
        calls.push_back("AddValues " + std::to_string(requests.size()) + (flag ? " 1" : " 0"));
        added = requests;
        return addCodes.empty() ? std::vector<int>(requests.size(), 0) : addCodes;
    }
    int RemoveValue(const WTRequest& request, WTPluginConnection* plugin) override
    {
        calls.push_back(std::string("RemoveValue ") + (plugin ? "plugin" : "controller"));
        return 0;
    }
    void DropPluginRequests(WTPluginConnection& plugin) override
    {
        calls.push_back("DropPluginRequests " + std::to_string(plugin.number));
    }
    bool HasRequestBlocks() const override { return blocks; }
    std::vector<WTPluginConnection*> GetRequesters() const override { return requesters; }
    std::vector<std::pair<int32_t, int32_t>> GetLayout(WTPluginConnection&) const override
    {
        return {{2, 3}};
    }
    std::vector<WTRequest> GetConfigurationRequests() const override { return configRequests; }

    int CreateSemaphores(int pairs) override
    {
        calls.push_back("CreateSemaphores " + std::to_string(pairs));
        return firstPair;
    }
    wxString GetSemaphoreError() const override { return semaphoreError; }
    void InitBlocks(int values) override { calls.push_back("InitBlocks " + std::to_string(values)); }
    int GetValueCount() const override { return 5; }
    bool StartMeasuring() override
    {
        calls.push_back("StartMeasuring");
        measuring = startOk;
        return startOk;
    }
    void StopMeasuring() override
    {
        calls.push_back("StopMeasuring");
        measuring = false;
    }
    bool IsMeasuring() const override { return measuring; }
    std::atomic<int32_t> droppedPair{-2}; // the last pair let go
    // Any thread: a connection's reader lets its pair go when the connection ends.
    void DropPair(int32_t pair) override { droppedPair = pair; }
    void RemoveRetiredPairs() override { calls.push_back("RemoveRetiredPairs"); }
    std::vector<unsigned> TakeLatePairs() override
    {
        std::vector<unsigned> late;
        late.swap(latePairs);
        return late;
    }
    bool GetPairMissed(int32_t pair, uint64_t& count) const override
    {
        const auto it = missed.find(pair);
        if (it == missed.end())
            return false;
        count = it->second;
        return true;
    }
    bool GetEndedPairMissed(int32_t pair, uint64_t& count) const override
    {
        const auto it = endedMissed.find(pair);
        if (it == endedMissed.end())
            return false;
        count = it->second;
        return true;
    }
    bool HasCommunicationError() const override { return commError; }
    void ClearCommunicationError() override { commError = false; }

    wxString GetRecordingPath() const override { return recordingPath; }
    void StampRecordingDate() override { calls.push_back("StampRecordingDate"); }
    bool SaveRecording() override
    {
        calls.push_back("SaveRecording");
        return saveOk;
    }
    bool ShowRecordingSummary() override;
    void CloseRecording() override { calls.push_back("CloseRecording"); }
    void OpenRecording(const wxString&) override { calls.push_back("OpenRecording"); }
    void ResetAssembler() override { calls.push_back("ResetAssembler"); }
    void AttachRecordCounter() override { calls.push_back("AttachRecordCounter"); }
    void CatalogueFromRecording() override { calls.push_back("CatalogueFromRecording"); }
    void CatalogueFromInstrument() override { calls.push_back("CatalogueFromInstrument"); }
    void ClearCatalogue() override { calls.push_back("ClearCatalogue"); }
    bool HasCommandList() const override { return commandList; }
    void RefreshValueCatalogue() override { calls.push_back("RefreshValueCatalogue"); }

    void PrepareDevice() override { calls.push_back("PrepareDevice"); }
    bool QueryMeasuringMode(int& m) override
    {
        calls.push_back("QueryMeasuringMode");
        m = queriedMode;
        measuringMode = queriedMode;
        return queryOk;
    }
    std::vector<WTRequest> FindUnavailableRequests() override { return unavailable; }
    void GoIdle() override
    {
        calls.push_back("GoIdle");
        mode = WTCtrlMode::kConfig;
    }

    void SetDialogPlugin(WTPluginConnection* plugin) override
    {
        calls.push_back("SetDialogPlugin " + std::to_string(plugin ? plugin->number : 0));
    }
    void RunValueDialog() override;
    void CancelValueDialogFor(WTPluginConnection&) override {}

    void AddProjectPlugin(const std::string& program, const std::string& config) override
    {
        projectPlugins.emplace_back(program, config);
    }
    bool FindProjectConfig(int slot, std::string& config) const override
    {
        auto it = slots.find(slot);
        if (it == slots.end())
            return false;
        config = it->second;
        return true;
    }
    void FinishSaveProject() override { calls.push_back("FinishSaveProject"); }
    void OnAllPluginsClosed() override
    {
        calls.push_back("OnAllPluginsClosed");
        if (onAllClosed)
            onAllClosed();
    }

    void Log(WTHostLog level, const wxString& text) override
    {
        logs.push_back({level, text});
        logTimes.push_back(1);
    }
    void LogRepeated(WTHostLog level, const wxString& text, int times) override
    {
        logs.push_back({level, text});
        logTimes.push_back(times);
    }
    void GetScreenSize(int& w, int& h) const override
    {
        w = 1024;
        h = 768;
    }
    void SetDeviceRecordDisplay(const wxString& path, int state) override
    {
        calls.push_back("SetDeviceRecordDisplay " + std::to_string(state));
    }
    void EnableDeviceLinks(bool) override {}
    bool AskYesNo(const wxString&, const wxString&) override;
    bool AskDetach(const std::vector<int32_t>& numbers) override;

    bool Called(const std::string& call) const;
    bool Logged(WTHostLog level, const wxString& part) const;

    // State the tests set.
    int firstPair = 7; // what CreateSemaphores returns
    wxString semaphoreError;
    int mode = WTCtrlMode::kConfig;
    int previousMode = 0;
    int32_t flags = WTCtrlMode::kStopped;
    std::map<int32_t, time_t> flagTimes;
    time_t now = 1000;
    bool restricted = false;
    std::function<int(int, WTPluginConnection&)> permission;
    bool connected = true;
    int measuringMode = 0;
    int queriedMode = 0;
    bool queryOk = true;
    bool blocks = true;
    bool startOk = true;
    wxString lentReason; // empty: the controller has its instrument
    bool saveOk = true;
    bool summaryView = false;
    bool commError = false;
    bool commandList = true;
    bool yes = true;
    bool detach = true;
    bool measuring = false;
    // The writer's side of the pairs: handed out as silent, and the cycles each missed.
    std::vector<unsigned> latePairs;
    std::map<int32_t, uint64_t> missed;
    std::map<int32_t, uint64_t> endedMissed; // as the runs that ended closed their pairs
    wxString recordingPath = "/tmp/rec.wtr";
    std::vector<int> addCodes;
    std::vector<WTPluginConnection*> requesters;
    std::vector<WTRequest> configRequests;
    std::vector<WTRequest> unavailable;
    std::map<int, std::string> slots;
    // Runs inside a modal box or dialog (as its nested event loop would).
    std::function<void()> duringModal;
    // The action pending on the close phase (a recording opened, a project).
    std::function<void()> onAllClosed;

    // What the host asked.
    std::vector<std::string> calls;
    std::vector<std::string> written;
    std::vector<WTRequest> added;
    std::vector<std::pair<std::string, std::string>> projectPlugins;
    std::vector<std::pair<WTHostLog, wxString>> logs;
    std::vector<int> logTimes; // how many equal entries each line of `logs` stands for
    std::vector<std::vector<int32_t>> detachAsked;

    wxEvtHandler target;
};

// The far end of a fake plug-in: a socket pair whose near end the host takes as a connection.
struct FakePlugin
{
    std::unique_ptr<WTSocket> far;
    int nearFd = -1;

    FakePlugin();
    // Every frame that has arrived so far (waits for the first, at most 2 s, when wait is
    // true).
    std::vector<WTMessage> Take(bool wait = true);
    std::vector<int32_t> TakeTypes(bool wait = true);
    bool Send(int32_t type);
    bool Send(const WTMessage& message);
};

// Accepts the fake plug-in's connection and takes it as greeted (as if its name had come), so
// that run control addresses it; tests of connections that never greet call
// host.AcceptConnection themselves.
WTPluginConnection* AcceptGreeted(WTPluginHost& host, const FakePlugin& plugin);

// Handles the events queued at the target until cond holds or about 5 s have passed.
bool PumpUntil(wxEvtHandler& target, const std::function<bool()>& cond);
void Pump(wxEvtHandler& target);
// Handles queued events for about ms milliseconds (to see that something does not happen).
void PumpFor(wxEvtHandler& target, int ms);
// Binds the host's handlers to the owner's target, as the frame's event table does.
void BindHost(FakeHostOwner& owner, WTPluginHost& host);

// A recording opened for viewing as "Open recording" does it (view pending, restart after the
// stop), with a table program that is only a file: the table's start is recorded, not run,
// and `ends` gets, for each table started, the call that tells its program's end.
struct FakeViewing
{
    explicit FakeViewing(WTPluginHost& host);
    ~FakeViewing();
    FakeViewing(const FakeViewing&) = delete;
    FakeViewing& operator=(const FakeViewing&) = delete;
    // Begins the viewing (no plug-in to wait for): the mode is then 5 and a table started.
    void Begin(FakeHostOwner& owner, WTRunControl& run);

    std::string program;
    std::vector<std::vector<std::string>> started;
    std::vector<WTProgramEnded> ends;
};

} // namespace ovk::test
