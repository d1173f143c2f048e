/*
 * Keeps a recording program as four lists of triggers, one per kind, evaluates them and queues an
 * event for those that fire. One mutex guards the lists and the evaluation state; CopyProgram,
 * HasAction and Fire leave the locking to their caller. CheckTimeTriggers has to run before the
 * other two checks, because it sets the time that Fire records as the recording start. Stop events
 * and duration triggers have no effect until that start is known, and Reset forgets it again.
 */
#include "recording/triggers/RecordingTriggerList.h"

#include "recording/triggers/TriggerEvent.h"

#include <tinyxml.h>
#include <wx/event.h>
#include <wx/intl.h>

#include <algorithm>
#include <cstddef>

namespace ovk {

namespace {

// One sink serves all lists of the program; it is built on first use and stays empty until
// SetLogSink fills it.
RecordingTriggerList::LogSink& Sink()
{
    static RecordingTriggerList::LogSink sink;
    return sink;
}

// An invalid time counts as earlier than any time.
long long Millis(const wxDateTime& t)
{
    return t.IsValid() ? t.GetValue().GetValue() : INT64_MIN;
}

const char* TrueFalse(bool b)
{
    return b ? "true" : "false";
}

template <typename T>
void AppendDescriptions(wxArrayString& out, const std::vector<T>& triggers, int action = -1)
{
    for (const T& t : triggers)
        if (action < 0 || t.GetAction() == action)
            out.push_back(t.GetDescription());
}

// The trigger of one action at one time (to the millisecond), or with one span.
auto AtTime(const wxDateTime& time, int action)
{
    return [time, action](const TimeTrigger& t) { return t.GetAction() == action && Millis(t.GetTime()) == Millis(time); };
}

auto WithSpan(const wxTimeSpan& span, int action)
{
    return [span, action](const DurationTrigger& t) { return t.GetAction() == action && t.GetSpan() == span; };
}

// Erases the first trigger of the list that matches.
template <typename T, typename Match>
void EraseFirst(std::vector<T>& list, Match match)
{
    auto it = std::find_if(list.begin(), list.end(), match);
    if (it != list.end())
        list.erase(it);
}

// Reads the children called `name` into the list; keep (when given) may leave one out.
template <typename T>
bool ReadGroup(const TiXmlElement* section, const char* name, std::vector<T>& into,
               const std::function<bool(const T&)>& keep = {})
{
    // The first child that does not read ends the group with false, and the triggers before it
    // stay in the list. A trigger refused by keep is passed over without failing the group.
    for (const TiXmlElement* e = section->FirstChildElement(name); e; e = e->NextSiblingElement(name)) {
        T trigger;
        if (!trigger.ReadXml(e))
            return false;
        if (!keep || keep(trigger))
            into.push_back(trigger);
    }
    return true;
}

template <typename T>
void WriteGroup(TiXmlElement* section, const char* name, const std::vector<T>& triggers)
{
    for (const T& t : triggers) {
        TiXmlElement child(name);
        t.WriteXml(&child);
        // InsertEndChild stores a copy, so the local element may go out of scope.
        section->InsertEndChild(child);
    }
}

} // namespace

// The assignment is not locked, so set the sink while no list is logging. An empty function
// switches logging off, and with it the formatting work in the Check methods.
void RecordingTriggerList::SetLogSink(LogSink sink)
{
    Sink() = std::move(sink);
}

// Takes no lock, because it is called with the mutex held. For the same reason a sink must not
// call back into a method of this list that locks.
void RecordingTriggerList::Log(int level, const wxString& text) const
{
    if (Sink())
        Sink()(level, text);
}

template <typename T>
std::vector<T> RecordingTriggerList::CopyOf(const std::vector<T>& list) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return list;
}

template <typename T>
wxArrayString RecordingTriggerList::DescriptionsOf(const std::vector<T>& list) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wxArrayString out;
    AppendDescriptions(out, list);
    return out;
}

// The event handler is not carried over, so a copy does not send its events to the handler of the
// source. The caller does the locking.
void RecordingTriggerList::CopyProgram(const RecordingTriggerList& other)
{
    m_time = other.m_time;
    m_duration = other.m_duration;
    m_measuring = other.m_measuring;
    m_digital = other.m_digital;
    m_lastEvaluation = other.m_lastEvaluation;
    m_recordingStart = other.m_recordingStart;
    m_stopFired = other.m_stopFired;
}

RecordingTriggerList::RecordingTriggerList(const RecordingTriggerList& other)
{
    std::lock_guard<std::mutex> lock(other.m_mutex);
    CopyProgram(other);
}

RecordingTriggerList& RecordingTriggerList::operator=(const RecordingTriggerList& other)
{
    // Must come before the lock, which would otherwise try to take the same mutex twice.
    if (this == &other)
        return *this;
    // scoped_lock takes both without deadlock, even when two threads assign a pair of lists to
    // each other at once.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    CopyProgram(other);
    return *this;
}

void RecordingTriggerList::SetEventHandler(wxEvtHandler* handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = handler;
}

wxEvtHandler* RecordingTriggerList::GetEventHandler() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handler;
}

void RecordingTriggerList::AddTimeTrigger(const wxDateTime& time, int action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Adding the same start or stop time again replaces the old trigger, and the new one is
    // unfired. Other actions may be listed twice.
    if (action == RecordStart || action == RecordStop)
        EraseFirst(m_time, AtTime(time, action));
    // Start triggers go to the front, because Fire sends no stop without a recording start: when
    // both are due in one pass, the start is handled first.
    if (action == RecordStart)
        m_time.insert(m_time.begin(), TimeTrigger(time, action));
    else
        m_time.emplace_back(time, action);
}

void RecordingTriggerList::AddDurationTrigger(const wxTimeSpan& span, int action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (action == RecordStart || action == RecordStop)
        EraseFirst(m_duration, WithSpan(span, action));
    m_duration.emplace_back(span, action);
}

void RecordingTriggerList::AddDigitalInputsTrigger(const std::vector<int>& inputs,
                                                   const std::vector<bool>& values,
                                                   const std::vector<int>& operators, int action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_digital.emplace_back(inputs, values, operators, action);
}

void RecordingTriggerList::AddMeasuringValueTrigger(const WTRequest& request, int op,
                                                    double triggerValue, int action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_measuring.emplace_back(request, op, triggerValue, action);
}

// The index runs through the lists in ForEachList order, which GetAllDescriptions also uses. With
// 2 triggers in the first list and 3 in the second, index 3 becomes 1 after the first list and
// erases the second entry of the second. Returns 0, or -1 if the index lies past the end.
int RecordingTriggerList::RemoveTrigger(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative index, taken as unsigned, lies beyond every list.
    size_t i = static_cast<unsigned>(index);
    bool removed = false;
    ForEachList(*this, [&](auto& list) {
        // Without this test the same i could also erase from the lists that follow.
        if (removed)
            return;
        if (i < list.size()) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        } else {
            i -= list.size();
        }
    });
    return removed ? 0 : -1;
}

void RecordingTriggerList::RemoveTimeTriggerForAction(int action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EraseFirst(m_time, [&](const TimeTrigger& t) { return t.GetAction() == action; });
}

void RecordingTriggerList::RemoveTimeTrigger(const wxDateTime& time, int action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EraseFirst(m_time, AtTime(time, action));
}

void RecordingTriggerList::RemoveDurationTrigger(const wxTimeSpan& span, int action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EraseFirst(m_duration, WithSpan(span, action));
}

wxArrayString RecordingTriggerList::GetAllDescriptions() const
{
    return GetDescriptionsForAction(-1);
}

wxArrayString RecordingTriggerList::GetDescriptionsForAction(int action) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wxArrayString out;
    ForEachList(*this, [&](const auto& list) { AppendDescriptions(out, list, action); });
    return out;
}

wxArrayString RecordingTriggerList::GetTimeTriggerDescriptions() const
{
    return DescriptionsOf(m_time);
}

wxArrayString RecordingTriggerList::GetDurationTriggerDescriptions() const
{
    return DescriptionsOf(m_duration);
}

wxArrayString RecordingTriggerList::GetMeasuringValueTriggerDescriptions() const
{
    return DescriptionsOf(m_measuring);
}

wxArrayString RecordingTriggerList::GetDigitalInputsTriggerDescriptions() const
{
    return DescriptionsOf(m_digital);
}

// CheckMeasuringValueTriggers expects its values in the order of this result, one for each
// trigger, repeated requests included.
std::vector<WTRequest> RecordingTriggerList::GetMeasuringValueRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<WTRequest> out;
    for (const MeasuringValueTrigger& t : m_measuring)
        out.push_back(t.GetRequest());
    return out;
}

bool RecordingTriggerList::HasDigitalInputsTriggers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_digital.empty();
}

size_t RecordingTriggerList::GetTriggerCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t count = 0;
    ForEachList(*this, [&](const auto& list) { count += list.size(); });
    return count;
}

// Takes no lock: Validate calls it with the mutex held, and a std::mutex cannot be locked again by
// the same thread.
bool RecordingTriggerList::HasAction(int action) const
{
    bool has = false;
    ForEachList(*this, [&](const auto& list) {
        has = has || std::any_of(list.begin(), list.end(), [action](const auto& t) { return t.GetAction() == action; });
    });
    return has;
}

wxString RecordingTriggerList::Validate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wxString messages;
    const bool hasStart = HasAction(RecordStart);
    const bool hasStop = HasAction(RecordStop);
    if (!hasStart)
        messages += _("No start trigger defined") + "\n";
    if (!hasStop)
        messages += _("No stop trigger defined") + "\n";
    if (hasStart && hasStop) {
        wxDateTime start, stop;
        // Of several start or stop times, the last one in list order is compared.
        for (const TimeTrigger& t : m_time) {
            if (t.GetAction() == RecordStart)
                start = t.GetTime();
            else if (t.GetAction() == RecordStop)
                stop = t.GetTime();
        }
        if (start.IsValid() && stop.IsValid() && Millis(stop) < Millis(start))
            messages += _("Stop time lies before start time") + "\n";
    }
    for (const DurationTrigger& d : m_duration)
        if (d.GetAction() == RecordStop && d.GetSpan().IsNegative())
            messages += _("Duration of recording is negative") + "\n";
    return messages;
}

// Arms the program for another run; the triggers themselves and m_lastEvaluation stay.
void RecordingTriggerList::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordingStart = wxDateTime();
    m_stopFired = false;
    ForEachList(*this, [](auto& list) {
        for (auto& t : list)
            t.ClearFired();
    });
}

bool RecordingTriggerList::WriteXml(TiXmlElement* section) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteGroup(section, "timetrigger", m_time);
    WriteGroup(section, "durationtrigger", m_duration);
    WriteGroup(section, "digitalinputstrigger", m_digital);
    WriteGroup(section, "measuringvaluetrigger", m_measuring);
    return true;
}

// A project without the section is no error. The triggers read are added to those already in the
// lists.
bool RecordingTriggerList::ReadXml(const TiXmlElement* section)
{
    if (section == nullptr)
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Held as a std::function because ReadGroup cannot deduce its parameter type from a bare
    // lambda.
    const std::function<bool(const TimeTrigger&)> keepTime = [this](const TimeTrigger& t) {
        if (t.GetTime().IsValid())
            return true;
        Log(kLogWarning, _("A programmed time of the project cannot be read; its trigger is left out."));
        return false;
    };
    return ReadGroup(section, "timetrigger", m_time, keepTime) &&
           ReadGroup(section, "durationtrigger", m_duration) &&
           ReadGroup(section, "digitalinputstrigger", m_digital) &&
           ReadGroup(section, "measuringvaluetrigger", m_measuring);
}

// Time triggers come first and duration triggers after them, so a start that fires here already
// counts for the durations in the same call. An invalid now makes nothing due.
void RecordingTriggerList::CheckTimeTriggers(const wxDateTime& now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastEvaluation = now;
    const long long nowMs = Millis(now);
    const bool debug = static_cast<bool>(Sink());
    for (TimeTrigger& t : m_time) {
        // Strictly later: at the very millisecond of its time a trigger is not yet due. One
        // without a valid time is due at once.
        const bool due = Millis(t.GetTime()) < nowMs;
        // A fired trigger that is not due, as after the clock was set back, is still logged but
        // does not fire.
        if (due && t.IsFired())
            continue;
        if (debug)
            Log(kLogDebug, wxString::Format("%s: %s; time: %s, trigger: %s", RecordingTrigger::ActionDescription(t.GetAction()),
                                            TrueFalse(due), now.Format("%y/%m/%d-%H:%M:%S"),
                                            t.GetTime().IsValid() ? t.GetTime().Format("%y/%m/%d-%H:%M:%S")
                                                                  : wxString("-")));
        if (due)
            Fire(t);
    }
    if (!m_recordingStart.IsValid() || !now.IsValid())
        return;
    const long long startMs = Millis(m_recordingStart);
    for (DurationTrigger& d : m_duration) {
        const long long spanMs = d.GetSpan().GetMilliseconds().GetValue();
        // Start minus span up to start plus span, in that direction: a negative span has no
        // inside but its two ends, so it fires as soon as the start is known.
        const long long from = startMs - spanMs;
        const long long to = startMs + spanMs;
        // With a start at 10:00:00 and a span of 5 s, 10:00:05.000 is still within, and the next
        // evaluation after it fires the trigger. A time more than 5 s before the start is outside
        // too.
        const bool within = nowMs == from || nowMs == to || (from < nowMs && nowMs < to);
        if (!within && d.IsFired())
            continue;
        if (debug)
            Log(kLogDebug, wxString::Format("%s: %s; duration: %s, trigger: %s", RecordingTrigger::ActionDescription(d.GetAction()),
                                            TrueFalse(!within), (now - m_recordingStart).Format("%H:%M:%S.%l"),
                                            d.GetSpan().Format("%H:%M:%S.%l")));
        if (!within)
            Fire(d);
    }
}

void RecordingTriggerList::CheckDigitalInputsTriggers(int inputWord)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool debug = static_cast<bool>(Sink());
    for (DigitalInputsTrigger& t : m_digital) {
        std::vector<bool> trace;
        const bool holds = t.Holds(static_cast<unsigned>(inputWord), debug ? &trace : nullptr);
        for (bool running : trace)
            Log(kLogDebug, wxString::Format("%s: %s;", RecordingTrigger::ActionDescription(t.GetAction()), TrueFalse(running)));
        if (holds)
            Fire(t);
    }
}

void RecordingTriggerList::CheckMeasuringValueTriggers(const std::vector<double>& values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool debug = static_cast<bool>(Sink());
    // values[i] belongs to trigger i. The lengths may differ, for instance when a trigger was
    // added after the requests were fetched, and the surplus is ignored.
    const size_t n = std::min(values.size(), m_measuring.size());
    for (size_t i = 0; i < n; ++i) {
        MeasuringValueTrigger& t = m_measuring[i];
        if (t.GetOperator() < MeasuringValueTrigger::Less || t.GetOperator() > MeasuringValueTrigger::Greater)
            continue;
        const bool holds = t.Holds(values[i]);
        if (debug)
            Log(kLogDebug, wxString::Format("%s: %s; value: %s = %s, trigger: %s", RecordingTrigger::ActionDescription(t.GetAction()),
                                            TrueFalse(holds), t.GetRequest().GetName(),
                                            MeasuringValueTrigger::FormatFixed(values[i]),
                                            MeasuringValueTrigger::FormatFixed(t.GetTriggerValue())));
        if (holds)
            Fire(t);
    }
}

// Called with the mutex held. Turns the action into an event type, keeps the recording state up to
// date and marks the trigger; wxEVT_NULL stands for no event.
void RecordingTriggerList::Fire(RecordingTrigger& trigger)
{
    wxEventType type = wxEVT_NULL;
    switch (trigger.GetAction()) {
    case RecordStart:
        // Only the first firing since arming sets the start. A formula that stays true must not
        // move it, or the end of a duration would keep being put off. The time is that of the last
        // CheckTimeTriggers call, even when a digital or measured trigger fires.
        if (!trigger.IsFired())
            m_recordingStart = m_lastEvaluation;
        type = EVT_TRIGGER_RECORD_START;
        break;
    case RecordStop:
        // A stop ahead of any start sends nothing, yet the trigger is marked as fired below, so a
        // time trigger is not tried again until Reset.
        if (m_recordingStart.IsValid()) {
            type = EVT_TRIGGER_RECORD_STOP;
            m_stopFired = true;
        }
        break;
    case FetchSamplingValues:
        type = EVT_TRIGGER_FETCH_SAMPLING_VALUES;
        break;
    default:
        break;
    }
    // wxQueueEvent takes ownership of the event and leaves its handling to the event loop, so no
    // handler code runs while the mutex is held.
    if (type != wxEVT_NULL && m_handler != nullptr)
        wxQueueEvent(m_handler, new TriggerEvent(type));
    trigger.SetFired();
}

wxDateTime RecordingTriggerList::GetLastEvaluation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastEvaluation;
}

// Invalid until a start trigger has fired, and again after Reset.
wxDateTime RecordingTriggerList::GetRecordingStart() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordingStart;
}

bool RecordingTriggerList::HasRecordingStopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopFired;
}

std::vector<TimeTrigger> RecordingTriggerList::GetTimeTriggers() const
{
    return CopyOf(m_time);
}

std::vector<DurationTrigger> RecordingTriggerList::GetDurationTriggers() const
{
    return CopyOf(m_duration);
}

std::vector<MeasuringValueTrigger> RecordingTriggerList::GetMeasuringValueTriggers() const
{
    return CopyOf(m_measuring);
}

std::vector<DigitalInputsTrigger> RecordingTriggerList::GetDigitalInputsTriggers() const
{
    return CopyOf(m_digital);
}

} // namespace ovk
