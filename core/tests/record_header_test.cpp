/*
 * Checks the headers that describe a recording's columns and turn into XML text and back. A header
 * is built from requests, which settle its column map, titles, row size and lookups. ToXml gives
 * the text, ReadXml fills a second header, and a refusal leaves a message in GetError. Dates pass
 * through local time, so tests that compare them open a TimeZoneScope before making a date. The
 * wave and spectrum headers follow the same pattern and add a block of waveform parameters.
 */
#include "core/WTRecordHeader.h"
#include "core/WTSpectrumRecordHeader.h"
#include "core/WTWaveRecordHeader.h"

#include "tests/support/WTTimeZoneScope.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using wttest::TimeZoneScope;

using namespace ovk;

namespace {

// The modes are mask 31 because a request without modes gets no column. A minlist and maxlist of
// -1 stand for a single value.
WTRequest Make(const char* value, int channel, int minlist, int maxlist, int datatype = 2,
               const char* unit = "")
{
    WTRequest r;
    r.Set(value, "Q", KMXModeSet::FromMask(31), datatype, unit, channel, minlist, maxlist);
    return r;
}

std::vector<WTRequest> TimeAndList()
{
    return {Make("DATE_MS", -1, -1, -1, 6), Make("TIME_MS", -1, -1, -1, 7),
            Make("UHAR", 1, 0, 3, 2, "V")};
}

// The month is given as 1 to 12, while tm wants 0 to 11. With tm_isdst at -1, mktime decides from
// the zone in force whether summer time applies, so the result depends on the TimeZoneScope alive
// at the call.
time_t Local(int y, int mon, int d, int h, int mi, int s)
{
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

// The header text of a values recording with the recordset replaced.
std::string WithRecordset(const std::string& recordset)
{
    WTRecordHeader h;
    std::string text = h.ToXml();
    // Everything from the recordset on is dropped and the head closed again, which relies on the
    // recordset being the last block.
    const size_t a = text.find("    <recordset");
    return text.substr(0, a) + recordset + "</head>\n";
}

} // namespace

TEST(WTRecordHeader, ColumnsRowSizeAndTitles)
{
    WTRecordHeader h(TimeAndList());
    // One column each for date and time, then four for list 0 to 3. The size agrees with 8 bytes
    // plus 4 per column: 8 + 6 * 4 = 32.
    EXPECT_EQ(h.GetColumnCount(), 6);
    EXPECT_EQ(h.GetRowSize(), 32);
    EXPECT_EQ(h.GetColumnMap(), (std::vector<uint32_t>{0, 1, 2, 2, 2, 2}));
    // A lookup gives the column of the request's first list index. Index 0 of UHAR1 is column 2,
    // so index 2 is column 4.
    EXPECT_EQ(h.GetColumnOf(Make("UHAR", 1, 2, 3)), 4);
    EXPECT_EQ(h.GetColumnOf(Make("UHAR", 2, 2, 3)), -1);
    EXPECT_EQ(h.GetColumnTitle(5), "UHAR1 (:3) (V)");
    EXPECT_EQ(h.GetColumnTitle(1), "TIME_MS");
    EXPECT_EQ(h.GetDatatype(0), 6);
    EXPECT_EQ(h.GetDatatype(4), 2);
    // A request without modes contributes no column.
    WTRequest unset = Make("X", 1, -1, -1);
    unset.SetModes(KMXModeSet());
    WTRecordHeader e({unset, Make("Y", 1, -1, -1)});
    EXPECT_EQ(e.GetColumnCount(), 1);
    // GetRequest takes a column, not a place in the request list, so column 0 is already Y. A
    // column past the end gives an unset request.
    EXPECT_EQ(e.GetRequest(0).GetValue(), "Y");
    EXPECT_FALSE(e.GetRequest(7).IsValid());
}

TEST(WTRecordHeader, PrintedFormAndRoundTrip)
{
    TimeZoneScope tz("UTC0");
    WTRecordHeader h(TimeAndList());
    h.SetDate(Local(2008, 8, 19, 14, 3, 7));
    h.SetDeviceIdn("KMX,KMX8,123,1.0");
    h.SetComment(wxString::FromUTF8("Prüfung 5 \xC2\xB0" "C & <ok>"));
    h.SetRows(42);
    const std::string text = h.ToXml();
    // Searching backwards from position 0 accepts a match only at the very start. The month is
    // written counted from 0, so August appears as 7.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"iso8859-1\" ?>\n<head>\n"
                         "    <Wattora version=\"1.13\" />\n"
                         "    <device idn=\"KMX,KMX8,123,1.0\" />\n"
                         "    <date year=\"2008\" month=\"7\" day=\"19\" />\n"
                         "    <time hour=\"14\" minute=\"3\" second=\"7\" />\n",
                         0),
              0u)
        << text;
    // ISO-8859-1 bytes: the umlaut and the degree sign are one byte each.
    EXPECT_NE(text.find("Pr\xFC" "fung 5 \xB0" "C &amp; &lt;ok&gt;"), std::string::npos);
    EXPECT_NE(text.find("    <recordset rows=\"42\" requests=\"3\">\n        <request value=\"DATE_MS\""),
              std::string::npos);

    WTRecordHeader back;
    ASSERT_TRUE(back.ReadXml(text)) << back.GetError();
    EXPECT_EQ(back.GetDate(), h.GetDate());
    EXPECT_EQ(back.GetComment(), h.GetComment());
    EXPECT_EQ(back.GetDeviceIdn(), h.GetDeviceIdn());
    EXPECT_EQ(back.GetVersion(), "1.13");
    EXPECT_EQ(back.GetRows(), 42);
    EXPECT_EQ(back.GetColumnCount(), 6);
    EXPECT_EQ(back.GetRequest(3).GetUnit(), "V");
}

// The written date follows the zone's summer-time rule, so must the read one.
TEST(WTRecordHeader, SummerDateReadsBackUnchanged)
{
    for (const char* zone : {"Europe/Berlin", "America/New_York", "UTC0"}) {
        TimeZoneScope tz(zone);
        // One date in August and one in January cover both sides of the clock change. Reading with
        // tm_isdst fixed at 0 would be an hour off in August.
        for (time_t date : {Local(2008, 8, 19, 14, 3, 7), Local(2008, 1, 10, 21, 20, 0)}) {
            WTRecordHeader h(TimeAndList());
            h.SetDate(date);
            WTRecordHeader back;
            ASSERT_TRUE(back.ReadXml(h.ToXml()));
            EXPECT_EQ(back.GetDate(), int64_t(date)) << zone;
        }
    }
}

TEST(WTRecordHeader, VersionIsCutToFourCharacters)
{
    WTRecordHeader h(TimeAndList());
    std::string text = h.ToXml();
    std::string beta = text;
    beta.replace(beta.find("1.13"), 4, "1.13beta");
    WTRecordHeader b;
    ASSERT_TRUE(b.ReadXml(beta));
    EXPECT_EQ(b.GetVersion(), "1.13");
    std::string none = text;
    // The XML declaration holds version 1.0 and does not match this search. A missing version is
    // accepted, and as b still holds 1.13 from the read before, the empty result shows that
    // reading clears it.
    none.replace(none.find(" version=\"1.13\""), 15, "");
    ASSERT_TRUE(b.ReadXml(none));
    EXPECT_EQ(b.GetVersion(), "");
}

TEST(WTRecordHeader, MalformedHeadersAreRefused)
{
    const std::string req =
        "<request value=\"U\" request_string=\"U\" modes=\"31\" datatype=\"2\" unit=\"V\" "
        "channel=\"1\" minlist=\"-1\" maxlist=\"-1\" />";
    // The requests attribute must equal the number of request elements, with XML comments not
    // counted. The column limit is met exactly by list 0 to 7497: 7498 columns at 8 bytes plus 4
    // each make a row of 30000 bytes, and one more column is refused.
    struct Case
    {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"complete", WithRecordset("<recordset rows=\"1\" requests=\"2\">" + req + req + "</recordset>"), true},
        {"comment child is harmless", WithRecordset("<recordset rows=\"1\" requests=\"1\"><!-- c -->" + req + "</recordset>"), true},
        {"too few children", WithRecordset("<recordset rows=\"1\" requests=\"3\">" + req + req + "</recordset>"), false},
        {"too many children", WithRecordset("<recordset rows=\"1\" requests=\"1\">" + req + req + "</recordset>"), false},
        {"other element", WithRecordset("<recordset rows=\"1\" requests=\"1\"><other/></recordset>"), false},
        {"text child", WithRecordset("<recordset rows=\"1\" requests=\"1\">x" + req + "</recordset>"), false},
        {"rows missing", WithRecordset("<recordset requests=\"0\"></recordset>"), false},
        {"rows negative", WithRecordset("<recordset rows=\"-1\" requests=\"0\"></recordset>"), false},
        {"rows beyond int32", WithRecordset("<recordset rows=\"3000000000\" requests=\"0\"></recordset>"), false},
        {"no recordset", WithRecordset(""), false},
        // A request without its unit would keep defaults and change the row size.
        {"incomplete request", WithRecordset("<recordset rows=\"1\" requests=\"1\"><request value=\"U\" request_string=\"U\" modes=\"31\" datatype=\"2\" /></recordset>"), false},
        {"huge list range", WithRecordset("<recordset rows=\"1\" requests=\"1\"><request value=\"U\" request_string=\"U\" modes=\"31\" datatype=\"2\" unit=\"\" channel=\"1\" minlist=\"0\" maxlist=\"2000000000\" /></recordset>"), false},
        {"reversed list range", WithRecordset("<recordset rows=\"1\" requests=\"1\"><request value=\"U\" request_string=\"U\" modes=\"31\" datatype=\"2\" unit=\"\" channel=\"1\" minlist=\"5\" maxlist=\"2\" /></recordset>"), false},
        {"7498 columns fit", WithRecordset("<recordset rows=\"1\" requests=\"1\"><request value=\"U\" request_string=\"U\" modes=\"31\" datatype=\"2\" unit=\"\" channel=\"1\" minlist=\"0\" maxlist=\"7497\" /></recordset>"), true},
        {"7499 do not", WithRecordset("<recordset rows=\"1\" requests=\"1\"><request value=\"U\" request_string=\"U\" modes=\"31\" datatype=\"2\" unit=\"\" channel=\"1\" minlist=\"0\" maxlist=\"7498\" /></recordset>"), false},
        {"not XML", "<head><date", false},
        {"no head", "<?xml version=\"1.0\" ?>\n<other />\n", false},
    };
    for (const Case& c : cases) {
        WTRecordHeader h;
        EXPECT_EQ(h.ReadXml(c.text), c.ok) << c.what << ": " << h.GetError();
        if (!c.ok) {
            EXPECT_FALSE(h.GetError().empty()) << c.what;
        }
    }
    WTRecordHeader h;
    std::string noDay = WithRecordset("<recordset rows=\"0\" requests=\"0\"></recordset>");
    ASSERT_TRUE(h.ReadXml(noDay));
    // Nine characters cover a two-digit day. With a one-digit day the ninth is the blank before
    // the closing slash, so the text stays well-formed and only the missing attribute can fail it.
    noDay.replace(noDay.find(" day="), 9, "");
    EXPECT_FALSE(h.ReadXml(noDay));
    std::string noComment = WithRecordset("<recordset rows=\"0\" requests=\"0\"></recordset>");
    noComment.replace(noComment.find("<comment text=\"\" />"), 19, "");
    EXPECT_FALSE(h.ReadXml(noComment));
}

TEST(WTRecordHeader, LongCommentIsShortenedToFit)
{
    WTRecordHeader h(TimeAndList());
    h.SetComment(wxString('&', 20000)); // five bytes each once escaped
    std::string text;
    // The comment escapes to 100000 bytes and has to shrink, and the header's own comment changes
    // with the text. At five bytes each, at most 5999 characters can fit into 29999.
    ASSERT_TRUE(h.ToXmlWithin(29999, text));
    EXPECT_LE(text.size(), 29999u);
    EXPECT_GT(h.GetComment().length(), 5000u);
    EXPECT_LT(h.GetComment().length(), 20000u);
    // Too many requests for any comment: refused.
    std::vector<WTRequest> many(400, Make("ABCDEFGHIJKLMNO", 1, -1, -1));
    // Each request element takes more than 75 bytes, so 400 of them pass 30000 before any comment
    // is counted.
    WTRecordHeader big(many);
    EXPECT_FALSE(big.ToXmlWithin(29999, text));
}

TEST(WTWaveRecordHeader, ParamsColumnsAndMissingMemorySize)
{
    WTWaveRecordHeader h({{'u', 1, 0, 99}, {'i', 2, 0, 99}});
    WTWaveformParams p;
    p.recordrate = 48000;
    p.physicalchannels = {1, 2};
    h.SetWaveformParams(p);
    // Samples 0 to 99 still make one column per request, so the row is 8 + 2 * 4 = 16 bytes. The
    // lookup ignores the sample range, which is why 0 to 0 finds i2.
    EXPECT_EQ(h.GetColumnCount(), 2);
    EXPECT_EQ(h.GetRowSize(), 16);
    EXPECT_EQ(h.GetRequests()[1].GetName(), "i2");
    EXPECT_EQ(h.GetColumnOf(WTWaveRequest('i', 2, 0, 0).ToRequest()), 1);
    EXPECT_EQ(h.GetColumnOf(WTWaveRequest('p', 2, 0, 0).ToRequest()), -1);
    EXPECT_EQ(h.GetColumnTitle(0), "u1 (V)");
    const std::string text = h.ToXml();
    EXPECT_LT(text.find("<waveformparams"), text.find("<recordset"));
    WTWaveRecordHeader back;
    ASSERT_TRUE(back.ReadXml(text)) << back.GetError();
    EXPECT_EQ(back.GetWaveformParams().recordrate, 48000.0f);
    EXPECT_EQ(back.GetSampleRequests()[0].endidx, 99);
    std::string broken = text;
    // The parameters above leave memorysize unset and it prints as 0, yet the attribute is
    // required on reading.
    broken.replace(broken.find(" memorysize=\"0\""), 15, "");
    EXPECT_FALSE(WTWaveRecordHeader().ReadXml(broken));
}

TEST(WTSpectrumRecordHeader, EveryHarmonicRequestFindsItsOwnColumn)
{
    WTSpectrumRecordHeader h({{'U', 'A', 1}, {'F', 'F', 1}, {'F', 'F', 2}, {'I', 'P', 0}, {'U', 'A', 3}});
    for (int c = 0; c < h.GetColumnCount(); ++c) {
        EXPECT_EQ(h.GetColumnOf(h.GetRequest(c)), c) << c;
        EXPECT_EQ(h.GetDatatype(c), 2);
    }
    // Channel 2 is not found although channels 1 and 3 are there. A channel of 0, as in column 3,
    // gives a title without a number.
    EXPECT_EQ(h.GetColumnOf(WTHarmRequest('U', 'A', 2).ToRequest()), -1);
    EXPECT_EQ(h.GetColumnTitle(3), wxString("HIPH (") + wxUniChar(0xB0) + ")");
    EXPECT_EQ(h.GetColumnTitle(4), "HUAM3 (V)");
}

// The instrument reports no base frequency as NaN; the recording must still open.
TEST(WTSpectrumRecordHeader, NaNBaseFrequencyReadsBack)
{
    WTSpectrumRecordHeader h({{'U', 'A', 1}});
    WTWaveformParams p;
    // The NaN comes first of two, so dropping it would change the size and move 50 to index 0. The
    // check below uses isnan because NaN never compares equal, even to itself.
    p.basefrequencies = {std::numeric_limits<float>::quiet_NaN(), 50.0f};
    p.spectrumrequests = {{'U', 'A', 1}};
    h.SetWaveformParams(p);
    WTSpectrumRecordHeader back;
    ASSERT_TRUE(back.ReadXml(h.ToXml())) << back.GetError();
    ASSERT_EQ(back.GetWaveformParams().basefrequencies.size(), 2u);
    EXPECT_TRUE(std::isnan(back.GetWaveformParams().basefrequencies[0]));
    EXPECT_EQ(back.GetWaveformParams().spectrumrequests.size(), 1u);
}
