#pragma once

// The measuring run: the time during which the instrument sends its values continuously and
// the acquisition thread reads them. Start and stop run on the GUI thread (the session's data path
// forwards StartMeasuring/StopMeasuring here); ProcessValues runs on the acquisition thread
// and feeds the frame assembler and, in an event recording, the trigger program.

#include "controller/core/WTValueAssembler.h"
#include "instrument/drivers/WTFetch.h"

#include <atomic>
#include <memory>
#include <vector>

#include <wx/string.h>

namespace ovk {

class WTMeasuringOwner;

class WTMeasuringRun : public WTFetchOwner
{
public:
    // Reasons of the fetch-ended event beyond the acquisition thread's own.
    enum EndReason
    {
        END_RECORD_FAILED = int(WTFetch::END_OWNER) + int(WTValueAssembler::FINISH_RECORD_FAILED),
        END_CLOCK_BACK = int(WTFetch::END_OWNER) + int(WTValueAssembler::FINISH_CLOCK_BACK),
        END_NO_ROOM = int(WTFetch::END_OWNER) + int(WTValueAssembler::FINISH_NO_ROOM),
        END_OVERRUN = int(WTFetch::END_OWNER) + 8,
        END_QUERY_INVALID = int(WTFetch::END_OWNER) + 9,
    };

    explicit WTMeasuringRun(WTMeasuringOwner& owner);
    ~WTMeasuringRun() override;
    WTMeasuringRun(const WTMeasuringRun&) = delete;
    WTMeasuringRun& operator=(const WTMeasuringRun&) = delete;

    bool StartMeasuring();
    void StopMeasuring();
    // Creates and runs the acquisition thread on the current driver's link (raw in
    // exclusive mode); false when there is no open link or the thread cannot run.
    bool StartFetch();
    // Stops and joins the acquisition thread and closes the semaphore pairs, whatever the
    // link does (ending the session, replacing the link).
    void StopFetch();
    bool IsFetching() const { return m_fetch != nullptr; }
    WTFetch* GetFetch() const { return m_fetch.get(); }

    WTValueAssembler& GetAssembler() { return m_assembler; }
    const WTValueAssembler& GetAssembler() const { return m_assembler; }

    // WTFetchOwner (acquisition thread).
    bool ProcessValues(const uint32_t* first, const uint32_t* end) override;
    void PostFetchEnded(int reason, const std::string& detail) override;
    void SendRawToExclusivePlugin(const char* bytes, size_t count) override;
    void TellUnreadableRows(uint64_t rows, const std::string& shown) override;

    // The user's words for why a run ended by itself (translated); `detail` is the fetch-ended
    // event's text, which some reasons show (HTML-escaped here).
    static wxString DescribeEnd(int reason, const wxString& detail = wxString());
    // The user's words for rows of a run that could not be read (HTML).
    static wxString DescribeUnreadable(uint64_t rows, const wxString& shown);
    // The instrument's digital inputs as one word: KMX2 "DIST"; the others 64 x "DIST2" +
    // "DIST1".
    static int InputWord(const wxString& model, double dist, double dist1, double dist2);

private:
    void EvaluateTriggers();

    WTMeasuringOwner& m_owner;
    WTValueAssembler m_assembler;
    std::unique_ptr<WTFetch> m_fetch;
    std::atomic<bool> m_ended{false};
    bool m_exclusiveRun = false; // the run a plug-in had the line in
    wxString m_model; // of the run's instrument, read on the acquisition thread
    std::vector<double> m_triggerValues;
};

} // namespace ovk
