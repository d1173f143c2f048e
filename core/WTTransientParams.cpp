/*
 * Stores the trigger settings as one child element and reads them back, lists as group elements
 * with one item name each and the rest as single values. WriteXml and ReadXml must use the same
 * names for a field, since nothing else ties it to its element.
 */
#include "core/WTTransientParams.h"

#include "core/WTXmlValue.h"

namespace ovk {

void WTTransientParams::WriteXml(TiXmlElement* waveformParams) const
{
    TiXmlElement element("transientparams");
    XmlSetList(&element, "groupandconditions", "andconditions", andconditions);
    XmlSetList(&element, "grouporconditions", "orconditions", orconditions);
    XmlSetList(&element, "grouplimita", "limita", limita);
    XmlSetList(&element, "grouplimitb", "limitb", limitb);
    XmlSetList(&element, "grouptransientduration", "transientduration", transientduration);
    XmlSetList(&element, "groupdt", "dt", dt);
    XmlSetList(&element, "groupdy", "dy", dy);
    XmlSetList(&element, "groupoverx", "overx", overx);
    XmlSetList(&element, "signalsources", "signalsource", signalsources);
    XmlSetValue(&element, "transientchannels", transientchannels);
    XmlSetValue(&element, "eventfunction", eventfunction);
    XmlSetValue(&element, "pretrigger", pretrigger);
    XmlSetValue(&element, "recordingduration", recordingduration);
    // The parent gets a copy, so this has to follow the setting of the values. Unlike in ReadXml,
    // the parent must not be null.
    waveformParams->InsertEndChild(element);
}

bool WTTransientParams::ReadXml(const TiXmlElement* waveformParams)
{
    const TiXmlElement* e =
        waveformParams ? waveformParams->FirstChildElement("transientparams") : nullptr;
    // A null parent counts as a missing child; a reused object then keeps its earlier settings.
    if (!e)
        return true;
    // The chain stops at the first read that fails, and fields read before it keep their new
    // values, so after false the object may hold a mixture.
    return XmlGetList(e, "groupandconditions", "andconditions", andconditions) &&
           XmlGetList(e, "grouporconditions", "orconditions", orconditions) &&
           XmlGetList(e, "grouplimita", "limita", limita) &&
           XmlGetList(e, "grouplimitb", "limitb", limitb) &&
           XmlGetList(e, "grouptransientduration", "transientduration", transientduration) &&
           XmlGetList(e, "groupdt", "dt", dt) && XmlGetList(e, "groupdy", "dy", dy) &&
           XmlGetList(e, "groupoverx", "overx", overx) &&
           XmlGetList(e, "signalsources", "signalsource", signalsources) &&
           XmlGetValue(e, "transientchannels", transientchannels) &&
           XmlGetValue(e, "eventfunction", eventfunction) &&
           XmlGetValue(e, "pretrigger", pretrigger) &&
           XmlGetValue(e, "recordingduration", recordingduration);
}

} // namespace ovk
