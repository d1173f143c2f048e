// A widget's change as the instrument command it sends, and the reading of the remote
// setup's probe and poll replies, against the bytes the instrument uses.
#include "dialogdesc/KMXDCommand.h"
#include "dialogdesc/KMXDHandler.h"
#include "dialogdesc/KMXDRemoteProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One change of a widget. The text, the check state and the bounds go through KMXDWidgetValue, and
// KMXDBuildCommand then puts the resulting value into iface.
struct BindingCase
{
    int kind;
    const char* text;
    bool checked;
    int min, max;
    const char* iface;
    const char* command; // nullptr: nothing is sent
};

TEST(KMXDBinding, EachKindWritesItsValueIntoTheTemplate)
{
    // A single @ takes the bare value and @@ takes it in double quotes, so "12,5" gives CYCL
    // "12.5" with the comma turned into a point. Each separate @ is filled, and a template without
    // one is sent as it stands. Spin text is read up to the first character that is no digit and
    // then clamped: 42abc gives 42, 250 with bounds 0 to 100 gives 100, and empty text with bounds
    // 5 to 100 gives 5.
    const BindingCase cases[] = {
        {KMXD_INPUT, "12,5", false, 0, 0, "CYCL @@", "CYCL \"12.5\""},
        {KMXD_INPUT, "0,5", false, 0, 0, "CYCL @", "CYCL 0.5"},
        {KMXD_INPUT, "x", false, 0, 0, "A @ B @", "A x B x"},
        {KMXD_INPUT, "x", false, 0, 0, "FIXED", "FIXED"},
        // The menu shows day.month.year; the clock command takes year,month,day.
        {KMXD_DATE, "24.12.2008", false, 0, 0, "DATE @", "DATE 2008,12,24"},
        {KMXD_DATE, "24.12.2008.", false, 0, 0, "DATE @", "DATE 2008,12,24"},
        {KMXD_DATE, "24.12", false, 0, 0, "DATE @", nullptr},
        {KMXD_DATE, "", false, 0, 0, "DATE @", nullptr},
        {KMXD_TIME, "12:30:00", false, 0, 0, "TIME @", "TIME 12,30,00"},
        {KMXD_CHECK, "", true, 0, 0, "SMOO@", "SMOO 1"},
        {KMXD_CHECK, "", false, 0, 0, "SMOO@", "SMOO 0"},
        {KMXD_SPIN, "250", false, 0, 100, "AVER @", "AVER 100"},
        {KMXD_SPIN, "-7", false, 0, 100, "AVER @", "AVER 0"},
        {KMXD_SPIN, "42abc", false, 0, 100, "AVER @", "AVER 42"},
        {KMXD_SPIN, "", false, 5, 100, "AVER @", "AVER 5"},
        {KMXD_SPIN, "99999999999999", false, 0, 100, "AVER @", "AVER 100"},
        {KMXD_SPIN, "77", false, 10, 1, "AVER @", "AVER 77"}, // no bounds: the integer only
        {KMXD_BUTTON, "", false, 0, 0, "", ""},
        {KMXD_BUTTON, "", false, 0, 0, "!MENU APPLY", "!MENU APPLY"},
        {KMXD_OPTION, "Periodic", false, 0, 0, "MODE 1", "MODE 1"},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(std::string(c.iface) + " <- " + c.text);
        const KMXDValue value = KMXDWidgetValue(c.kind, wxString::FromUTF8(c.text), c.checked, c.min, c.max);
        // A null command means that the value step itself must refuse and give a reason, so no
        // command is built. This differs from the button row with an empty command, where both
        // steps succeed and the result is an empty string.
        if (c.command == nullptr) {
            EXPECT_FALSE(value.ok);
            EXPECT_FALSE(value.error.empty());
            continue;
        }
        ASSERT_TRUE(value.ok) << value.error;
        std::string command;
        wxString error;
        ASSERT_TRUE(KMXDBuildCommand(wxString::FromUTF8(c.iface), value.value, command, error)) << error;
        EXPECT_EQ(command, c.command);
    }
}

TEST(KMXDBinding, ADateIsReadInThePagesOrderAndWrittenYearMonthDay)
{
    struct Case
    {
        const char* shown; // what the page showed (its VALUE)
        const char* typed;
        const char* value; // nullptr: nothing is sent
        const char* shape; // the order named when nothing is sent
    };
    // The shown date only supplies the order and the typed one only the numbers. In "2008.24.12"
    // the year leads and 24 cannot be a month, so the order is year, day, month, and "2026.16.12"
    // becomes 2026,12,16. When both small numbers could be a month, the leading or trailing year
    // decides: "1.2.2026" reads day first, "2026.1.2" month first. A text without a date, such as
    // "today", falls back to day, month, year.
    const Case cases[] = {
        {"24.12.2008", "16.12.2026", "2026,12,16", nullptr},
        {"2008.12.24", "2026.12.16", "2026,12,16", nullptr},
        {"12.24.2008", "12.16.2026", "2026,12,16", nullptr}, // a month above 12 is the day
        {"2008.24.12", "2026.16.12", "2026,12,16", nullptr},
        {"24.2008.12", "16.2026.12", "2026,12,16", nullptr},
        {"1.2.2026", "16.12.2026", "2026,12,16", nullptr}, // day or month: the day leads
        {"2026.1.2", "2026.12.16", "2026,12,16", nullptr},
        {"16.12.99", "16.12.2026", "2026,12,16", nullptr}, // a two-digit year above 31
        {"today", "16.12.2026", "2026,12,16", nullptr},
        {"2008.12.24", " 2026 . 12 . 16 .", "2026,12,16", nullptr},
        {"2008.12.24", "2026.12", nullptr, "YYYY.MM.DD"},
        {"12.24.2008", "12.x.2026", nullptr, "MM.DD.YYYY"},
        {"24.12.2008", "", nullptr, "DD.MM.YYYY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " <- " + c.typed);
        const KMXDValue value = KMXDDateValue(c.typed, KMXDReadDateOrder(c.shown));
        if (c.value == nullptr) {
            EXPECT_FALSE(value.ok);
            // The message has to name the order read from the shown date, so that the user learns
            // which one this page expects.
            EXPECT_NE(value.error.find(c.shape), wxString::npos) << value.error;
            continue;
        }
        ASSERT_TRUE(value.ok) << value.error;
        EXPECT_EQ(value.value, c.value);
    }
}

TEST(KMXDBinding, TypedValuesCannotAddCommands)
{
    struct Case
    {
        const char* iface;
        wxString value;
        bool sent;
    };
    // A semicolon, a line break or a NUL is refused with either template, since text behind it
    // could be taken as a further command. A double quote is refused only inside @@, where it
    // would close the quoted string early. The NUL row passes its length of 6, because without it
    // the string would end after the "1".
    const Case cases[] = {
        {"UTXT @@", "Pr\xfc" "fstand 3", true},
        {"UTXT @@", "a;b", false},
        {"UTXT @", "1;*RST", false},
        {"UTXT @", "1\n*RST", false},
        {"UTXT @", "1\r*RST", false},
        {"UTXT @", wxString("1\0*RST", 6), false},
        {"UTXT @@", "say \"hi\"", false},
        {"UTXT @", "2\"", true}, // unquoted: a quote is a character like any other
        {"UTXT @@", wxString::FromUTF8("\xe2\x82\xac"), false}, // not in the instrument's set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.utf8_string());
        std::string command;
        wxString error;
        EXPECT_EQ(KMXDBuildCommand(c.iface, c.value, command, error), c.sent) << command;
        if (!c.sent) {
            EXPECT_FALSE(error.empty());
            // A refusal must not leave a half-built command behind that a caller could send.
            EXPECT_TRUE(command.empty());
        }
    }
    std::string command;
    wxString error;
    // The literal is split before the f because f is a hex digit and would otherwise be read as
    // part of the \xbc escape.
    ASSERT_TRUE(KMXDBuildCommand("UTXT @@", wxString::FromUTF8("Pr\xc3\xbc" "f"), command, error));
    EXPECT_EQ(command, "UTXT \"Pr\xfc" "f\""); // one ISO-8859-1 byte for the umlaut
}

TEST(KMXDRemoteProtocol, ProbeAndPollRepliesAsTheInstrumentSendsThem)
{
    EXPECT_EQ(std::string(KMXD_PROBE_QUERY), "*tst? 12\n");
    EXPECT_EQ(std::string(KMXD_POLL_QUERY).size(), 17u);
    EXPECT_EQ(std::string(KMXD_PAGES[0].query).size(), 9u);
    // Length counts as well as content: two or four zeros are refused just like an empty reply.
    EXPECT_TRUE(KMXDProbeSupported("000"));
    EXPECT_FALSE(KMXDProbeSupported("00"));
    EXPECT_FALSE(KMXDProbeSupported("0000"));
    EXPECT_FALSE(KMXDProbeSupported(""));

    struct Case
    {
        std::string reply;
        bool changed, refused;
        const char* reason;
    };
    // The second character tells whether the menu changed, and the error number starts at index 4.
    // A negative number there means a refusal, and the reason is the first quoted text, so
    // "Settings conflict" wins over the later "x". Without a quoted text the number itself is the
    // reason, as in "-5". "01" is too short to count, although its second character is 1.
    const Case cases[] = {
        {"000;0,\"No error\"", false, false, ""},
        {"010;0,\"No error\"", true, false, ""},
        {"010;-222,\"Data out of range\"", true, true, "Data out of range"},
        {"000;-221,\"Settings conflict\",-222,\"x\"", false, true, "Settings conflict"},
        {"010;", true, false, ""}, // four characters: nothing stands at index 4
        {"01", false, false, ""},
        {"", false, false, ""},
        {"000;-5", false, true, "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const KMXDPollState s = KMXDParsePoll(c.reply);
        EXPECT_EQ(s.menuChanged, c.changed);
        EXPECT_EQ(s.refused, c.refused);
        EXPECT_EQ(s.reason, c.reason);
    }
}

} // namespace
