/*
 * Gives tests of the measuring data path a scripted owner and ready-made requests. The path pulls
 * its mode, driver, shared memory and request list from fields the test filled in, and pushes
 * fetch ends and raw bytes back, which are stored under one mutex and wake a waiting test. Set the
 * plain fields before a second thread can read them, since only the mode is atomic.
 */
#pragma once

// A stand-in for the controller frame as the data path sees it: plain members that a test sets,
// and a record of what the path reported.

#include "controller/core/WTMeasuringOwner.h"
#include "controller/core/WTRequestList.h"
#include "core/WTRecordFile.h"
#include "core/wxSHM.h"
#include "instrument/drivers/WTKMXBase.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace datapath_test {

class Owner : public ovk::WTMeasuringOwner
{
public:
    int GetMode() const override { return mode; }
    ovk::wxSHM* GetSharedMemory() override { return shm; }
    ovk::WTRecordFile* GetRecordFile() override { return record; }
    ovk::WTKMXBase* GetDriver() override { return driver; }
    ovk::WTRequestList& GetRequestList() override { return list; }
    bool HasCommunicationError() const override { return commError; }
    void ReadDeviceErrors() override
    {
        // The error stays set once reported: nothing in this class clears it, so a test that goes
        // on must reset commError itself.
        ++deviceErrorReads;
        commError = true;
    }
    void TellNotStarted(const wxString& why) override { notStarted.push_back(why); }
    bool IsEventRecording() const override { return eventRecording; }
    ovk::WTCycleTriggers* GetTriggers() override { return triggers; }
    void PostFetchEnded(int reason, const std::string& detail) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ends.push_back(reason);
        lastDetail = detail;
        changed.notify_all();
    }
    void SendRawToExclusivePlugin(const char* bytes, size_t count) override
    {
        std::lock_guard<std::mutex> hold(lock);
        raw.append(bytes, count);
        changed.notify_all();
    }

    // Waits (bounded by the caller's own generous limit) until the predicate holds.
    template <class P>
    bool WaitFor(P predicate, int ms = 5000)
    {
        // The predicate runs with the mutex held, the first time before any waiting, so a report
        // that came earlier is not missed. It must read ends, lastDetail or raw directly: calling
        // Ends() there would lock the same mutex twice. On timeout the result is the predicate's
        // last value.
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return predicate(); });
    }
    std::vector<int> Ends()
    {
        std::lock_guard<std::mutex> hold(lock);
        return ends;
    }

    std::atomic<int> mode{1};
    ovk::wxSHM* shm = nullptr;
    ovk::WTRecordFile* record = nullptr;
    ovk::WTKMXBase* driver = nullptr;
    ovk::WTRequestList list;
    bool commError = false;
    int deviceErrorReads = 0;
    bool eventRecording = false;
    ovk::WTCycleTriggers* triggers = nullptr;

    // Guards ends, lastDetail and raw; notStarted is appended without it.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> ends;
    std::string lastDetail;
    std::string raw;
    std::vector<wxString> notStarted;
};

inline ovk::WTRequest Value(const char* name, int datatype, int channel = -1, int first = -1, int last = -1)
{
    ovk::WTRequest r;
    r.Set(name, name, ovk::KMXModeSet(static_cast<int>(ovk::KMXModeSet::AllModes)), datatype, "", channel,
          first, last);
    return r;
}

inline ovk::WTRequest DateMs()
{
    ovk::WTRequest r = Value("DATE_MS", 6);
    r.SetRequestString("*TST? 20");
    return r;
}

inline ovk::WTRequest TimeMs()
{
    ovk::WTRequest r = Value("TIME_MS", 7);
    r.SetRequestString("*TST? 21");
    return r;
}

} // namespace datapath_test
