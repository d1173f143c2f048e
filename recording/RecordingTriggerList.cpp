#include "recording/RecordingTriggerList.h"

#include <tinyxml.h>

wxDEFINE_EVENT(WTEVT_TRIGGER_START_WRITING, wxCommandEvent);
wxDEFINE_EVENT(WTEVT_TRIGGER_STOP_WRITING, wxCommandEvent);
wxDEFINE_EVENT(WTEVT_TRIGGER_ARMED, wxCommandEvent);
wxDEFINE_EVENT(WTEVT_TRIGGER_DISARMED, wxCommandEvent);

namespace ovk {

namespace {

const char* const kTriggerElements[] = {"timetrigger", "durationtrigger", "digitalinputstrigger",
                                        "measuringvaluetrigger"};

} // namespace

RecordingTriggerList& RecordingTriggerList::operator=(const RecordingTriggerList& other)
{
    if (this != &other) {
        m_triggerCount = other.m_triggerCount;
        m_lastEvaluation = other.m_lastEvaluation;
        m_recordingStart = other.m_recordingStart;
    }
    return *this;
}

void RecordingTriggerList::WriteXml(TiXmlElement*) const
{
    // No trigger kind exists yet, so there is no child to write.
}

bool RecordingTriggerList::ReadXml(const TiXmlElement* element)
{
    if (element == nullptr)
        return true;
    // A trigger this program cannot read makes the whole program unreadable: loading part of
    // it would record at other times than the user programmed.
    for (const char* name : kTriggerElements)
        if (element->FirstChildElement(name) != nullptr)
            return false;
    return true;
}

void RecordingTriggerList::CheckTimeTriggers(const wxDateTime& time)
{
    m_lastEvaluation = time;
}

void RecordingTriggerList::CheckDigitalInputsTriggers(int) {}

void RecordingTriggerList::CheckMeasuringValueTriggers(const std::vector<double>&) {}

void RecordingTriggerList::Reset()
{
    m_recordingStart = wxDateTime();
}

} // namespace ovk
