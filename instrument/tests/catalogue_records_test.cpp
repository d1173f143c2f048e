// Command records, measuring modes and mode sets: the texts they build for the instrument,
// how they parse catalogue and file texts, and what they refuse to send.
#include "instrument/catalogue/KMXConfigValue.h"
#include "instrument/catalogue/KMXMeasuringValue.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace ovk;

// Pins down how a record becomes instrument text. Bit sets carry the measuring modes, mode sets
// parse and print them, and command records expand a name, a suffix count and a group count into
// queries and settings. Measuring and configuration values are then checked for the same texts,
// plus their list ranges, their XML form and the read-only rule, and the last test covers the
// array that holds such records. Many tests walk a table of inputs with expected results, and each
// builds its own objects, so none depends on another having run.
TEST(BitSet32, WalksMembersAndKeepsCursorAtTheEnd)
{
    // 0x11 holds bits 0 and 4. First and Next take the bit state to look for, Next goes on from
    // the cursor that First has set, and -1 means that no further bit matches.
    BitSet32 set(0x11);
    EXPECT_EQ(set.First(true), 0);
    EXPECT_EQ(set.Next(true), 4);
    EXPECT_EQ(set.Next(true), -1);
    EXPECT_EQ(set.Next(true), -1); // the cursor stayed behind bit 4
    // Count takes the state too: 2 set bits leave 30 clear ones out of 32.
    EXPECT_EQ(set.Count(false), 30);
    EXPECT_EQ(set.Count(true), 2);
    EXPECT_EQ(set.First(false), 1);

    // With all 32 bits set there is no clear bit to find, so the search has to end with -1 instead
    // of running on past bit 31.
    BitSet32 all(0xFFFFFFFFu);
    EXPECT_EQ(all.First(false), -1);
    EXPECT_EQ(all.Count(true), 32);

    BitSet32 wrap;
    wrap.Set(33, true); // bits are taken modulo 32
    EXPECT_TRUE(wrap.Test(1));
    // 33 - 32 and -31 + 32 both lead to bit 1. The plain % operator would give -31 for the
    // negative number, so the wrap has to handle negative bits as well.
    EXPECT_TRUE(wrap.Test(-31));
    wrap.Set(1, false);
    EXPECT_EQ(wrap.GetMask(), 0u);
}

// Modes run from 0 to 4, and the constructor turns the other numbers tried here into -1 instead of
// keeping them. GetNumber, GetName and Format then agree: 5 gives -1, "Invalid" and the text "-1".
TEST(KMXMeasuringMode, NumbersOutsideTheFiveModesAreInvalid)
{
    const struct {
        int number;
        int expected;
        const char* name;
    } cases[] = {{0, 0, "Norm"},  {1, 1, "CEharm"},   {2, 2, "Flick"},
                 {3, 3, "Harm"},  {4, 4, "Trans"},    {5, -1, "Invalid"},
                 {7, -1, "Invalid"}, {-1, -1, "Invalid"}, {-4, -1, "Invalid"}};
    for (const auto& c : cases) {
        KMXMeasuringMode mode(c.number);
        EXPECT_EQ(mode.GetNumber(), c.expected) << c.number;
        EXPECT_EQ(mode.GetName(), c.name) << c.number;
        EXPECT_EQ(mode.Format(), wxString::Format("%i", c.expected));
    }
    KMXMeasuringMode harm(3);
    EXPECT_FALSE(harm != harm);
    EXPECT_TRUE(harm != KMXMeasuringMode(4));
    EXPECT_FALSE(KMXMeasuringMode() != KMXMeasuringMode(9)); // both invalid
}

// The integer constructor takes neither a mask nor a mode number: 31 selects all five modes (1 + 2
// + 4 + 8 + 16), while 30 and 1 give an empty set. A single mode can come in as text, so
// KMXModeSet("1") and KMXModeSet(1) mean different things.
TEST(KMXModeSet, TakesOnlyThirtyOneAsANumber)
{
    EXPECT_TRUE(KMXModeSet(30).IsEmpty());
    EXPECT_TRUE(KMXModeSet(1).IsEmpty());
    EXPECT_EQ(KMXModeSet(31).GetMask(), 31u);
    KMXModeSet set;
    EXPECT_TRUE(set.IsEmpty());
    set.SetAll();
    EXPECT_EQ(set.Format(";"), "0;1;2;3;4");
}

// A part counts when it reads as a number from 0 to 4; otherwise it is dropped without affecting
// its neighbours. In "0;4;7;x" the 7 is out of range and x is no number, which leaves bits 0 and
// 4, mask 0x11.
TEST(KMXModeSet, ParsesModeLists)
{
    // A leading blank, a plus sign and leading zeros are accepted, but a character after the
    // digits rejects the part, even a blank. A huge number is dropped like any other outside the
    // range, so "99999999999999;1" keeps mode 1. With the wrong separator "0,1" stays one part and
    // yields nothing.
    const struct {
        const char* text;
        const char* separator;
        uint32_t mask;
    } cases[] = {
        {"0;4;7;x", ";", 0x11}, {"", ";", 0},        {";;2;", ";", 0x04}, {" 3", ";", 0x08},
        {"3 ", ";", 0},         {"2x", ";", 0},      {"-1;5", ";", 0},    {"0,1", ",", 0x03},
        {"0,1", ";", 0},        {"00;+1", ";", 0x03}, {"99999999999999;1", ";", 0x02},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KMXModeSet(c.text, c.separator).GetMask(), c.mask) << '"' << c.text << '"';
}

TEST(KMXModeSet, ContainsFormatsAndNames)
{
    KMXModeSet set("0;3");
    EXPECT_TRUE(set.Contains(0));
    EXPECT_TRUE(set.Contains(KMXMeasuringMode(3)));
    EXPECT_FALSE(set.Contains(5));
    EXPECT_FALSE(set.Contains(-1));
    EXPECT_FALSE(set.Contains(KMXMeasuringMode(9)));
    EXPECT_EQ(set.Format(";"), "0;3");
    EXPECT_EQ(set.Format(", "), "0, 3");
    EXPECT_EQ(set.GetNames(), "Norm,Harm");
    EXPECT_EQ(KMXModeSet().GetNames(), "");
    EXPECT_EQ(KMXModeSet().Format(";"), "");
    // One shared mode is enough to intersect: "0;3" meets "3;4" in mode 3 and has nothing in
    // common with "1;2;4".
    EXPECT_TRUE(set.Intersects(KMXModeSet("3;4")));
    EXPECT_FALSE(set.Intersects(KMXModeSet("1;2;4")));

    // A mask read back from a file may have every bit set; it still formats as the modes.
    KMXModeSet stored;
    stored.SetMaskInt(-1);
    EXPECT_EQ(stored.GetMaskInt(), -1);
    EXPECT_EQ(stored.Format(";"), "0;1;2;3;4");
    // Bit 5 is set in this mask, yet Contains has to refuse it, because 5 is no measuring mode.
    EXPECT_FALSE(stored.Contains(5));
}

// A group count of n asks for the indexes 0 to n, so 3 groups yield four queries, while a suffix
// count of n numbers the name from 1 to n. With neither above zero the bare name is asked, which
// also covers the -1 given for *IDN.
TEST(KMXCommandBase, BuildsQueries)
{
    const struct {
        const char* name;
        int suffix;
        int groups;
        const char* query;
    } cases[] = {
        {"FILT", 0, 3, "FILT? 0;FILT? 1;FILT? 2;FILT? 3"},
        {"FILT", 4, 2, "FILT? 0;FILT? 1;FILT? 2"}, // groups win over the suffix
        {"FREQ", 2, 0, "FREQ1?;FREQ2?"},
        {"MODE", 0, 0, "MODE?"},
        {"*IDN", -1, -1, "*IDN?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KMXCommandBase(c.name, "rw", "0", c.suffix, c.groups).BuildQuery(), c.query);
}

// The value must have as many parts as the query has commands: groups + 1, or else the suffix
// count. FILT with one group needs two, so "3;5" gives "FILT 3 0;FILT 5 1", and one or three parts
// give an empty text rather than a partial setting. The type must contain w, but its position does
// not matter, as "wr" shows.
TEST(KMXCommandBase, BuildsSettingsOrNothing)
{
    const struct {
        const char* name;
        const char* type;
        int suffix;
        int groups;
        const char* value;
        const char* set;
    } cases[] = {
        {"FILT", "rw", 0, 1, "3;5", "FILT 3 0;FILT 5 1"},
        {"FILT", "rw", 0, 1, "3", ""},
        {"FILT", "rw", 0, 1, "3;5;7", ""},
        {"FREQ", "rw", 3, 0, "1;2", ""},
        {"FREQ", "rw", 2, 0, "1;", "FREQ1 1;FREQ2 "}, // the empty second part is kept
        {"FREQ", "wr", 1, 0, "50", "FREQ1 50"},
        {"CYCL", "rw", 0, 0, "0.5", "CYCL 0.5"},
        {"CYCL", "r", 0, 0, "0.5", ""},
        {"DATE", "rc", 0, 0, "1,2,3", ""},
        {"NAME", "rw", 0, 0, "\"a;b\"", "NAME \"a;b\""}, // ";" inside quotes is data
        {"FILT", "rw", 0, 2, "1;\"x\";3", "FILT 1 0;FILT \"x\" 1;FILT 3 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KMXCommandBase(c.name, c.type, "0", c.suffix, c.groups).BuildSet(c.value),
                  c.set)
            << c.name << " " << c.value;
}

// An unquoted semicolon or a line feed would start another command, so the whole value is refused
// instead of being cut at that point. A line feed is refused even inside quotes.
TEST(KMXCommandBase, RefusesValuesThatWouldAddCommands)
{
    // A quoted semicolon does not separate, so "a;b" in quotes is a single part and fails the
    // count for two suffixes. An unclosed quote is refused even where the number of parts would
    // fit, as in the case with 1 and an opened 2.
    const struct {
        int suffix;
        int groups;
        const char* value;
    } cases[] = {
        {0, 0, "1;*RST"},         {0, 0, "1\n*RST"},        {0, 0, "\"open"},
        {0, 0, "\"a\";RST"},      {0, 0, "\"a\nb\""},       {0, 1, "1;2\n*RST"},
        {2, 0, "\"a;b\""},        {2, 0, "1;\"2"},          {0, 0, "\n"},
    };
    for (const auto& c : cases) {
        KMXCommandBase cmd("NAME", "rw", "0", c.suffix, c.groups);
        wxString error;
        EXPECT_EQ(cmd.BuildSetChecked(c.value, &error), "") << c.value;
        EXPECT_FALSE(error.empty()) << c.value;
        // The message has to name the command, so that a refusal can be traced to its record.
        // BuildSet refuses the same values but gives no reason.
        EXPECT_NE(error.Find("NAME"), wxNOT_FOUND) << error;
        EXPECT_EQ(cmd.BuildSet(c.value), "");
    }
    // Success has to clear a leftover text, or an old message would look like a refusal of "12".
    wxString error = "stale";
    EXPECT_EQ(KMXCommandBase("NAME", "rw", "0", 0, 0).BuildSetChecked("12", &error), "NAME 12");
    EXPECT_TRUE(error.empty());
}

TEST(KMXMeasuringValue, IsReadOnlyAndParsesItsListText)
{
    KMXMeasuringValue value("UTRMS", ":MEAS:VOLT:TRMS", "Utrms", "0;3", 8, 0, "(2:5)", "V",
                            "true RMS voltage", KMX_DT_FLOAT);
    EXPECT_EQ(value.GetType(), "r");
    EXPECT_EQ(value.BuildSet("1"), "NOT IMPLEMENTED");
    EXPECT_EQ(value.BuildQuery(), "UTRMS1?;UTRMS2?;UTRMS3?;UTRMS4?;UTRMS5?;UTRMS6?;UTRMS7?;UTRMS8?");
    // The mode text "0;3" becomes 1 + 8 = 9. IsValidIn asks for one shared mode, so "3" fits and
    // "1;2" does not.
    EXPECT_EQ(value.GetModes().GetMask(), 0x09u);
    EXPECT_TRUE(value.IsValidIn(KMXModeSet("3")));
    EXPECT_FALSE(value.IsValidIn(KMXModeSet("1;2")));

    // An empty text or empty parentheses mean no list and give -1 for both ends. Otherwise a
    // missing or unreadable number becomes 0, so "(7)" ends at 0 and not at 7. Code that uses the
    // last index must be ready for an end below the start. The parentheses are optional, as "0:99"
    // shows.
    const struct {
        const char* text;
        int first;
        int last;
    } cases[] = {{"(2:5)", 2, 5}, {"(7)", 7, 0}, {"", -1, -1},     {"()", -1, -1},
                 {"(:9)", 0, 9},  {"(x:y)", 0, 0}, {"0:99", 0, 99}, {"(3:)", 3, 0}};
    for (const auto& c : cases) {
        KMXMeasuringValue v("H", "", "", "0", 0, 0, c.text, "", "", 0);
        EXPECT_EQ(v.GetListFirst(), c.first) << c.text;
        EXPECT_EQ(v.GetListLast(), c.last) << c.text;
    }

    KMXMeasuringValue empty;
    EXPECT_EQ(empty.GetType(), "r");
    EXPECT_TRUE(empty.GetModes().IsEmpty());
    EXPECT_EQ(empty.GetListFirst(), -1);
    EXPECT_EQ(empty.GetDatatype(), 0);
}

// The match is exact and case matters: "float" is 2, but "Float" gives 0, the code for an unknown
// text.
TEST(KMXMeasuringValue, DatatypeTexts)
{
    const struct {
        const char* text;
        int code;
    } cases[] = {{"long", 1},      {"float", 2},           {"time_t", 3},    {"msectime", 5},
                 {"bitfield", 8},  {"string", 9},          {"commaseparated", 10},
                 {"date", 11},     {"time", 12},           {"binarystringlist", 13},
                 {"Float", 0},     {"", 0},                {"double", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KMXDatatypeFromText(c.text), c.code) << c.text;
}

TEST(KMXConfigValue, ReadOnlyValuesAreNeverSent)
{
    KMXConfigValue writable("FILT", "0;1", 0, 1, false, 2, "3;5");
    EXPECT_EQ(writable.GetType(), "rw");
    EXPECT_EQ(writable.BuildQuery(), "FILT? 0;FILT? 1");
    EXPECT_EQ(writable.BuildSetCommand(), "FILT 3 0;FILT 5 1");

    KMXConfigValue readonly("DATE", "0", 0, 0, true, 0, "2026,12,15");
    EXPECT_EQ(readonly.GetType(), "rc");
    // An empty result with an empty error means read-only, while an empty result with a message
    // means that the value was refused. A caller needs both to tell the cases apart.
    wxString error = "stale";
    EXPECT_EQ(readonly.BuildSetCommand(&error), "");
    EXPECT_TRUE(error.empty());

    // A value read back from a project file must not smuggle in a second command.
    KMXConfigValue hostile("CYCL", "0", 0, 0, false, 0, "1\n*RST");
    EXPECT_EQ(hostile.BuildSetCommand(&error), "");
    EXPECT_NE(error.Find("CYCL"), wxNOT_FOUND);

    KMXConfigValue empty;
    EXPECT_EQ(empty.GetType(), "rw");
    EXPECT_FALSE(empty.IsReadOnly());
    EXPECT_EQ(empty.GetPriority(), 0);
}

TEST(KMXConfigValue, XmlRoundTrip)
{
    // The literal is split after \xb0 because C is a hex digit and would otherwise be read as part
    // of the escape.
    KMXConfigValue value("UNIT", "0;2;4", 3, 0, true, 7, wxString::FromUTF8("\xc2\xb0" "C;\"x\";1"));
    TiXmlElement element("value");
    value.WriteXml(&element);

    // The attribute order is part of what is checked, and reaching a null pointer after the loop
    // proves that no seventh attribute is written.
    const char* order[] = {"name", "suffix", "group", "modes", "priority", "value"};
    const TiXmlAttribute* attribute = element.FirstAttribute();
    for (const char* name : order) {
        ASSERT_NE(attribute, nullptr);
        EXPECT_STREQ(attribute->Name(), name);
        attribute = attribute->Next();
    }
    EXPECT_EQ(attribute, nullptr);
    // Modes 0, 2 and 4 are stored as the decimal mask 1 + 4 + 16 = 21, not as the list "0;2;4".
    EXPECT_STREQ(element.Attribute("modes"), "21");
    // The degree sign takes two bytes in UTF-8 but one here, so ReadXml has to decode with the
    // same encoding for the text to come back equal.
    EXPECT_STREQ(element.Attribute("value"), "\xb0" "C;\"x\";1"); // ISO-8859-1 bytes

    KMXConfigValue back;
    ASSERT_TRUE(back.ReadXml(&element));
    EXPECT_EQ(back.GetName(), "UNIT");
    EXPECT_EQ(back.GetType(), "rw");
    EXPECT_FALSE(back.IsReadOnly()); // the file does not keep the flag
    EXPECT_EQ(back.GetSuffixCount(), 3);
    EXPECT_EQ(back.GetGroups(), 0);
    EXPECT_EQ(back.GetModes().GetMask(), 21u);
    EXPECT_EQ(back.GetPriority(), 7);
    EXPECT_EQ(back.GetValue(), value.GetValue());
}

TEST(KMXConfigValue, ReadXmlStopsAtTheFirstMissingAttribute)
{
    TiXmlElement element("value");
    element.SetAttribute("name", "WIRE");
    element.SetAttribute("suffix", 2);
    element.SetAttribute("group", 1);
    element.SetAttribute("modes", 3);
    element.SetAttribute("value", "4");

    // The missing priority ends the reading, so the value attribute is ignored although it is
    // present. The record is then a mixture: name, suffix, groups and modes come from the element,
    // priority 9 and "old" remain. False therefore does not mean unchanged.
    KMXConfigValue value("OLD", "4", 0, 0, true, 9, "old");
    EXPECT_FALSE(value.ReadXml(&element));
    EXPECT_EQ(value.GetName(), "WIRE");
    EXPECT_EQ(value.GetSuffixCount(), 2);
    EXPECT_EQ(value.GetGroups(), 1);
    EXPECT_EQ(value.GetModes().GetMask(), 3u);
    EXPECT_EQ(value.GetPriority(), 9);
    EXPECT_EQ(value.GetValue(), "old");

    TiXmlElement nothing("value");
    EXPECT_FALSE(value.ReadXml(&nothing));
}

TEST(KMXCommandArray, OwnsIndependentCopies)
{
    KMXConfigValueArray list;
    KMXConfigValue value("A", "0", 0, 0, false, 3, "1");
    // Add stores three separate copies, so renaming the other two or the original must leave entry
    // 0 alone.
    list.Add(value, 3);
    ASSERT_EQ(list.GetCount(), 3u);
    list[1].SetName("B");
    list[2].SetName("C");
    value.SetName("changed");
    EXPECT_EQ(list[0].GetName(), "A");

    KMXConfigValueArray copy;
    copy = list;
    copy[0].SetName("X");
    EXPECT_EQ(list[0].GetName(), "A");

    // Removing while walking by index: the walk stays at the same index.
    for (size_t i = 0; i < copy.GetCount();) {
        // X goes at index 0, B is kept and moves i on to 1, then C goes at index 1. Advancing
        // after a removal would skip the record that slid into the gap.
        if (copy[i].GetName() != "B")
            copy.RemoveAt(i);
        else
            ++i;
    }
    ASSERT_EQ(copy.GetCount(), 1u);
    EXPECT_EQ(copy[0].GetName(), "B");
    copy.RemoveAt(5); // past the end: nothing
    EXPECT_EQ(copy.GetCount(), 1u);

    // Priorities 2, 1, 1 for A, B, C give the order B, C, A; the tied B and C are expected to keep
    // their relative order.
    list[0].SetPriority(2);
    list[1].SetPriority(1);
    list[2].SetPriority(1);
    list.Sort([](const KMXConfigValue& a, const KMXConfigValue& b) {
        return a.GetPriority() < b.GetPriority();
    });
    EXPECT_EQ(list[0].GetName(), "B");
    EXPECT_EQ(list[1].GetName(), "C");
    EXPECT_EQ(list[2].GetName(), "A");

    KMXConfigValueArray moved;
    // MoveTo takes the record out of its source, so the list shrinks from 3 to 2 and B ends up in
    // the other array.
    list.MoveTo(0, moved);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(moved[0].GetName(), "B");
}
