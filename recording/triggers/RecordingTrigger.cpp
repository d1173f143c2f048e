/*
 * Maps trigger actions to their XML names and translated descriptions, and reads and writes the
 * action attribute that the trigger kinds share.
 */
#include "recording/triggers/RecordingTrigger.h"

#include <tinyxml.h>
#include <wx/intl.h>

namespace ovk {

namespace {

struct ActionName
{
    int action;
    const char* xml;
};

constexpr ActionName kActions[] = {
    {NoAction, "NoAction"},
    {RecordStart, "RecordStart"},
    {RecordStop, "RecordStop"},
    {FetchSamplingValues, "FetchSamplingValues"},
};

} // namespace

bool RecordingTrigger::WriteXml(TiXmlElement* element) const
{
    element->SetAttribute("action", ActionToXml(m_action).ToStdString());
    return true;
}

bool RecordingTrigger::ReadBaseXml(const TiXmlElement* element)
{
    const char* action = element->Attribute("action");
    if (action == nullptr)
        return false;
    // XmlToAction leaves m_action unchanged for an unknown name, hence the explicit NoAction.
    // "UnknownAction", which ActionToXml gives for a code outside the table, ends here too.
    if (!XmlToAction(wxString::FromAscii(action), m_action))
        m_action = NoAction;
    // The flag is not written to XML, so a trigger that has been read starts out armed.
    m_fired = false;
    return true;
}

wxString RecordingTrigger::ActionToXml(int action)
{
    for (const ActionName& a : kActions)
        if (a.action == action)
            return a.xml;
    return "UnknownAction";
}

bool RecordingTrigger::XmlToAction(const wxString& name, int& action)
{
    for (const ActionName& a : kActions)
        if (name == a.xml) {
            action = a.action;
            return true;
        }
    return false;
}

wxString RecordingTrigger::ActionDescription(int action)
{
    switch (action) {
    case NoAction:
        return _("do nothing");
    case RecordStart:
        return _("start recording");
    case RecordStop:
        return _("stop recording");
    case FetchSamplingValues:
        return _("fetch sampling values");
    default:
        return _("unknown action");
    }
}

} // namespace ovk
