#pragma once

#include <wx/string.h>

class TiXmlElement;

namespace ovk {

// What a trigger does when it fires. The numbers are stored nowhere but the XML names are:
// projects carry "NoAction", "RecordStart", "RecordStop" and "FetchSamplingValues".
enum TriggerAction
{
    NoAction = 0,
    RecordStart = 1,
    RecordStop = 2,
    FetchSamplingValues = 3,
};

// The common part of the four trigger kinds of a recording on event: the action and whether
// the trigger has fired since it was last armed. Each kind writes its own project element
// (WriteXml, the base's attributes first) and reads it back with its own non-virtual ReadXml,
// which the trigger program calls on a fresh object of the right kind.
class RecordingTrigger
{
public:
    explicit RecordingTrigger(int action = NoAction) : m_action(action) {}
    virtual ~RecordingTrigger() = default;
    RecordingTrigger(const RecordingTrigger&) = default;
    RecordingTrigger& operator=(const RecordingTrigger&) = default;

    // Fills an already named element; cannot fail.
    virtual bool WriteXml(TiXmlElement* element) const;

    int GetAction() const { return m_action; }
    bool IsFired() const { return m_fired; }
    void SetFired() { m_fired = true; }
    void ClearFired() { m_fired = false; }

    // "UnknownAction" for a value outside the table.
    static wxString ActionToXml(int action);
    // False for a name not in the table (names are compared exactly).
    static bool XmlToAction(const wxString& name, int& action);
    // The translated text of the programmed-trigger list ("start recording").
    static wxString ActionDescription(int action);

protected:
    // The base's part of reading: "action" present (an unknown name gives NoAction); the
    // fired flag is cleared.
    bool ReadBaseXml(const TiXmlElement* element);

private:
    int m_action = NoAction;
    bool m_fired = false;
};

} // namespace ovk
