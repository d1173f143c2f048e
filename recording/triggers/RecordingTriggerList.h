#pragma once

#include "core/WTRequest.h"
#include "recording/triggers/DigitalInputsTrigger.h"
#include "recording/triggers/DurationTrigger.h"
#include "recording/triggers/MeasuringValueTrigger.h"
#include "recording/triggers/TimeTrigger.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>

#include <functional>
#include <mutex>
#include <vector>

class TiXmlElement;
class wxEvtHandler;

namespace ovk {

// The trigger program of a recording on event: the programmed triggers in four lists, the
// check before a recording, the evaluation once per cycle and the project section
// "recordingtriggerlist".
//
// Two orders of the kinds: the flat order (descriptions, the dialog's list, removal by index)
// is time, duration, measuring value, digital inputs; the project section's order is time,
// duration, digital inputs, measuring value.
//
// Threads: the evaluation runs on the acquisition thread while the dialog and project loading
// edit or replace the program on the GUI thread. One mutex per list guards the triggers and
// both times; every public operation holds it for its whole length, so that a program
// replaced while an event recording is armed is never evaluated half-freed. Fired triggers
// queue their events to the handler (never processed on the evaluating thread).
class RecordingTriggerList
{
public:
    enum LogLevel
    {
        kLogDebug = 0,
        kLogWarning = 1,
    };
    // Where the evaluation's debug lines and the reader's warnings go. The controller installs
    // one at start-up (before any evaluation); without one they are dropped. The sink must be
    // callable from any thread.
    using LogSink = std::function<void(int level, const wxString& text)>;
    static void SetLogSink(LogSink sink);

    RecordingTriggerList() = default;
    RecordingTriggerList(const RecordingTriggerList& other);
    // Copies every trigger and both times; keeps this list's event handler.
    RecordingTriggerList& operator=(const RecordingTriggerList& other);

    // The receiver of the trigger events (not owned).
    void SetEventHandler(wxEvtHandler* handler);
    wxEvtHandler* GetEventHandler() const;

    // A start or stop time programmed twice is kept once; start time triggers go to the front.
    void AddTimeTrigger(const wxDateTime& time, int action);
    void AddDurationTrigger(const wxTimeSpan& span, int action);
    void AddDigitalInputsTrigger(const std::vector<int>& inputs, const std::vector<bool>& values,
                                 const std::vector<int>& operators, int action);
    void AddMeasuringValueTrigger(const WTRequest& request, int op, double triggerValue, int action);

    // By flat index; -1 (and nothing removed) when the index is not below the total.
    int RemoveTrigger(int index);
    void RemoveTimeTriggerForAction(int action);
    void RemoveTimeTrigger(const wxDateTime& time, int action);
    void RemoveDurationTrigger(const wxTimeSpan& span, int action);

    wxArrayString GetAllDescriptions() const;
    wxArrayString GetTimeTriggerDescriptions() const;
    wxArrayString GetDurationTriggerDescriptions() const;
    wxArrayString GetMeasuringValueTriggerDescriptions() const;
    wxArrayString GetDigitalInputsTriggerDescriptions() const;
    wxArrayString GetDescriptionsForAction(int action) const;

    // One request per measuring-value trigger, in list order.
    std::vector<WTRequest> GetMeasuringValueRequests() const;
    bool HasDigitalInputsTriggers() const;
    size_t GetTriggerCount() const;
    bool IsEmpty() const { return GetTriggerCount() == 0; }

    // Empty when complete; otherwise the translated messages, each followed by "\n".
    wxString Validate() const;
    // Arms the program: no recording start time, every fired flag cleared.
    void Reset();

    // Appends one child per trigger in the section's order.
    bool WriteXml(TiXmlElement* section) const;
    // Appends the triggers of `section` (a null section holds none). False at the first child
    // that does not read; the triggers read before it stay. A time trigger whose time cannot
    // be read is left out with a warning instead: kept, it would fire at the first cycle.
    bool ReadXml(const TiXmlElement* section);

    // The evaluation, once per cycle of an event recording (acquisition thread).
    void CheckTimeTriggers(const wxDateTime& now);
    void CheckDigitalInputsTriggers(int inputWord);
    // One value per measuring-value trigger, in the order of GetMeasuringValueRequests; a
    // shorter list leaves the triggers without a value untested.
    void CheckMeasuringValueTriggers(const std::vector<double>& values);

    wxDateTime GetLastEvaluation() const;
    wxDateTime GetRecordingStart() const;
    // Since the last Reset, a stop trigger fired after the start (which GetRecordingStart
    // holds). Read by the acquisition thread, which writes the rows between the two itself.
    bool HasRecordingStopped() const;

    // Copies of the lists, for the dialog's pages and the tests.
    std::vector<TimeTrigger> GetTimeTriggers() const;
    std::vector<DurationTrigger> GetDurationTriggers() const;
    std::vector<MeasuringValueTrigger> GetMeasuringValueTriggers() const;
    std::vector<DigitalInputsTrigger> GetDigitalInputsTriggers() const;

private:
    // Calls f with each of the four lists of self (this list, const or not) in the flat order.
    template <typename Self, typename F>
    static void ForEachList(Self& self, F&& f)
    {
        f(self.m_time);
        f(self.m_duration);
        f(self.m_measuring);
        f(self.m_digital);
    }
    // Under the lock: a copy of one list, or its descriptions.
    template <typename T>
    std::vector<T> CopyOf(const std::vector<T>& list) const;
    template <typename T>
    wxArrayString DescriptionsOf(const std::vector<T>& list) const;
    // The triggers and both times of other; the caller holds both locks.
    void CopyProgram(const RecordingTriggerList& other);
    void Fire(RecordingTrigger& trigger);
    bool HasAction(int action) const;
    void Log(int level, const wxString& text) const;

    mutable std::mutex m_mutex;
    std::vector<TimeTrigger> m_time;
    std::vector<DurationTrigger> m_duration;
    std::vector<MeasuringValueTrigger> m_measuring;
    std::vector<DigitalInputsTrigger> m_digital;
    wxDateTime m_lastEvaluation;
    wxDateTime m_recordingStart;
    bool m_stopFired = false;
    wxEvtHandler* m_handler = nullptr;
};

} // namespace ovk
