#pragma once

#include "core/WTRequest.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/event.h>

#include <vector>

class TiXmlElement;

// The four events a trigger program posts to its receiver (a wxCommandEvent each).
wxDECLARE_EVENT(WTEVT_TRIGGER_START_WRITING, wxCommandEvent);
wxDECLARE_EVENT(WTEVT_TRIGGER_STOP_WRITING, wxCommandEvent);
wxDECLARE_EVENT(WTEVT_TRIGGER_ARMED, wxCommandEvent);
wxDECLARE_EVENT(WTEVT_TRIGGER_DISARMED, wxCommandEvent);

namespace ovk {

// The programmed recording triggers: four lists (time, duration, measuring value, digital
// inputs). The trigger kinds themselves come with the recording dialogs; until then the lists
// stay empty, a stored program with triggers is refused when read (never half taken), and
// the evaluations fire nothing.
class RecordingTriggerList
{
public:
    RecordingTriggerList() = default;
    RecordingTriggerList(const RecordingTriggerList& other) { *this = other; }
    ~RecordingTriggerList() = default;

    // The window that receives the trigger events (not copied by assignment).
    void SetEventHandler(wxEvtHandler* receiver) { m_receiver = receiver; }
    wxEvtHandler* GetEventHandler() const { return m_receiver; }

    RecordingTriggerList& operator=(const RecordingTriggerList& other);

    void WriteXml(TiXmlElement* element) const;
    bool ReadXml(const TiXmlElement* element);

    void CheckTimeTriggers(const wxDateTime& time);
    void CheckDigitalInputsTriggers(int inputs);
    void CheckMeasuringValueTriggers(const std::vector<double>& values);
    std::vector<WTRequest> GetMeasuringValueRequests() const { return {}; }
    wxArrayString GetDigitalInputsTriggerDescriptions() const { return {}; }

    // Start time invalid, fired marks cleared.
    void Reset();
    bool IsEmpty() const { return m_triggerCount == 0; }
    const wxDateTime& GetLastEvaluation() const { return m_lastEvaluation; }
    const wxDateTime& GetRecordingStart() const { return m_recordingStart; }
    void SetRecordingStart(const wxDateTime& start) { m_recordingStart = start; }

private:
    wxEvtHandler* m_receiver = nullptr;
    size_t m_triggerCount = 0;
    wxDateTime m_lastEvaluation;
    wxDateTime m_recordingStart;
};

} // namespace ovk
