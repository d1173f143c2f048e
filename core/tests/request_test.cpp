/*
 * Pins down how a request behaves as a value, as a packed record and as XML. Value name, channel
 * and list range decide its name, label, count and comparisons, while the query starts from the
 * request string. Records are converted in two ways: ToRecord cuts texts that are too long, while
 * the checked pair refuses them and leaves its target alone. WriteXml and ReadXml work on a single
 * element. Some tests fill a record with a marker byte first, so that a field left unwritten or a
 * write outside the record shows.
 */
#include "core/WTRequest.h"

#include <cstring>
#include <utility>

#include <gtest/gtest.h>
#include <tinyxml.h>

using ovk::KMXModeSet;
using ovk::WTRequest;
using ovk::WTRequestRecord;

namespace {

WTRequest Make(const char* value, int channel, int minlist, int maxlist,
               const char* requestString = "", const char* unit = "",
               KMXModeSet modes = KMXModeSet(31))
{
    WTRequest r;
    r.Set(value, requestString, modes, 2, unit, channel, minlist, maxlist);
    return r;
}

} // namespace

TEST(WTRequest, DefaultIsUnsetAndEmptyEverywhere)
{
    WTRequest r;
    EXPECT_FALSE(r.IsValid());
    EXPECT_EQ(r.GetDatatype(), 2);
    EXPECT_EQ(r.GetChannel(), -1);
    EXPECT_EQ(r.GetMinList(), -1);
    EXPECT_EQ(r.GetMaxList(), -1);
    // A set request with the list range -1:-1 counts one value, an unset one none.
    EXPECT_EQ(r.GetValueCount(), 0);
    WTRequest named = r;
    // A value alone does not make the request printable: name and label stay empty.
    named.SetValue("U");
    EXPECT_EQ(named.GetName(), "");
    EXPECT_EQ(named.GetLabel(0), "");
    // An unset request on the left equals anything; not so the other way round.
    EXPECT_TRUE(r == Make("P", 2, 0, 9));
    EXPECT_FALSE(Make("P", 2, 0, 9) == r);
}

TEST(WTRequest, NamesLabelsAndQueries)
{
    struct Case
    {
        WTRequest req;
        int count;
        const char* name;
        int labelIndex;
        const char* label;
        const char* query;
    };
    // The count is maxlist - minlist + 1, or 1 when both are -1. A label's index counts from
    // minlist, so in 3:5 index 1 is list entry 4, and an index outside the count falls back to the
    // full name. A channel of 0 or -1 adds no number. The query pads list bounds to two digits.
    // When the request string is sent as it is, channel and range are left out too, as X with
    // channel 4 and 0:2 shows.
    const Case cases[] = {
        {Make("U", -1, -1, -1, "U"), 1, "U", 0, "U", "U?"},
        {Make("U", 0, -1, -1, "U", "V"), 1, "U", 0, "U (V)", "U?"},
        {Make("U", 3, -1, -1, "U", "V"), 1, "U3", 0, "U3 (V)", "U3?"},
        {Make("HU", 1, 0, 9, "HU", "V"), 10, "HU1 (0:9)", 0, "HU1 (:0) (V)", "HU1? (00:09)"},
        {Make("HU", 1, 0, 9, "HU"), 10, "HU1 (0:9)", 9, "HU1 (:9)", "HU1? (00:09)"},
        {Make("HU", 1, 0, 9, "HU"), 10, "HU1 (0:9)", 10, "HU1 (0:9)", "HU1? (00:09)"},
        {Make("HU", 1, 0, 9, "HU"), 10, "HU1 (0:9)", -1, "HU1 (0:9)", "HU1? (00:09)"},
        {Make("HU", 2, 3, 5, "HU"), 3, "HU2 (3:5)", 1, "HU2 (:4)", "HU2? (03:05)"},
        // A request string that holds "?" already is sent as it is.
        {Make("TIME_MS", -1, -1, -1, "*TST? 21"), 1, "TIME_MS", 0, "TIME_MS", "*TST? 21"},
        {Make("X", 4, 0, 2, "*TST? 21"), 3, "X4 (0:2)", 2, "X4 (:2)", "*TST? 21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.req.GetValueCount(), c.count);
        EXPECT_EQ(c.req.GetName(), c.name);
        EXPECT_EQ(c.req.GetLabel(c.labelIndex), c.label);
        EXPECT_EQ(c.req.GetQuery(), c.query);
    }
}

TEST(WTRequest, RangeCheckForOutsideRecords)
{
    struct Case
    {
        int minlist, maxlist;
        bool ok;
    };
    // Apart from -1:-1, a range must not start below 0 or run backwards, and its count must fit an
    // int32. 0:2147483647 would hold 2147483648 values, one too many, while 1:2147483646 holds
    // 2147483646.
    const Case cases[] = {{-1, -1, true}, {0, 0, true},    {0, 9, true},  {5, 4, false},
                          {-1, 3, false}, {-2, -2, false}, {3, -1, false},
                          {0, INT32_MAX, false}, {1, INT32_MAX - 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minlist << ":" << c.maxlist);
        EXPECT_EQ(Make("U", 1, c.minlist, c.maxlist).HasValidRange(), c.ok);
    }
}

TEST(WTRequest, ContainsOverlapsAndEqualityIgnoreWhatTheyShould)
{
    const WTRequest whole = Make("HU", 1, 0, 9, "HU", "V", KMXModeSet(31));
    // The part differs in request string, unit, modes and datatype, so Contains can go only by
    // value name, channel and range. 2:4 lies within 0:9, while 5:10 below goes one past the end.
    WTRequest part = Make("HU", 1, 2, 4, "other", "A", KMXModeSet());
    part.SetDatatype(9);
    EXPECT_TRUE(whole.Contains(part));
    EXPECT_FALSE(part.Contains(whole));
    EXPECT_TRUE(whole.Contains(whole));
    EXPECT_FALSE(whole.Contains(Make("HU", 2, 2, 4)));
    EXPECT_FALSE(whole.Contains(Make("hu", 1, 2, 4))); // case-sensitive
    EXPECT_FALSE(whole.Contains(Make("HU", 1, 5, 10)));

    // == ignores request string, unit, datatype and the right side's modes.
    WTRequest same = Make("HU", 1, 0, 9, "HUX", "A", KMXModeSet());
    same.SetDatatype(1);
    EXPECT_TRUE(whole == same);
    EXPECT_FALSE(whole == Make("HU", 1, 0, 8));
    EXPECT_FALSE(whole == Make("HU", 2, 0, 9));

    struct Range
    {
        int min1, max1, min2, max2;
        bool overlaps, adjoins;
    };
    // Ranges adjoin when no list entry lies between them: 0:4 and 5:9 do, but 0:3 and 5:9 leave
    // out 4. OverlapsOrAdjoins is also true for each overlap. Two requests without a list, both
    // -1:-1, overlap.
    const Range ranges[] = {
        {0, 4, 5, 9, false, true},    {5, 9, 0, 4, false, true}, {0, 4, 4, 9, true, true},
        {3, 5, 0, 9, true, true},     {0, 9, 3, 5, true, true},  {0, 3, 5, 9, false, false},
        {-1, -1, -1, -1, true, true},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message()
                     << r.min1 << ":" << r.max1 << " vs " << r.min2 << ":" << r.max2);
        const WTRequest a = Make("HU", 1, r.min1, r.max1);
        const WTRequest b = Make("HU", 1, r.min2, r.max2);
        EXPECT_EQ(a.Overlaps(b), r.overlaps);
        EXPECT_EQ(a.OverlapsOrAdjoins(b), r.adjoins);
        // Another channel or another value name rules out a match, whatever the ranges are.
        EXPECT_FALSE(a.Overlaps(Make("HU", 2, r.min2, r.max2)));
        EXPECT_FALSE(a.OverlapsOrAdjoins(Make("HI", 1, r.min2, r.max2)));
    }
}

TEST(WTRequestRecord, RoundTripOfEveryField)
{
    WTRequest r;
    r.Set("DATE_MS", "*TST? 20", KMXModeSet::FromMask(0x15), 6,
          wxString::FromUTF8("\xc2\xb0"
                             "C"),
          7, 3, 12);
    WTRequestRecord rec;
    // The fill ensures that the zeros behind the texts were written by ToRecord and not left from
    // before.
    std::memset(&rec, 0x55, sizeof rec);
    r.ToRecord(rec);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
    // The layout is packed: two texts of 16 bytes, modes at 32, datatype at 36, a unit of 10 bytes
    // at 40, then channel, minlist and maxlist from 50 up to 62. Byte 50 is not a multiple of 4,
    // so ordinary alignment padding would shift the last three. Numbers are stored with the low
    // byte first.
    EXPECT_EQ(std::memcmp(bytes, "DATE_MS\0\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(std::memcmp(bytes + 16, "*TST? 20\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(std::memcmp(bytes + 32, "\x15\0\0\0\x06\0\0\0", 8), 0);
    EXPECT_EQ(bytes[40], 0xB0); // the unit travels as ISO-8859-1
    EXPECT_EQ(std::memcmp(bytes + 50, "\x07\0\0\0\x03\0\0\0\x0c\0\0\0", 12), 0);

    const WTRequest back(rec);
    EXPECT_EQ(back.GetValue(), "DATE_MS");
    EXPECT_EQ(back.GetRequestString(), "*TST? 20");
    EXPECT_EQ(back.GetModes().GetMask(), 0x15u);
    EXPECT_EQ(back.GetDatatype(), 6);
    EXPECT_EQ(back.GetUnit(), wxString::FromUTF8("\xc2\xb0"
                                                 "C"));
    EXPECT_EQ(back.GetChannel(), 7);
    EXPECT_EQ(back.GetMinList(), 3);
    EXPECT_EQ(back.GetMaxList(), 12);
}

TEST(WTRequestRecord, LongTextsAreCutToTheirField)
{
    struct Case
    {
        const char* text;
        const char* valueBack;
        const char* unitBack;
    };
    // Each text field keeps its last byte for the NUL, so 16 bytes hold 15 characters and the
    // unit's 10 bytes hold 9.
    const Case cases[] = {
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", "ABCDEFGHI"},   // 15
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO", "ABCDEFGHI"},  // 16
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNO", "ABCDEFGHI"}, // 17
        {"ABCDEFGHI", "ABCDEFGHI", "ABCDEFGHI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A guard record behind the first shows that nothing is written past it.
        WTRequestRecord recs[2];
        std::memset(recs, 0x7f, sizeof recs);
        WTRequest r;
        r.Set(c.text, c.text, KMXModeSet(31), 2, c.text, 1, -1, -1);
        r.ToRecord(recs[0]);
        const auto* guard = reinterpret_cast<const unsigned char*>(&recs[1]);
        for (size_t i = 0; i < sizeof(WTRequestRecord); ++i)
            ASSERT_EQ(guard[i], 0x7f);
        // After the 0x7f fill, a zero here can only come from ToRecord.
        EXPECT_EQ(recs[0].value[15], '\0');
        EXPECT_EQ(recs[0].unit[9], '\0');
        const WTRequest back(recs[0]);
        EXPECT_EQ(back.GetValue(), c.valueBack);
        EXPECT_EQ(back.GetRequestString(), c.valueBack);
        EXPECT_EQ(back.GetUnit(), c.unitBack);
        EXPECT_EQ(back.GetChannel(), 1);
    }
}

TEST(WTRequestRecord, FieldsWithoutNulYieldTheFullWidth)
{
    WTRequestRecord rec;
    std::memset(&rec, 0, sizeof rec);
    // Without a NUL, reading must stop at the field's width, or the value would run on into the
    // request string behind it. A record can therefore deliver one character more per text than
    // ToRecord would write.
    std::memcpy(rec.value, "0123456789abcdef", 16);
    std::memcpy(rec.request_string, "QRSTUVWXYZqrstuv", 16);
    std::memcpy(rec.unit, "uuuuuuuuuu", 10);
    rec.modes = 31;
    const WTRequest r(rec);
    EXPECT_EQ(r.GetValue(), "0123456789abcdef");
    EXPECT_EQ(r.GetRequestString(), "QRSTUVWXYZqrstuv");
    EXPECT_EQ(r.GetUnit(), "uuuuuuuuuu");
}

// Records from a plug-in are refused, not changed: a cut name could match another value and a
// replaced character would change the query.
TEST(WTRequestRecord, CheckedConversionRefusesWhatItWouldHaveToChange)
{
    WTRequest good;
    good.Set("UTRMS", "UTRMS", KMXModeSet(31), 2, wxString::FromUTF8("\xc2\xb5V"), 2, 0, 3);
    WTRequestRecord rec;
    ASSERT_TRUE(good.ToRecordChecked(rec));
    WTRequest back;
    ASSERT_TRUE(back.FromRecordChecked(rec));
    EXPECT_EQ(back.GetUnit(), wxString::FromUTF8("\xc2\xb5V")) << "0xB5 is a Latin-1 character";
    EXPECT_EQ(back.GetChannel(), 2);
    EXPECT_EQ(back.GetMaxList(), 3);

    struct Bad
    {
        size_t offset;
        const char* bytes; // written at offset, NUL not included
        const char* reason;
    };
    // Offsets 0, 16 and 40 are where value name, request string and unit start. Since no NUL is
    // copied, a short text replaces only the front of the old one: U and 0x85 laid over UTRMS
    // leave RMS standing behind them, so it is the control character that gets refused, not the
    // length.
    const Bad bad[] = {
        {0, "0123456789abcdef", "value name"},          // 16 bytes, no NUL
        {16, "QRSTUVWXYZqrstuv", "request string"},
        {40, "uuuuuuuuuu", "unit"},
        {16, "UTRMS?\nRST", "request string"},          // a line end in the query
        {0, "U\x85", "value name"},                     // a C1 control
        {0, "U\x7f", "value name"},
        {16, "UTRMS?;*RST", "request string"},          // a second command in the query
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.bytes);
        WTRequestRecord r = rec;
        auto* bytes = reinterpret_cast<char*>(&r);
        std::memcpy(bytes + b.offset, b.bytes, std::strlen(b.bytes));
        // The target starts out as a good request, so a conversion that gave up halfway would show
        // in its fields.
        WTRequest target = good;
        wxString why;
        EXPECT_FALSE(target.FromRecordChecked(r, &why));
        EXPECT_TRUE(why.Contains(b.reason)) << why;
        EXPECT_EQ(target.GetValue(), "UTRMS") << "left as it was";
        EXPECT_EQ(target.GetChannel(), 2);
    }
    // A range must be plain or count upwards from 0.
    for (const auto& [first, last] : {std::pair{5, 2}, std::pair{-1, 3}, std::pair{-2, -2}}) {
        // The copied record was accepted with 0:3, so only the new range can be the reason for
        // refusing it.
        WTRequestRecord r = rec;
        r.minlist = first;
        r.maxlist = last;
        WTRequest target = good;
        wxString why;
        EXPECT_FALSE(target.FromRecordChecked(r, &why)) << first << ".." << last;
        EXPECT_TRUE(why.Contains("list range")) << why;
    }
    // Bytes behind a text's NUL carry no meaning.
    WTRequestRecord tail = rec;
    // UTRMS and its NUL take bytes 0 to 5, so byte 6 is the first one that reading has to ignore.
    std::memcpy(tail.value + 6, "\x01\x02\n", 3);
    EXPECT_TRUE(back.FromRecordChecked(tail));

    // The sending side does not cut or replace either.
    const char* tooLong = "ABCDEFGHIJKLMNOP";
    // Sixteen characters would fill the field and leave no byte for the NUL, as ten would in the
    // unit. The euro sign has no code in ISO-8859-1, and a carriage return is refused in the
    // request string.
    const struct
    {
        wxString value, requestString, unit;
        const char* reason;
    } unsendable[] = {
        {tooLong, "Q", "V", "value name"},
        {"A", tooLong, "V", "request string"},
        {"A", "Q", "ABCDEFGHIJ", "unit"},
        {wxString::FromUTF8("I\xe2\x82\xac"), "Q", "V", "value name"}, // the euro sign
        {"A", "Q?\r", "V", "request string"},
    };
    for (const auto& u : unsendable) {
        WTRequest r;
        r.Set(u.value, u.requestString, KMXModeSet(31), 2, u.unit, -1, -1, -1);
        WTRequestRecord out;
        std::memset(&out, 0x33, sizeof out);
        wxString why;
        EXPECT_FALSE(r.ToRecordChecked(out, &why)) << u.value;
        EXPECT_TRUE(why.Contains(u.reason)) << why;
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(&out)[0], 0x33) << "record untouched";
    }
    WTRequest fits;
    fits.Set("ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", KMXModeSet(31), 2, "ABCDEFGHI", -1, -1, -1);
    EXPECT_TRUE(fits.ToRecordChecked(rec)) << "15, 15 and 9 characters fit";
}

TEST(WTRequestXml, WritesEightAttributesInOrderAndReadsBackAllModes)
{
    WTRequest r;
    r.Set("HU", "HU", KMXModeSet::FromMask(9), 2, "V", 2, 0, 49);
    TiXmlElement e("request");
    r.WriteXml(&e);
    TiXmlPrinter printer;
    e.Accept(&printer);
    EXPECT_EQ(printer.Str(),
              "<request value=\"HU\" request_string=\"HU\" modes=\"9\" datatype=\"2\" "
              "unit=\"V\" channel=\"2\" minlist=\"0\" maxlist=\"49\" />\n");

    WTRequest back;
    ASSERT_TRUE(back.ReadXml(&e));
    EXPECT_EQ(back.GetName(), "HU2 (0:49)");
    EXPECT_EQ(back.GetUnit(), "V");
    EXPECT_EQ(back.GetModes().GetMask(), 0xFFFFFFFFu); // modes are not read, only required
    TiXmlElement again("request");
    back.WriteXml(&again);
    // A mask of 9 comes back from XML as all 32 bits set, which is -1 when written as a signed
    // number. Reading a request and writing it again therefore does not keep its modes.
    EXPECT_STREQ(again.Attribute("modes"), "-1");
}

TEST(WTRequestXml, ReadingStopsAtTheFirstMissingAttribute)
{
    struct Case
    {
        const char* xml;
        bool ok;
        const char* value;
        int datatype;
        int channel;
    };
    // Attributes are taken in the order in which they are written, and what was read before a gap
    // stays. With unit missing, datatype is already 9 while channel is still the default -1, so a
    // caller must not go on with a request whose read failed. The modes text x passes because only
    // its presence counts.
    const Case cases[] = {
        {"<request value=\"U\" request_string=\"U\" modes=\"3\" datatype=\"1\" unit=\"\" "
         "channel=\"2\" minlist=\"-1\" maxlist=\"-1\"/>",
         true, "U", 1, 2},
        // Without "unit": value, request string, modes and datatype are taken, then false.
        {"<request value=\"U\" request_string=\"U\" modes=\"3\" datatype=\"9\" channel=\"2\" "
         "minlist=\"-1\" maxlist=\"-1\"/>",
         false, "U", 9, -1},
        {"<request request_string=\"U\"/>", false, "", 2, -1},
        // Integers read like atoi.
        {"<request value=\"U\" request_string=\"U\" modes=\"x\" datatype=\"7abc\" unit=\"\" "
         "channel=\"x\" minlist=\" -3\" maxlist=\"+4\"/>",
         true, "U", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TiXmlDocument doc;
        doc.Parse(c.xml);
        ASSERT_NE(doc.RootElement(), nullptr);
        WTRequest r;
        EXPECT_EQ(r.ReadXml(doc.RootElement()), c.ok);
        EXPECT_EQ(r.GetValue(), c.value);
        EXPECT_EQ(r.GetDatatype(), c.datatype);
        EXPECT_EQ(r.GetChannel(), c.channel);
    }
    TiXmlDocument doc;
    doc.Parse("<request value=\"U\" request_string=\"U\" modes=\"x\" datatype=\"7abc\" unit=\"\" "
              "channel=\"x\" minlist=\" -3\" maxlist=\"+4\"/>");
    WTRequest r;
    ASSERT_TRUE(r.ReadXml(doc.RootElement()));
    // A leading blank or plus sign is accepted. A true result from ReadXml says that the
    // attributes were there, not that the range makes sense, since -3 as a lower bound gets
    // through.
    EXPECT_EQ(r.GetMinList(), -3);
    EXPECT_EQ(r.GetMaxList(), 4);
}
