/*
 * Checks the text forms of the request and parameter types: the names and query strings for
 * harmonics and waveform samples, and the XML that stores them. The round trips write an object
 * into a TinyXML element, read it into a fresh object and compare. The failure cases parse
 * handwritten XML and pin down what a read has already stored when it returns false, since members
 * read before the fault keep their new values. Expected strings are compared character by
 * character, so number formatting and attribute order count.
 */
#include "core/WTHarmRequest.h"
#include "core/WTTransientParams.h"
#include "core/WTWaveRequest.h"
#include "core/WTWaveformParams.h"
#include "core/WTXmlValue.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace ovk;

namespace {

std::string Print(const TiXmlNode& node)
{
    TiXmlPrinter p;
    p.SetIndent("    ");
    p.SetLineBreak("\n");
    node.Accept(&p);
    return p.Str();
}

// Returns a copy of the root, because the document and the nodes it owns die with this function.
// Text without a root gives an element called none instead of a null dereference, and the parse
// error is reported by EXPECT, as ASSERT cannot be used in a function that returns a value.
TiXmlElement ParseElement(const char* text)
{
    TiXmlDocument doc;
    doc.Parse(text, nullptr, TIXML_ENCODING_LEGACY);
    EXPECT_FALSE(doc.Error()) << text;
    return doc.RootElement() ? *doc.RootElement() : TiXmlElement("none");
}

} // namespace

TEST(WTHarmRequest, NamesQueriesUnits)
{
    // Each row holds quantity, kind and channel, then the expected name, query and unit. U, A, 1
    // gives the name HUAM and the query HUAM1; the frequency row asks for channel 2 but its query
    // stays HFRQ. Unknown letters are passed through and have an empty unit.
    struct Case
    {
        WTHarmRequest r;
        const char *name, *query;
        wxString unit;
    } cases[] = {
        {{'U', 'A', 1}, "HUAM", "HUAM1", "V"},
        {{'I', 'P', 3}, "HIPH", "HIPH3", wxString(wxUniChar(0xB0))},
        {{'F', 'F', 2}, "HFRQ", "HFRQ", "Hz"},
        {{'Q', 'A', 2}, "HQAM", "HQAM2", "var"},
        {{'S', 'A', 1}, "HSAM", "HSAM1", "VA"},
        {{'P', 'A', 1}, "HPAM", "HPAM1", "W"},
        {{'?', '?', -1}, "H??H", "H??H-1", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.GetName(), c.name);
        EXPECT_EQ(c.r.GetQuery(), c.query);
        EXPECT_EQ(c.r.GetUnit(), c.unit) << c.name;
    }
    // The request takes the query with its channel number as its name, not the bare name; channel
    // 0, checked last, adds no number.
    const WTRequest r = WTHarmRequest('U', 'A', 1).ToRequest();
    EXPECT_EQ(r.GetName(), "HUAM1");
    EXPECT_EQ(r.GetRequestString(), "HUAM1");
    EXPECT_EQ(r.GetModes().GetMask(), 31u);
    EXPECT_EQ(r.GetDatatype(), 2);
    EXPECT_EQ(r.GetUnit(), "V");
    EXPECT_EQ(r.GetMinList(), -1);
    EXPECT_EQ(WTHarmRequest('U', 'A', 0).ToRequest().GetName(), "HUAM");
}

TEST(WTHarmRequest, XmlRoundTripAndPartialRead)
{
    TiXmlElement e("rq");
    WTHarmRequest('I', 'P', 3).WriteXml(&e);
    EXPECT_EQ(Print(e), "<rq name=\"I\" type=\"P\" channel=\"3\" />\n");
    WTHarmRequest back;
    ASSERT_TRUE(back.ReadXml(&e));
    EXPECT_EQ(back, WTHarmRequest('I', 'P', 3));

    // Type is missing between name and channel. The read stops there, so channel keeps -1 although
    // the element holds a 2.
    TiXmlElement partial = ParseElement("<rq name=\"U\" channel=\"2\" />");
    WTHarmRequest p;
    EXPECT_FALSE(p.ReadXml(&partial));
    EXPECT_EQ(p.quantity, 'U');
    EXPECT_EQ(p.kind, '?');
    EXPECT_EQ(p.channel, -1);
}

TEST(WTWaveRequest, NamesCodesAndRequest)
{
    const WTWaveRequest u('u', 2, 0, 9);
    EXPECT_EQ(u.GetTypeCode(), 5);
    EXPECT_EQ(u.GetName(), "u2");
    EXPECT_EQ(u.GetUnit(), "V");
    EXPECT_EQ(WTWaveRequest('i', 1, 0, 0).GetTypeCode(), 4);
    EXPECT_EQ(WTWaveRequest('p', 1, 0, 0).GetUnit(), "W");
    const WTRequest r = u.ToRequest();
    EXPECT_EQ(r.GetValue(), "u");
    EXPECT_EQ(r.GetRequestString(), "WAVE2? 5");
    EXPECT_EQ(r.GetName(), u.GetName());
    EXPECT_EQ(r.GetModes().GetMask(), 31u);
    // Equality leaves out the index range: 100 to 200 differs from 0 to 9 and still compares
    // equal, while another channel does not.
    EXPECT_TRUE(u == WTWaveRequest('u', 2, 100, 200));
    EXPECT_FALSE(u == WTWaveRequest('u', 3, 0, 9));

    const WTWaveRequest x('x', 1, 0, 9);
    EXPECT_EQ(x.GetTypeCode(), -1);
    EXPECT_EQ(x.GetName(), "");
    EXPECT_EQ(x.GetUnit(), "");
    int count = 0;
    // An unknown type still yields a query, with code -1. Both ends of the range count, so 0 to 9
    // is ten samples.
    EXPECT_EQ(x.GetChunkQuery(0, 100, count), "WAVE1? -1,(0:9)");
    EXPECT_EQ(count, 10);
}

TEST(WTWaveRequest, ChunksCoverTheRangeExactly)
{
    // Chunk k starts at startidx plus k times the size and is cut at endidx. Chunk 2 of 1000 runs
    // from 2000 to 2499, 500 samples; chunk 3 would start at 3000, past the end, and gives an
    // empty query.
    const WTWaveRequest w('i', 1, 0, 2499);
    int count = -7;
    EXPECT_EQ(w.GetChunkQuery(0, 1000, count), "WAVE1? 4,(0:999)");
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(w.GetChunkQuery(2, 1000, count), "WAVE1? 4,(2000:2499)");
    EXPECT_EQ(count, 500);
    count = -7;
    EXPECT_EQ(w.GetChunkQuery(3, 1000, count), "");
    EXPECT_EQ(count, -7);

    for (int size : {1, 7, 333, 2500, 5000}) {
        // The range starts at 17 and holds 2516 - 17 + 1 = 2500 samples. Size 7 needs 358 queries,
        // the last for one sample; size 5000 needs one.
        const WTWaveRequest r('u', 3, 17, 2516);
        int total = 0, k = 0;
        for (;; ++k) {
            int n = 0;
            if (r.GetChunkQuery(k, size, n).empty())
                break;
            total += n;
            // Size 1 needs 2500 queries; the bound ends the loop if an empty query never comes.
            ASSERT_LT(k, 3000);
        }
        EXPECT_EQ(total, 2500) << "chunk size " << size;
    }
    // A non-positive chunk size ends the loop of a caller at once instead of never.
    EXPECT_EQ(w.GetChunkQuery(0, 0, count), "");
    // A chunk index whose product overflows 32 bits stays past the end.
    EXPECT_EQ(w.GetChunkQuery(5000000, 1000, count), "");
}

TEST(WTWaveRequest, XmlRoundTripAndMissingAttribute)
{
    TiXmlElement e("request");
    WTWaveRequest('p', 4, 10, 99).WriteXml(&e);
    EXPECT_EQ(Print(e), "<request name=\"p\" channel=\"4\" startidx=\"10\" endidx=\"99\" />\n");
    WTWaveRequest back;
    ASSERT_TRUE(back.ReadXml(&e));
    EXPECT_EQ(back.type, 'p');
    EXPECT_EQ(back.endidx, 99);
    // Channel comes before startidx in the reading order and is kept; startidx is absent, so it
    // keeps -1 and the read fails.
    TiXmlElement missing = ParseElement("<request name=\"u\" channel=\"2\" endidx=\"3\" />");
    WTWaveRequest m;
    EXPECT_FALSE(m.ReadXml(&missing));
    EXPECT_EQ(m.channel, 2);
    EXPECT_EQ(m.startidx, -1);
}

TEST(XmlValue, TypedAttributes)
{
    TiXmlElement e("e");
    XmlSetValue(&e, "f", 1.5f);
    XmlSetValue(&e, "g", 50.0f);
    XmlSetValue(&e, "i", int32_t(-12));
    XmlSetValue(&e, "u", uint32_t(4000000000u));
    XmlSetValue(&e, "c", 'Q');
    EXPECT_STREQ(e.Attribute("f"), "1.5000000000");
    EXPECT_STREQ(e.Attribute("g"), "50.0000000000");
    EXPECT_STREQ(e.Attribute("i"), "-12");
    EXPECT_STREQ(e.Attribute("u"), "4000000000");
    EXPECT_STREQ(e.Attribute("c"), "Q");

    // Numbers are read as a prefix: leading blanks are skipped and what follows the number is
    // ignored, so 7abc gives 7 and 2.25e1z gives 22.5. Text without a leading number, an empty
    // char and a missing attribute fail.
    TiXmlElement r = ParseElement(
        "<e a=\"  7abc\" b=\"\" c=\"  x\" d=\"abc\" f=\" 2.25e1z\" />");
    int32_t i = 0;
    EXPECT_TRUE(XmlGetValue(&r, "a", i));
    EXPECT_EQ(i, 7);
    char c = 0;
    EXPECT_FALSE(XmlGetValue(&r, "b", c));
    EXPECT_TRUE(XmlGetValue(&r, "c", c));
    EXPECT_EQ(c, 'x');
    EXPECT_FALSE(XmlGetValue(&r, "d", i));
    EXPECT_FALSE(XmlGetValue(&r, "missing", i));
    float f = 0;
    EXPECT_TRUE(XmlGetValue(&r, "f", f));
    EXPECT_EQ(f, 22.5f);
}

// A base frequency the instrument could not measure is NaN; the header must still read.
TEST(XmlValue, NonFiniteFloatsReadBack)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float v : values) {
        TiXmlElement e("e");
        XmlSetValue(&e, "v", v);
        float back = 0;
        ASSERT_TRUE(XmlGetValue(&e, "v", back)) << e.Attribute("v");
        if (std::isnan(v))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(back, v);
    }
}

TEST(XmlValue, GermanLocaleDoesNotChangeNumbers)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    // Both the C and the C++ locale are switched, as printf-style functions and streams follow
    // different ones. In German the comma is the decimal sign and the point groups thousands, so a
    // locale-aware writer could turn 1234.5 into 1.234,5.
    std::locale::global(std::locale("de_DE.UTF-8"));
    TiXmlElement e("e");
    XmlSetValue(&e, "f", 1234.5f);
    EXPECT_STREQ(e.Attribute("f"), "1234.5000000000");
    float f = 0;
    EXPECT_TRUE(XmlGetValue(&e, "f", f));
    EXPECT_EQ(f, 1234.5f);
    XmlSetValue(&e, "i", int32_t(1234567));
    EXPECT_STREQ(e.Attribute("i"), "1234567");
    // Both locales are process-wide; later tests in the same process would otherwise run with
    // German number rules.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

TEST(XmlValue, Lists)
{
    TiXmlElement parent("p");
    XmlSetList(&parent, "basefrequencies", "frequency", std::vector<float>{50.0f, 60.0f});
    // An empty vector still writes its element, which is how the read tells an empty list from a
    // missing one.
    XmlSetList(&parent, "empty", "x", std::vector<int32_t>{});
    EXPECT_EQ(Print(parent),
              "<p>\n    <basefrequencies>\n        <frequency>50.0000000000</frequency>\n"
              "        <frequency>60.0000000000</frequency>\n    </basefrequencies>\n"
              "    <empty />\n</p>\n");
    std::vector<float> f;
    EXPECT_TRUE(XmlGetList(&parent, "basefrequencies", "frequency", f));
    EXPECT_EQ(f, (std::vector<float>{50.0f, 60.0f}));
    std::vector<int32_t> none{1, 2};
    EXPECT_TRUE(XmlGetList(&parent, "empty", "x", none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(XmlGetList(&parent, "missing", "x", none));

    TiXmlElement bad = ParseElement(
        "<p><g><frequency>50.0000000000</frequency><other>zz</other>"
        "<frequency>x</frequency><frequency>1</frequency></g>"
        "<h><frequency/></h></p>");
    // The list stops at the first unreadable item: 50 is kept, the element named other is skipped,
    // x fails, and the 1 after it is not reached. The old 60 in f is gone as well.
    EXPECT_FALSE(XmlGetList(&bad, "g", "frequency", f));
    EXPECT_EQ(f, std::vector<float>{50.0f});
    // An item without text fails like an unreadable one.
    EXPECT_FALSE(XmlGetList(&bad, "h", "frequency", f));
}

TEST(WTWaveformParams, DefaultRoundTrip)
{
    TiXmlElement head("head");
    WTWaveformParams def;
    def.WriteXml(&head);
    const std::string text = Print(head);
    EXPECT_NE(text.find("<spectrumrequests />"), std::string::npos);
    EXPECT_NE(text.find("<transientparams transientchannels=\"0\" eventfunction=\"0\" "
                        "pretrigger=\"0.0000000000\" recordingduration=\"0.0000000000\">"),
              std::string::npos);
    EXPECT_NE(text.find("<waveformparams memorysize=\"0\" syncchannel=\"1\" "
                        "recordrate=\"0.0000000000\" timebase=\"0.0000000000\" memorystart=\"0\" "
                        "triggertime=\"0\" memorystop=\"0\" fundamentalfrequency=\"0.0000000000\" "
                        "maximumharmonic=\"0\" numberofinterharmonics=\"0\">"),
              std::string::npos)
        << text;
    int groups = 0;
    const TiXmlElement* tp =
        head.FirstChildElement("waveformparams")->FirstChildElement("transientparams");
    for (const TiXmlElement* g = tp->FirstChildElement(); g; g = g->NextSiblingElement()) {
        EXPECT_EQ(g->FirstChild(), nullptr);
        ++groups;
    }
    EXPECT_EQ(groups, 9);

    WTWaveformParams back;
    // Set away from the default of 1, so the later check proves that the value came from the XML.
    back.syncchannel = 7;
    ASSERT_TRUE(back.ReadXml(&head));
    EXPECT_EQ(back.syncchannel, 1);
    EXPECT_TRUE(back.physicalchannels.empty() && back.linkedchannels.empty() &&
                back.basefrequencies.empty() && back.groupfilters.empty());
}

TEST(WTWaveformParams, FullRoundTripKeepsEveryStoredMember)
{
    WTWaveformParams p;
    p.physicalchannels = {1, 2, 3};
    p.linkedchannels = {7};
    p.memorysize = 4194304;
    // The NaN sits in the middle to show that it neither ends the list nor shifts the 60 behind
    // it.
    p.basefrequencies = {50.0f, std::numeric_limits<float>::quiet_NaN(), 60.0f};
    p.syncchannel = 2;
    p.groupfilters = {0, 3};
    p.recordrate = 48000.0f;
    p.timebase = 0.25f;
    p.memorystart = -1000;
    p.triggertime = 5;
    p.memorystop = 9000;
    p.spectrumrequests = {{'U', 'A', 1}, {'F', 'F', 2}};
    p.fundamentalfrequency = 50.0f;
    p.maximumharmonic = 40;
    p.numberofinterharmonics = 2;
    p.transient.andconditions = {1, 0};
    p.transient.limita = {1.5f};
    p.transient.overx = {2.0f, 3.0f};
    p.transient.signalsources = {4};
    p.transient.transientchannels = 3;
    p.transient.pretrigger = 0.5f;

    TiXmlElement head("head");
    p.WriteXml(&head);
    EXPECT_NE(Print(head).find("recordrate=\"48000.0000000000\""), std::string::npos);
    WTWaveformParams b;
    ASSERT_TRUE(b.ReadXml(&head));
    EXPECT_EQ(b.physicalchannels, p.physicalchannels);
    EXPECT_EQ(b.linkedchannels, p.linkedchannels);
    EXPECT_EQ(b.memorysize, p.memorysize);
    ASSERT_EQ(b.basefrequencies.size(), 3u);
    EXPECT_TRUE(std::isnan(b.basefrequencies[1]));
    EXPECT_EQ(b.basefrequencies[2], 60.0f);
    EXPECT_EQ(b.syncchannel, 2);
    EXPECT_EQ(b.groupfilters, p.groupfilters);
    EXPECT_EQ(b.recordrate, 48000.0f);
    EXPECT_EQ(b.timebase, 0.25f);
    EXPECT_EQ(b.memorystart, -1000);
    EXPECT_EQ(b.triggertime, 5);
    EXPECT_EQ(b.memorystop, 9000);
    EXPECT_EQ(b.spectrumrequests, p.spectrumrequests);
    EXPECT_EQ(b.fundamentalfrequency, 50.0f);
    EXPECT_EQ(b.maximumharmonic, 40);
    EXPECT_EQ(b.numberofinterharmonics, 2);
    EXPECT_EQ(b.transient, p.transient);
    EXPECT_DOUBLE_EQ(b.GetSampleIntervalMs(), 1000.0 / 48000.0);
}

TEST(WTWaveformParams, ReadFailuresAndTolerances)
{
    const char* full =
        "<head><waveformparams memorysize=\"10\" syncchannel=\"1\" recordrate=\"100\" "
        "timebase=\"2\" memorystart=\"3\" triggertime=\"4\" memorystop=\"5\" "
        "fundamentalfrequency=\"50\" maximumharmonic=\"6\" numberofinterharmonics=\"7\">"
        "<physicalchannels/><linkedchannels/><basefrequencies/><groupfilters/>"
        "<spectrumrequests><rq name=\"U\" channel=\"1\"/><x/><rq name=\"I\" type=\"A\" "
        "channel=\"2\"/></spectrumrequests></waveformparams></head>";
    TiXmlElement head = ParseElement(full);
    WTWaveformParams p;
    p.transient.eventfunction = 9;
    // No transientparams: success, transient settings untouched; an rq without "type" is
    // kept with its kind unset.
    ASSERT_TRUE(p.ReadXml(&head));
    EXPECT_EQ(p.transient.eventfunction, 9);
    ASSERT_EQ(p.spectrumrequests.size(), 2u);
    EXPECT_EQ(p.spectrumrequests[0].quantity, 'U');
    EXPECT_EQ(p.spectrumrequests[0].kind, '?');
    EXPECT_EQ(p.spectrumrequests[1], WTHarmRequest('I', 'A', 2));

    std::string noSync = full;
    noSync.replace(noSync.find(" syncchannel=\"1\""), 16, "");
    TiXmlElement h2 = ParseElement(noSync.c_str());
    WTWaveformParams q;
    EXPECT_FALSE(q.ReadXml(&h2));
    // A missing syncchannel does not stop the read at once: recordrate to memorystop are still
    // stored. fundamentalfrequency is not, and keeps 0 although the text says 50.
    EXPECT_EQ(q.recordrate, 100.0f);
    EXPECT_EQ(q.timebase, 2.0f);
    EXPECT_EQ(q.memorystart, 3);
    EXPECT_EQ(q.triggertime, 4);
    EXPECT_EQ(q.memorystop, 5);
    EXPECT_EQ(q.fundamentalfrequency, 0.0f);

    std::string noGroup = full;
    noGroup.replace(noGroup.find("<groupfilters/>"), 15, "");
    TiXmlElement h3 = ParseElement(noGroup.c_str());
    // The element may be empty, as in the text above, but not absent.
    EXPECT_FALSE(WTWaveformParams().ReadXml(&h3));

    TiXmlElement none = ParseElement("<head/>");
    EXPECT_FALSE(WTWaveformParams().ReadXml(&none));

    // ReadXml is given the parent and looks for transientparams itself. Here the element exists,
    // but has no attributes and just one group.
    TiXmlElement badTransient = ParseElement(
        "<w><transientparams><groupandconditions/></transientparams></w>");
    EXPECT_FALSE(WTTransientParams().ReadXml(&badTransient));
}
