/*
 * Stores the capture settings as one XML element and reads them back from the same layout. Single
 * numbers become attributes, number vectors become group elements with one child per value, and
 * the harmonic requests and transient settings write their own parts. Reading takes the attributes
 * first, then the lists, the requests and the transient settings, and gives up at the first step
 * that fails.
 */
#include "core/WTWaveformParams.h"

#include "core/WTXmlValue.h"

namespace ovk {

void WTWaveformParams::WriteXml(TiXmlElement* parent) const
{
    TiXmlElement element("waveformparams");
    XmlSetValue(&element, "memorysize", memorysize);
    XmlSetValue(&element, "syncchannel", syncchannel);
    XmlSetValue(&element, "recordrate", recordrate);
    XmlSetValue(&element, "timebase", timebase);
    XmlSetValue(&element, "memorystart", memorystart);
    XmlSetValue(&element, "triggertime", triggertime);
    XmlSetValue(&element, "memorystop", memorystop);
    XmlSetValue(&element, "fundamentalfrequency", fundamentalfrequency);
    XmlSetValue(&element, "maximumharmonic", maximumharmonic);
    XmlSetValue(&element, "numberofinterharmonics", numberofinterharmonics);
    XmlSetList(&element, "physicalchannels", "channel", physicalchannels);
    XmlSetList(&element, "linkedchannels", "channel", linkedchannels);
    XmlSetList(&element, "basefrequencies", "frequency", basefrequencies);
    XmlSetList(&element, "groupfilters", "filter", groupfilters);
    TiXmlElement requests("spectrumrequests");
    for (const WTHarmRequest& rq : spectrumrequests) {
        TiXmlElement item("rq");
        rq.WriteXml(&item);
        // InsertEndChild stores a copy, so an element must be complete before it is inserted;
        // anything added to `item` after this would be lost.
        requests.InsertEndChild(item);
    }
    element.InsertEndChild(requests);
    transient.WriteXml(&element);
    parent->InsertEndChild(element);
}

bool WTWaveformParams::ReadXml(const TiXmlElement* parent)
{
    const TiXmlElement* e = parent ? parent->FirstChildElement("waveformparams") : nullptr;
    if (!e)
        return false;
    // The chain stops at the first failure, so its order decides what has changed by then: without
    // "timebase", memorysize and recordrate are new and the rest is old.
    if (!(XmlGetValue(e, "memorysize", memorysize) && XmlGetValue(e, "recordrate", recordrate) &&
          XmlGetValue(e, "timebase", timebase) && XmlGetValue(e, "memorystart", memorystart) &&
          XmlGetValue(e, "triggertime", triggertime) &&
          XmlGetValue(e, "memorystop", memorystop) &&
          XmlGetValue(e, "syncchannel", syncchannel) &&
          XmlGetValue(e, "fundamentalfrequency", fundamentalfrequency) &&
          XmlGetValue(e, "maximumharmonic", maximumharmonic) &&
          XmlGetValue(e, "numberofinterharmonics", numberofinterharmonics)))
        return false;
    // XmlGetList empties its vector before reading, so the list that fails loses its old values
    // while the lists after it keep theirs.
    if (!(XmlGetList(e, "physicalchannels", "channel", physicalchannels) &&
          XmlGetList(e, "linkedchannels", "channel", linkedchannels) &&
          XmlGetList(e, "basefrequencies", "frequency", basefrequencies) &&
          XmlGetList(e, "groupfilters", "filter", groupfilters)))
        return false;
    // Cleared before the element is looked up, so a missing "spectrumrequests" leaves no old
    // requests behind.
    spectrumrequests.clear();
    const TiXmlElement* requests = e->FirstChildElement("spectrumrequests");
    if (!requests)
        return false;
    // An entry with a missing attribute is kept as far as it was read.
    for (const TiXmlElement* rq = requests->FirstChildElement("rq"); rq;
         rq = rq->NextSiblingElement("rq")) {
        WTHarmRequest h;
        h.ReadXml(rq);
        spectrumrequests.push_back(h);
    }
    return transient.ReadXml(e);
}

} // namespace ovk
