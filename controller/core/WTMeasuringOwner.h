#pragma once

// What the data path (frame assembler, measuring run) needs of the controller. The session's
// WTCtrlDataPath implements it; the tests implement it with plain members. Calls marked "any thread" come
// from the acquisition thread too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

namespace ovk {

class WTKMXBase;
class WTRecordFile;
class WTRequest;
class WTRequestList;
class wxSHM;

// The recording trigger program as the measuring run feeds it after each cycle of an event
// recording (acquisition thread; the program posts what fires).
class WTCycleTriggers
{
public:
    virtual ~WTCycleTriggers() = default;
    // The time source chosen in the record programming dialog, read as a stored value.
    virtual bool UsePcClock() const = 0;
    // Seconds since 1970 and milliseconds.
    virtual void CheckTimeTriggers(int64_t seconds, int milliseconds) = 0;
    virtual bool HasDigitalInputTriggers() const = 0;
    virtual void CheckDigitalInputsTriggers(int inputs) = 0;
    virtual std::vector<WTRequest> GetMeasuringValueRequests() const = 0;
    virtual void CheckMeasuringValueTriggers(const std::vector<double>& values) = 0;
    // Whether a start trigger fired, and a stop trigger after it, since the program was armed.
    virtual bool HasRecordingStarted() const { return false; }
    virtual bool HasRecordingStopped() const { return false; }
};

class WTMeasuringOwner
{
public:
    virtual ~WTMeasuringOwner() = default;

    // Controller mode (any thread; it does not change while a run is active).
    virtual int GetMode() const = 0;
    // The live-value block; null while the controller runs restricted (any thread).
    virtual wxSHM* GetSharedMemory() = 0;
    // The current recording file, or null (any thread; changed only between runs).
    virtual WTRecordFile* GetRecordFile() = 0;

    // The current model driver, null while no instrument is connected (GUI thread).
    virtual WTKMXBase* GetDriver() = 0;
    virtual WTRequestList& GetRequestList() = 0;
    // The communication-error flag (GUI thread).
    virtual bool HasCommunicationError() const = 0;
    // Sets the communication-error flag, pauses, stops the plug-ins and reads the
    // instrument's error list (GUI thread).
    virtual void ReadDeviceErrors() = 0;
    // A run that was not started, and why, for the user (GUI thread).
    virtual void TellNotStarted(const wxString&) {}
    // Flag 0x400 (any thread; fixed while a run is active).
    virtual bool IsEventRecording() const = 0;
    // The trigger program, or null (any thread).
    virtual WTCycleTriggers* GetTriggers() = 0;

    // Posts the fetch-ended event to the session (any thread). `reason` is one of
    // WTFetch::EndReason or WTMeasuringRun's own; `detail` a text for the debug log.
    virtual void PostFetchEnded(int reason, const std::string& detail) = 0;
    // Exclusive mode: the raw bytes for the owning plug-in (acquisition thread).
    virtual void SendRawToExclusivePlugin(const char* bytes, size_t count) = 0;
    // A text for the user, from the acquisition thread: the session shows it on its own thread.
    virtual void TellFromRun(const wxString& text) { (void)text; }
};

} // namespace ovk
