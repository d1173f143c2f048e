// The text format: pairs, values, comments, numbers, lists and every message of the parse
// in the order it is logged.
#include "KMXDTestLog.h"

#include <clocale>
#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::string>;
// Expected as the last message of each failed parse. It must stay above kFailures, which reads it
// while both are initialised in order of definition.
const std::string kFailed = kParseFailed;

class GrammarTest : public KMXDLogTest {};

TEST_F(GrammarTest, EmptyAndCommentOnlyDescriptionsGiveNoTopElement)
{
    for (const char* text : {"", "\n\n", "   \t\n# only a comment\n  # another\n\n"}) {
        EXPECT_TRUE(Parse(text)) << text;
        // A successful parse can still leave no tree, so a true result alone does not allow Top()
        // to be dereferenced.
        EXPECT_EQ(Top(), nullptr);
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(GrammarTest, QuotedValuesFoldDoubledQuotesAndSpanLines)
{
    ASSERT_TRUE(Parse("TEXT LABEL='it''s'"));
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel(), "it's");

    ASSERT_TRUE(Parse("TEXT LABEL='a # b = c\nsecond line' # trailing comment\n"));
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel(), "a # b = c\nsecond line");

    // The outer two quotes delimit the value and the inner two fold into one.
    ASSERT_TRUE(Parse("TEXT LABEL=''''"));
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel(), "'");

    // A bare value runs to the next blank and keeps '#', '=' and quotes.
    ASSERT_TRUE(Parse("BUTTON LABEL=a#b=c' IFACE= ID=3"));
    EXPECT_EQ(As<KMXDHButton>(Top()).GetLabel(), "a#b=c'");
    // The blank right after '=' ends the value, so IFACE is empty and ID=3 is still read as its
    // own pair.
    EXPECT_EQ(As<KMXDHButton>(Top()).GetIface(), "");
    EXPECT_EQ(Top()->GetId(), 3);
}

TEST_F(GrammarTest, ValueLengthLimitCountsRawCharacters)
{
    EXPECT_TRUE(Parse("TEXT LABEL=" + std::string(254, 'x')));
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel().length(), 254u);

    // 254 characters is the longest value accepted; the 255th brings the message.
    EXPECT_FALSE(Parse("TEXT LABEL=" + std::string(255, 'x')));
    EXPECT_EQ(Errors(), (Messages{"parameter arguments can only be 255 characters large!", kFailed}));

    // Doubled quotes count two towards the limit: 127 of them are 254 raw characters.
    std::string quotes;
    for (int i = 0; i < 127; ++i)
        quotes += "''";
    EXPECT_TRUE(Parse("TEXT LABEL='" + quotes + "'"));
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel().length(), 127u);
    // Folded, this value has only 128 characters, but raw it has 2 * 127 + 1 = 255 and is refused.
    // The enclosing quotes do not count, or the line with 254 would fail too.
    EXPECT_FALSE(Parse("TEXT LABEL='" + quotes + "x'"));
}

TEST_F(GrammarTest, NumbersFlagsAndLaterPairs)
{
    // Numbers: leading blanks and a sign, digits up to the first other character.
    ASSERT_TRUE(Parse("SPIN ID=abc W=3x H=' 7' BORDER=+4 VALUE=-12 MIN=' -20q' MAX= VALUE=5"));
    auto& spin = As<KMXDHSpin>(Top());
    EXPECT_EQ(spin.GetId(), 0);
    EXPECT_EQ(spin.GetW(), 3);
    EXPECT_EQ(spin.GetH(), 7);
    EXPECT_EQ(spin.GetBorder(), 4);
    EXPECT_EQ(spin.GetValue(), 5); // a later pair overwrites an earlier one
    EXPECT_EQ(spin.GetMin(), -20);
    EXPECT_EQ(spin.GetMax(), 0);
    // Text that is no number is not an error: "abc" and an empty value both give 0 without a
    // message.
    EXPECT_TRUE(Errors().empty());

    // A flag is on when its value begins with '1'. It is not read as a number, or "01" would be on
    // as well.
    struct { const char* value; bool enabled; } flags[] = {
        {"1", true}, {"10", true}, {"1x", true}, {"0", false}, {"", false}, {"01", false},
        {"yes", false}};
    for (const auto& f : flags) {
        ASSERT_TRUE(Parse(std::string("INPUT ENABLED=") + f.value + " MULTILINE=" + f.value));
        EXPECT_EQ(Top()->IsEnabled(), f.enabled) << f.value;
        EXPECT_EQ(As<KMXDHInput>(Top()).IsMultiline(), f.enabled) << f.value;
    }
}

TEST_F(GrammarTest, IntegerListsAppendAndSkipEmptyItems)
{
    // Unlike a single number, a repeated list parameter adds to the earlier items. The 'y' in '5
    // x;y' does no harm because the blank has already ended the list, whereas '1;x' in kFailures
    // fails since x stands where an item is expected.
    struct { const char* text; std::vector<int> list; } cases[] = {
        {"TEXT AFFECTS=1;;3", {1, 3}},
        {"TEXT AFFECTS=;4;", {4}},
        {"TEXT AFFECTS=", {}},
        {"TEXT AFFECTS=' 1; -2'", {1, -2}},
        {"TEXT AFFECTS='5 x;y'", {5}}, // a blank ends the list; the rest is ignored
        {"TEXT AFFECTS=1;2 AFFECTS=3", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Parse(c.text)) << c.text;
        EXPECT_EQ(Top()->GetAffects(), c.list) << c.text;
    }
}

TEST_F(GrammarTest, ACommentEndsTheLineButNotAValue)
{
    ASSERT_TRUE(Parse("BOXSIZER CHILDREN=1 # a comment ID=9\n"
                      "# a comment line\n\n"
                      "  TEXT LABEL='#1'#no blank needed\n"));
    // ID=9 stands behind the '#', so the box keeps ID 0. The comment line and the blank line after
    // it do not count as its one child.
    EXPECT_EQ(Top()->GetId(), 0);
    auto& box = As<KMXDHBoxSizer>(Top());
    ASSERT_EQ(box.GetChildCount(), 1u);
    // After a closing quote '#' starts a comment even without a blank, while inside a bare value
    // it is an ordinary character.
    EXPECT_EQ(As<KMXDHText>(box.GetChild(0)).GetLabel(), "#1");
}

class FailureTest : public KMXDFailureTest {};

TEST_P(FailureTest, LogsItsMessagesInOrder)
{
    CheckFailure();
}

// Each row holds a test name, a description and the messages in order, from the cause outwards. In
// ChildFailsInNestedContainers, X fails first, then child 2 of container 2, then child 1 of
// container 1, then the closing line. An unknown child keyword or a missing child adds no such
// line per container. The missing count is what remains: 2 declared and 1 read give "1 children
// missing".
const KMXDFailureCase kFailures[] = {
    {"UnknownKeyword", "BOX CHILDREN=0",
     {"handler for element 'BOX' not found!", kFailed}},
    {"KeywordLonger", "BOXSIZERX",
     {"handler for element 'BOXSIZERX' not found!", kFailed}},
    {"KeywordCase", "boxsizer", {"handler for element 'boxsizer' not found!", kFailed}},
    {"NameStartsWithDigit", "TEXT 1D=3",
     {"parameter names can only start with an character", kFailed}},
    {"NoEquals", "TEXT LABEL", {"unexpected end of input. expected \"=\".", kFailed}},
    {"UnterminatedQuote", "TEXT LABEL='abc\nTEXT",
     {"unexpected end of input. expected \"'\".", kFailed}},
    {"UnknownParameter", "TEXT FOO=1", {HandlingParameter("FOO"), kFailed}},
    {"BlankBeforeEquals", "TEXT ID =1", {HandlingParameter("ID "), kFailed}},
    {"OptionTakesNoSize", "CHOICE CHILDREN=1\nOPTION W=1",
     {HandlingParameter("W"), "Error parsing the child nr. 1 of the container, ID 0!", kFailed}},
    {"ParameterNamesAreCaseSensitive", "TEXT label=x", {HandlingParameter("label"), kFailed}},
    {"DuplicateId", "BOXSIZER CHILDREN=2\nTEXT ID=5\nTEXT ID=5",
     {"ID '5' is already used!", HandlingParameter("ID"),
      "Error parsing the child nr. 2 of the container, ID 0!", kFailed}},
    {"MalformedList", "TEXT AFFECTS='1;x'",
     {"failed to parse list", HandlingParameter("AFFECTS"), kFailed}},
    {"ContainerLine", "BOXSIZER ID=4 FOO=1\nTEXT",
     {HandlingParameter("FOO"), "failed to parse container, ID 4", kFailed}},
    {"ChildrenMissingAtEnd", "BOXSIZER CHILDREN=2",
     {"Unexpected end of input. 2 children missing", kFailed}},
    {"OneChildMissing", "BOXSIZER CHILDREN=2\nTEXT\n\n# end\n",
     {"Unexpected end of input. 1 children missing", kFailed}},
    {"ChildFailsInNestedContainers",
     "BOXSIZER ID=1 CHILDREN=1\n BOXSIZER ID=2 CHILDREN=2\n  TEXT\n  BUTTON X=1",
     {HandlingParameter("X"), "Error parsing the child nr. 2 of the container, ID 2!",
      "Error parsing the child nr. 1 of the container, ID 1!", kFailed}},
    {"UnknownChildKeyword", "BOXSIZER ID=7 CHILDREN=1\nLABEL",
     {"handler for element 'LABEL' not found!", kFailed}},
    {"SecondTopElement", "TEXT\nTEXT",
     {"Only one sizer is allowed as top-level element", kFailed}},
    {"MoreChildrenThanDeclared", "BOXSIZER CHILDREN=1\nTEXT\nTEXT",
     {"Only one sizer is allowed as top-level element", kFailed}},
};

// Makes one test of each row. gtest needs the names from KMXDCaseName to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Parse, FailureTest, ::testing::ValuesIn(kFailures), KMXDCaseName);

TEST_F(GrammarTest, GermanLocaleChangesNeitherNumbersNorLabels)
{
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/setup generates it)";
    // Results are kept in locals and checked only after the locale is restored, so no assertion
    // can leave the test early with the German locale still set. The fallback -99 differs from
    // each expected number.
    const bool ok = Parse("SPIN VALUE=1.500 MIN=-2,5 MAX='1 000'\n") && Top();
    const int value = ok ? As<KMXDHSpin>(Top()).GetValue() : -99;
    const int min = ok ? As<KMXDHSpin>(Top()).GetMin() : -99;
    const int max = ok ? As<KMXDHSpin>(Top()).GetMax() : -99;
    // The byte C4 followed by 'n' is not valid UTF-8, so the label comes out right only if it is
    // decoded as Latin-1 whatever the locale.
    const bool labelOk = Parse("TEXT LABEL='\xC4nderung'") && Top() &&
                         As<KMXDHText>(Top()).GetLabel() == wxString::FromUTF8("\u00c4nderung");
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(ok);
    // In German '.' groups thousands, yet 1.500 gives 1 and not 1500, because reading stops at the
    // first character that is no digit.
    EXPECT_EQ(value, 1);
    EXPECT_EQ(min, -2);
    EXPECT_EQ(max, 1);
    EXPECT_TRUE(labelOk);
}

TEST_F(GrammarTest, CarriageReturnBelongsToTheToken)
{
    // A CR is no line end: "TEXT\r" is not a keyword, and a bare value keeps it.
    EXPECT_FALSE(Parse("TEXT\r\n"));
    EXPECT_EQ(Errors(), (Messages{"handler for element 'TEXT\r' not found!", kFailed}));
    ASSERT_TRUE(Parse("TEXT LABEL=a\r\n"));
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel(), "a\r");
}

TEST_F(GrammarTest, NameRunsToTheNextEqualsAcrossLines)
{
    // A stray word swallows the next line up to its '=': the name matches nothing.
    EXPECT_FALSE(Parse("BOXSIZER CHILDREN=1 X\nTEXT LABEL=1"));
    // The name takes in the line feed and the whole start of the child's line. The error therefore
    // belongs to the container's own line, and no missing child is reported.
    EXPECT_EQ(Errors(), (Messages{HandlingParameter("X\nTEXT LABEL"),
                                  "failed to parse container, ID 0", kFailed}));
}

} // namespace
