// The four trigger kinds: their project elements written and read back, the refusals of the
// reader, the descriptions of the programmed-trigger list.
#include "recording/triggers/DigitalInputsTrigger.h"
#include "recording/triggers/DurationTrigger.h"
#include "recording/triggers/MeasuringValueTrigger.h"
#include "recording/triggers/TimeTrigger.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <string>

namespace {

using namespace ovk;
using Attrs = std::vector<std::pair<const char*, const char*>>;

// Sets the attributes in list order, so the element holds them as the caller wrote them. TinyXML
// copies the texts, so the pointers need to live only for the call.
TiXmlElement Element(const char* name, const Attrs& attrs)
{
    TiXmlElement e(name);
    for (const auto& [key, value] : attrs)
        e.SetAttribute(key, value);
    return e;
}

// An absent attribute gives "<missing>" and not an empty text, because an empty attribute is a
// legal stored form here (a single digital input has empty logicoperators). It also keeps the null
// pointer away from std::string.
std::string Attr(const TiXmlElement& e, const char* name)
{
    const char* v = e.Attribute(name);
    return v ? v : "<missing>";
}

// The attribute names in the order the element holds them.
std::string AttrOrder(const TiXmlElement& e)
{
    std::string out;
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next())
        out += std::string(out.empty() ? "" : " ") + a->Name();
    return out;
}

// The name "U" and channel 1 make up the name "U1" that descriptions and GetName() show. The two
// -1 stand for no list limits: nothing is appended to the name.
WTRequest U1()
{
    WTRequest r;
    r.Set("U", "UTRMS", KMXModeSet(31), 2, "V", 1, -1, -1);
    return r;
}

// Names are matched exactly, case included. A name that does not match is not refused: ReadXml
// still succeeds and the trigger gets NoAction.
TEST(TriggerActions, NamesAreExactAndUnknownsReadAsNoAction)
{
    struct Case
    {
        const char* name;
        int action;
    } cases[] = {
        {"NoAction", NoAction},          {"RecordStart", RecordStart},  {"RecordStop", RecordStop},
        {"FetchSamplingValues", FetchSamplingValues}, {"UnknownAction", NoAction},
        {"recordstart", NoAction},       {"RECORDSTOP", NoAction},      {"", NoAction},
    };
    for (const Case& c : cases) {
        DurationTrigger d;
        // The duration is valid in each case, so a failed read could come only from the action
        // name.
        TiXmlElement e = Element("durationtrigger", {{"action", c.name}, {"duration", "10"}});
        ASSERT_TRUE(d.ReadXml(&e)) << c.name;
        EXPECT_EQ(d.GetAction(), c.action) << c.name;
    }
    // 7 is no action code. Its stored name "UnknownAction" is in the table above and reads back as
    // NoAction, so such a code does not survive a save.
    EXPECT_EQ(RecordingTrigger::ActionToXml(7), "UnknownAction");
    EXPECT_EQ(RecordingTrigger::ActionDescription(7), "unknown action");
    EXPECT_EQ(RecordingTrigger::ActionDescription(RecordStop), "stop recording");
}

TEST(TimeTriggerXml, StoredFormRoundTripsWholeSecondsAndElementOrder)
{
    wxDateTime t(2, wxDateTime::Mar, 2009, 14, 30, 0, 750);
    TimeTrigger trigger(t, RecordStart);
    // The fired flag is set before writing to show that it is not stored: the element holds just
    // action and time.
    trigger.SetFired();
    TiXmlElement e("timetrigger");
    trigger.WriteXml(&e);
    EXPECT_EQ(AttrOrder(e), "action time");
    EXPECT_EQ(Attr(e, "action"), "RecordStart");
    // The 750 ms are cut off, not rounded: the text says 14:30:00 and not 14:30:01.
    EXPECT_EQ(Attr(e, "time"), "2009-03-02 14:30:00");

    TimeTrigger back;
    // Set beforehand so that the check after the read shows ReadXml clearing the flag, and not
    // merely its initial value.
    back.SetFired();
    ASSERT_TRUE(back.ReadXml(&e));
    EXPECT_FALSE(back.IsFired());
    EXPECT_EQ(back.GetAction(), RecordStart);
    wxDateTime whole = t;
    whole.SetMillisecond(0);
    EXPECT_EQ(back.GetTime(), whole) << "milliseconds are not kept";
    EXPECT_EQ(trigger.GetDescription(), "at time 2009-03-02 14:30:00 start recording");
}

// Two layouts are accepted, the ISO-like one that is written and the "%c" text of the C locale.
// Blanks around the text are tolerated; other trailing text, a date without a time and an empty
// text give an invalid time.
TEST(TimeTriggerXml, ReadsOlderLocaleFormsAndLeavesOthersInvalid)
{
    const wxDateTime expected(2, wxDateTime::Mar, 2009, 14, 30, 5);
    struct Case
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"2009-03-02 14:30:05", true},
        {"Mon Mar 02 14:30:05 2009", true}, // the C locale's "%c"
        {"  2009-03-02 14:30:05 ", true},
        {"02.03.2009 14:30:05", false},     // a German "%c": never was readable
        {"2009-03-02", false},
        {"2009-03-02 14:30:05 trailing", false},
        {"", false},
        {"garbage", false},
    };
    for (const Case& c : cases) {
        const wxDateTime t = TimeTrigger::ParseXmlTime(c.text);
        EXPECT_EQ(t.IsValid(), c.valid) << c.text;
        // An invalid time has no value to compare, so the comparison is made for the readable
        // texts alone.
        if (c.valid) {
            EXPECT_EQ(t, expected) << c.text;
        }
    }
}

// Both attributes must be present. This is stricter than for the content of action, where an
// unknown name is taken as NoAction.
TEST(TimeTriggerXml, MissingAttributesAreRefused)
{
    TimeTrigger t;
    TiXmlElement noTime = Element("timetrigger", {{"action", "RecordStart"}});
    TiXmlElement noAction = Element("timetrigger", {{"time", "2009-03-02 14:30:05"}});
    EXPECT_FALSE(t.ReadXml(&noTime));
    EXPECT_FALSE(t.ReadXml(&noAction));
}

// The span is stored as total seconds with at least two digits, the sign not counted: 90 minutes
// give "5400", 5 seconds "05", minus 5 seconds "-05". Fractions are cut, so 1999 ms become "01".
TEST(DurationTriggerXml, SecondsFormAndRefusals)
{
    struct Case
    {
        wxTimeSpan span;
        const char* text;
    } writes[] = {
        {wxTimeSpan::Minutes(90), "5400"},
        {wxTimeSpan::Seconds(5), "05"},
        {wxTimeSpan::Seconds(-5), "-05"},
        {wxTimeSpan::Milliseconds(1999), "01"},
        {wxTimeSpan::Seconds(0), "00"},
    };
    for (const auto& c : writes) {
        TiXmlElement e("durationtrigger");
        DurationTrigger(c.span, RecordStop).WriteXml(&e);
        EXPECT_EQ(AttrOrder(e), "action duration");
        EXPECT_EQ(Attr(e, "duration"), c.text);
        DurationTrigger back;
        ASSERT_TRUE(back.ReadXml(&e)) << c.text;
        // Whole seconds are compared on both sides, because the milliseconds are lost in the file:
        // 1999 ms and the 1 s read back both count 1.
        EXPECT_EQ(back.GetSpan().GetSeconds(), c.span.GetSeconds()) << c.text;
    }
    // The whole text has to be an integer that fits: a unit, a fraction or an empty text is
    // refused, and so are the twenty digits, which exceed 64 bits.
    for (const char* bad : {"", "12s", "1.5", "x", "99999999999999999999"}) {
        DurationTrigger d;
        TiXmlElement e = Element("durationtrigger", {{"action", "RecordStop"}, {"duration", bad}});
        EXPECT_FALSE(d.ReadXml(&e)) << bad;
    }
    // Each field shows the remainder of the larger one: 90 minutes are 0 days, 1 hour and 30
    // minutes, not 90 minutes.
    EXPECT_EQ(DurationTrigger(wxTimeSpan::Minutes(90), RecordStop).GetDescription(),
              "after timespan of 0 days, 01 hours, 30 minutes, 00 seconds stop recording");
}

// The trigger keeps three lists side by side: input numbers, wanted levels, and the operators
// between neighbours, so there is one operator fewer than inputs. Operator 1 is AND, 2 is OR.
TEST(DigitalInputsTriggerXml, ListsWrittenAndReadBack)
{
    TiXmlElement one("digitalinputstrigger");
    DigitalInputsTrigger({3}, {true}, {}, RecordStart).WriteXml(&one);
    EXPECT_EQ(AttrOrder(one), "action digitalinputs digitalinputsvalues logicoperators");
    EXPECT_EQ(Attr(one, "digitalinputs"), "3");
    EXPECT_EQ(Attr(one, "digitalinputsvalues"), "1");
    // The attribute is written even when there is no operator. The reader needs it: a missing
    // logicoperators is refused, an empty one is not.
    EXPECT_EQ(Attr(one, "logicoperators"), "");

    DigitalInputsTrigger three({1, 2, 3}, {true, false, true}, {1, 2}, RecordStop);
    TiXmlElement e("digitalinputstrigger");
    three.WriteXml(&e);
    EXPECT_EQ(Attr(e, "digitalinputs"), "1,2,3");
    EXPECT_EQ(Attr(e, "digitalinputsvalues"), "1,0,1");
    EXPECT_EQ(Attr(e, "logicoperators"), "1,2");
    DigitalInputsTrigger back;
    ASSERT_TRUE(back.ReadXml(&e));
    EXPECT_EQ(back.GetInputs(), three.GetInputs());
    EXPECT_EQ(back.GetValues(), three.GetValues());
    EXPECT_EQ(back.GetOperators(), three.GetOperators());
    EXPECT_EQ(three.GetDescription(), "if digital inputs satisfy formula D1=1 AND D2=0 OR D3=1 stop recording");
}

// For n inputs the reader wants n values and n-1 operators, and each input between 1 and 32. "1,2"
// with values "1,1" therefore needs exactly one operator and is refused with none.
TEST(DigitalInputsTriggerXml, TokensAndRefusalOfListsThatDisagree)
{
    struct Case
    {
        const char *inputs, *values, *operators;
        bool reads;
        std::vector<bool> wanted;
    } cases[] = {
        {"1,2,3", "1,0,x", "1,1", true, {true, false, true}}, // anything but "0" is high
        {"4", "0", "", true, {false}},
        {"32", "1", "", true, {true}},
        {"", "", "", false, {}},            // no input
        {"1,2", "1", "1", false, {}},       // a value missing
        {"1,2", "1,1", "", false, {}},      // an operator missing
        {"1", "1", "1", false, {}},         // an operator too many
        {"1,", "1,1", "1", false, {}},      // the empty token reads as input 0
        {"33", "1", "", false, {}},         // beyond the 32-bit word
        {"-1", "1", "", false, {}},
    };
    for (const Case& c : cases) {
        DigitalInputsTrigger d;
        TiXmlElement e = Element("digitalinputstrigger", {{"action", "RecordStart"},
                                                          {"digitalinputs", c.inputs},
                                                          {"digitalinputsvalues", c.values},
                                                          {"logicoperators", c.operators}});
        EXPECT_EQ(d.ReadXml(&e), c.reads) << c.inputs << " / " << c.values << " / " << c.operators;
        // A refused element promises nothing about the lists in the trigger, so they are compared
        // after a successful read only.
        if (c.reads) {
            EXPECT_EQ(d.GetValues(), c.wanted) << c.inputs;
        }
    }
    for (const char* missing : {"digitalinputs", "digitalinputsvalues", "logicoperators"}) {
        TiXmlElement e = Element("digitalinputstrigger", {{"action", "RecordStart"},
                                                          {"digitalinputs", "1"},
                                                          {"digitalinputsvalues", "1"},
                                                          {"logicoperators", ""}});
        // The element is complete and readable before this, so the refusal comes from the one
        // attribute taken out.
        e.RemoveAttribute(missing);
        DigitalInputsTrigger d;
        EXPECT_FALSE(d.ReadXml(&e)) << missing;
    }
}

// Input n is bit n-1 of the word. Word 4 sets input 3 alone: (0 AND 0) OR 1 holds. Word 1 sets
// input 1 alone: (1 AND 0) OR 0 does not.
TEST(DigitalInputsTriggerEval, AndBindsTighterThanOr)
{
    // D1=1 AND D2=1 OR D3=1
    const DigitalInputsTrigger f({1, 2, 3}, {true, true, true}, {1, 2}, RecordStart);
    struct Case
    {
        unsigned word;
        bool holds;
    } cases[] = {{3, true}, {4, true}, {7, true}, {1, false}, {2, false}, {0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(f.Holds(c.word), c.holds) << c.word;

    // Input 7 is bit 6; KMX6 word 1*64+5 = 69 sets inputs 1, 3 and 7.
    EXPECT_TRUE(DigitalInputsTrigger({7}, {true}, {}, RecordStart).Holds(69));
    // A condition may also want a low level: input 2 is bit 1, which is clear in 69 = 64 + 4 + 1.
    EXPECT_TRUE(DigitalInputsTrigger({2}, {false}, {}, RecordStart).Holds(69));
    // Input 32 is bit 31, the highest the word has, so the word must be handled as unsigned.
    EXPECT_TRUE(DigitalInputsTrigger({32}, {true}, {}, RecordStart).Holds(0x80000000u));
    // An unknown operator code leaves the running values as they are.
    EXPECT_TRUE(DigitalInputsTrigger({1, 2}, {true, true}, {9}, RecordStart).Holds(1));
}

// The constructor takes the lists unchecked, unlike ReadXml, so Holds and GetDescription have to
// keep within the shorter list themselves.
TEST(DigitalInputsTriggerEval, ListsThatDisagreeAreNeverReadOutside)
{
    // Made directly (not read): more operators than conditions, fewer values than inputs.
    const DigitalInputsTrigger longOps({1}, {true}, {1, 2, 1, 2}, RecordStart);
    EXPECT_TRUE(longOps.Holds(1));
    const DigitalInputsTrigger shortValues({1, 2, 3}, {true}, {2, 2}, RecordStart);
    // Input 1 is high as wanted and both operators are OR, so the conditions without a value
    // cannot make the result false.
    EXPECT_TRUE(shortValues.Holds(1));
    // With no condition the formula does not hold, whatever the word. Otherwise an empty trigger
    // would fire in every cycle.
    EXPECT_FALSE(DigitalInputsTrigger({}, {}, {}, RecordStart).Holds(0xFFFFFFFFu));
    EXPECT_FALSE(longOps.IsConsistent());
    (void)longOps.GetDescription();
    (void)shortValues.GetDescription();
}

TEST(MeasuringValueTriggerXml, ElementOrderOperatorsAndValues)
{
    MeasuringValueTrigger t(U1(), MeasuringValueTrigger::Greater, 230.0, RecordStop);
    TiXmlElement e("measuringvaluetrigger");
    t.WriteXml(&e);
    EXPECT_EQ(AttrOrder(e), "action value request_string modes datatype unit channel minlist maxlist compop triggervalue");
    EXPECT_EQ(Attr(e, "compop"), ">");
    EXPECT_EQ(Attr(e, "triggervalue"), "230.000000");
    EXPECT_EQ(t.GetDescription(), "if value of U1 > 230.000000 stop recording");

    struct Case
    {
        const char* compop;
        int op;
    } ops[] = {{"", 0}, {"<", 1}, {"<=", 2}, {"==", 3}, {">=", 4}, {">", 5}, {"=", 0}, {"!=", 0}};
    // The element is reused and SetAttribute replaces compop each time. Texts that are no known
    // operator, such as "=" or "!=", read as operator 0 and are not refused.
    for (const Case& c : ops) {
        e.SetAttribute("compop", c.compop);
        MeasuringValueTrigger back;
        ASSERT_TRUE(back.ReadXml(&e)) << c.compop;
        EXPECT_EQ(back.GetOperator(), c.op) << c.compop;
        EXPECT_EQ(back.GetRequest().GetName(), "U1");
    }
    // The text shown and the text stored differ: operator 3 is shown as "=" but stored as "==",
    // and "=" in a file would read as operator 0.
    EXPECT_EQ(MeasuringValueTrigger::OperatorDescription(3), "=");
    EXPECT_EQ(MeasuringValueTrigger::OperatorDescription(0), "noop");
    EXPECT_EQ(MeasuringValueTrigger::OperatorDescription(6), "unknown operator");
    EXPECT_EQ(MeasuringValueTrigger::OperatorToXml(6), "");
}

TEST(MeasuringValueTriggerXml, ThresholdsSurviveASave)
{
    for (double v : {0.0000001, 4.9e-7, 1e-300, 230.0, -12.5, 0.1, 1.0 / 3.0, 123456789.123456789, 1e20}) {
        TiXmlElement e("measuringvaluetrigger");
        MeasuringValueTrigger(U1(), 1, v, RecordStart).WriteXml(&e);
        MeasuringValueTrigger back;
        ASSERT_TRUE(back.ReadXml(&e)) << v;
        // Exact equality is meant here, without a tolerance: a last digit lost in the text would
        // fail for 1.0 / 3.0.
        EXPECT_EQ(back.GetTriggerValue(), v) << Attr(e, "triggervalue");
    }
    for (const char* bad : {"", "abc", "1.5x", "1,5"}) {
        TiXmlElement e("measuringvaluetrigger");
        // A complete element is written first and one attribute spoilt after it, so nothing else
        // can cause the refusal.
        MeasuringValueTrigger(U1(), 1, 1.0, RecordStart).WriteXml(&e);
        e.SetAttribute("triggervalue", bad);
        MeasuringValueTrigger back;
        EXPECT_FALSE(back.ReadXml(&e)) << bad;
    }
    TiXmlElement e("measuringvaluetrigger");
    MeasuringValueTrigger(U1(), 1, 1.0, RecordStart).WriteXml(&e);
    e.RemoveAttribute("request_string");
    MeasuringValueTrigger back;
    EXPECT_FALSE(back.ReadXml(&e)) << "a request that does not read";
}

// Codes 1 to 5 are <, <=, ==, >= and >; they differ in the three columns below, at and above.
// Codes 0 and 6 hold for no value.
TEST(MeasuringValueTriggerEval, EachOperatorAtTheThreshold)
{
    struct Case
    {
        int op;
        bool below, at, above;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, false},
                 {3, false, true, false},  {4, false, true, true},  {5, false, false, true},
                 {6, false, false, false}};
    for (const Case& c : cases) {
        MeasuringValueTrigger t(U1(), c.op, 230.0, RecordStop);
        EXPECT_EQ(t.Holds(229.999), c.below) << c.op;
        EXPECT_EQ(t.Holds(230.0), c.at) << c.op;
        EXPECT_EQ(t.Holds(230.001), c.above) << c.op;
        // Comparisons with NaN are false, so a value that is not a number fires nothing. Writing
        // >= as "not <" would break this.
        EXPECT_FALSE(t.Holds(std::nan(""))) << c.op;
    }
}

// Under a German locale the C functions print 0.5 as "0,500000" and stop reading at a point. The
// stored form must stay the same, or a project could not be opened on another machine.
TEST(TriggerXmlLocale, NumbersUnderAGermanLocale)
{
    // setlocale returns null when the locale is not installed. This has to be asked first, since
    // the std::locale constructor below throws for an unknown name.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    std::locale::global(std::locale("de_DE.UTF-8"));
    TiXmlElement e("measuringvaluetrigger");
    MeasuringValueTrigger(U1(), 5, 0.5, RecordStop).WriteXml(&e);
    EXPECT_EQ(Attr(e, "triggervalue"), "0.500000");
    MeasuringValueTrigger back;
    EXPECT_TRUE(back.ReadXml(&e));
    EXPECT_EQ(back.GetTriggerValue(), 0.5);
    TiXmlElement t("timetrigger");
    TimeTrigger(wxDateTime(2, wxDateTime::Mar, 2009, 14, 30, 0), RecordStart).WriteXml(&t);
    EXPECT_EQ(Attr(t, "time"), "2009-03-02 14:30:00");
    // The locale belongs to the whole process and would reach the tests that run later. The checks
    // since the switch are EXPECTs, because a failed ASSERT would return before this point.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

} // namespace
