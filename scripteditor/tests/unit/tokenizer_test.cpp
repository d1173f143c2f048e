// The script tokenizer, the state pane's tokenizer, the command help from the catalogue and
// the page arithmetic of the printout.
#include "instrument/catalogue/KMXCommandDatabase.h"
#include "scripteditor/ScriptCommandHelp.h"
#include "scripteditor/ScriptPageLayout.h"
#include "scripteditor/ScriptTokenizer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ovk;

namespace {

// One piece of text with the style a tokenizer gave it. Equality covers both members, so a whole
// vector can be checked with a single EXPECT_EQ.
struct Token
{
    std::string text;
    int style;
    bool operator==(const Token& o) const { return text == o.text && style == o.style; }
};

// GoogleTest prints tokens through this when vectors differ; without it a failure would show raw
// object bytes.
std::ostream& operator<<(std::ostream& os, const Token& t)
{
    return os << "{\"" << t.text << "\", " << t.style << "}";
}

// Each successful call leaves the cursor just behind the token, so its text starts length bytes
// back. Blanks and line ends are collected like everything else.
std::vector<Token> ScriptTokens(const std::string& text)
{
    std::vector<Token> out;
    const char* cursor = text.c_str();
    int length = 0, style = 0;
    while (NextScriptToken(cursor, length, style))
        out.push_back({std::string(cursor - length, static_cast<size_t>(length)), style});
    return out;
}

// Neighbouring plain-text pieces are joined, so the expectations do not depend on how finely the
// tokenizer cuts plain text. Error pieces stay separate: an error run cut in two would fail the
// comparison.
std::vector<Token> StateTokens(const std::string& text)
{
    std::vector<Token> merged;
    const char* cursor = text.c_str();
    int length = 0, style = 0;
    // Style comes before length here, the reverse of NextScriptToken. Both are int, so swapped
    // arguments would still compile.
    while (NextStateToken(cursor, style, length)) {
        std::string piece(cursor - length, static_cast<size_t>(length));
        if (!merged.empty() && merged.back().style == style && style == kStateStyleText)
            merged.back().text += piece;
        else
            merged.push_back({piece, style});
    }
    return merged;
}

// The command names are shared by the whole process. They are cleared before and after each test,
// so a name one test adds cannot change the styles another expects.
class TokenizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearCommandNames();
        AddCommandName("Utrms");
        AddCommandName("print");
    }
    void TearDown() override { ClearCommandNames(); }
};

} // namespace

TEST_F(TokenizerTest, ScriptTokensByKind)
{
    const int D = kScriptStyleDefault, C = kScriptStyleComment, N = kScriptStyleNumber, V = kScriptStyleVariable,
              F = kScriptStyleFunction, O = kScriptStyleOperator, K = kScriptStyleKeyword, W = kScriptStyleWord,
              M = kScriptStyleCommand;
    struct Case
    {
        const char* text;
        // The expected tokens in order, separators included; neighbouring separators are not
        // merged, so "\t\r\n" gives three tokens.
        std::vector<Token> tokens;
    } cases[] = {
        // keywords stay keywords before "(", other words before "(" are function calls
        {"if(x)", {{"if", K}, {"(", O}, {"x", W}, {")", O}}},
        {"else fi and or", {{"else", K}, {" ", D}, {"fi", K}, {" ", D}, {"and", K}, {" ", D}, {"or", K}}},
        {"If", {{"If", W}}},
        {"max(1)", {{"max", F}, {"(", O}, {"1", N}, {")", O}}},
        // command names are looked up exactly; a command directly before "(" is a call
        {"Utrms utrms Utrms(", {{"Utrms", M}, {" ", D}, {"utrms", W}, {" ", D}, {"Utrms", F}, {"(", O}}},
        // a comment runs to the line end, also right after a word
        {"abc#note x\ny", {{"abc", W}, {"#note x", C}, {"\n", D}, {"y", W}}},
        {"#", {{"#", C}}},
        // variables
        {"$a_1+$ b", {{"$a_1", V}, {"+", O}, {"$", V}, {" ", D}, {"b", W}}},
        // numbers: points belong to the number, an exponent does not
        {"1.2.3 1e3", {{"1.2.3", N}, {" ", D}, {"1", N}, {"e3", W}}},
        // operators and separators
        {"a,b;c.d-e^f", {{"a", W}, {",", D}, {"b", W}, {";", D}, {"c", W}, {".", D}, {"d", W}, {"-", O},
                          {"e", W}, {"^", O}, {"f", W}}},
        {"*/:<=>[]", {{"*", O}, {"/", O}, {":", O}, {"<", O}, {"=", O}, {">", O}, {"[", O}, {"]", O}}},
        {"\t\r\n", {{"\t", D}, {"\r", D}, {"\n", D}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptTokens(c.text), c.tokens) << c.text;
}

TEST_F(TokenizerTest, BytesFromEightyUpAreSingleCharactersInAnyLocale)
{
    // Under a Latin-1 locale isalpha would call 0xE4 a letter; the script language does not.
    std::setlocale(LC_ALL, "de_DE.ISO-8859-1");
    // The literal is split because a hex escape takes every hex digit that follows: "\xe4b" would
    // be read as one escape.
    const std::string text = "a\xe4" "b\xc3\xbc";
    const std::vector<Token> expected = {{"a", kScriptStyleWord},
                                         {"\xe4", kScriptStyleDefault},
                                         {"b", kScriptStyleWord},
                                         {"\xc3", kScriptStyleDefault},
                                         {"\xbc", kScriptStyleDefault}};
    EXPECT_EQ(ScriptTokens(text), expected);
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    // EXPECT_EQ does not leave the function, so this line is reached even after a mismatch.
    std::setlocale(LC_ALL, "C");
    // The counter is an int because an unsigned char would wrap from 0xff to 0 and the loop would
    // not end.
    for (int c = 0x80; c <= 0xff; ++c) {
        EXPECT_FALSE(IsScriptLetter(static_cast<unsigned char>(c))) << c;
        EXPECT_FALSE(IsScriptDigit(static_cast<unsigned char>(c))) << c;
    }
}

TEST_F(TokenizerTest, LastWordKeepsThirtyOneBytesAndTheLookupUsesThem)
{
    const std::string longName(31, 'k');
    AddCommandName(longName);
    // A word of 34 bytes must stay one token, yet it matches the 31-byte command name, since only
    // the kept part is looked up.
    const std::vector<Token> tokens = ScriptTokens(longName + "xyz");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(std::string(GetLastWord()), longName);
    EXPECT_EQ(tokens[0].style, kScriptStyleCommand);
    // The number after the word must not replace the remembered word.
    ScriptTokens("abc 12");
    EXPECT_STREQ(GetLastWord(), "abc");
}

TEST_F(TokenizerTest, StatePaneColoursFromTheMarkToTheLineEnd)
{
    // The line feed already has the text style again, so it joins "ok" in one merged piece.
    const std::vector<Token> expected = {{"abc", kStateStyleText}, {"!def", kStateStyleError}, {"\nok", kStateStyleText}};
    EXPECT_EQ(StateTokens("abc!def\nok"), expected);
}

TEST(CommandHelp, NotesAndLineBreaks)
{
    EXPECT_EQ(BuildCommandHelp("active power", "P(<CC>)<br>Example: p = P(1)").ToStdString(),
              "active power\nP(<CC>)\nExample: p = P(1)\n<CC> is calculated channel number!");
    // With both placeholders present only the note for <PC> is expected; <AIC> gets its note when
    // it stands alone, as below.
    EXPECT_EQ(BuildCommandHelp("x", "f(<PC>, <AIC>)").ToStdString(), "x\nf(<PC>, <AIC>)\n<PC> is physical channel number!");
    EXPECT_EQ(BuildCommandHelp("x", "ain(<AIC>)").ToStdString(), "x\nain(<AIC>)\n<AIC> is analog input number!");
}

TEST(CommandHelp, CatalogueRowWithTheHighestFirmwareWins)
{
    const char* app = std::getenv("WT_APP_DIR");
    // An assertion that ends the test, because the path below is built from this pointer.
    ASSERT_NE(app, nullptr);
    KMXCommandDatabase db(wxString::FromUTF8(app) + "/dist/kmxcommands.db");
    wxString abstract, syntax;
    ASSERT_TRUE(db.GetScriptHelp("KMX8", "wait", abstract, syntax));
    EXPECT_EQ(syntax, "wait(<seconds>[, <input>])<br>Example: wait(10, 3)");
    ASSERT_TRUE(db.GetScriptHelp("KMX2", "ain", abstract, syntax));
    EXPECT_EQ(abstract, "value of an analog input, scaled");
    // Names are matched with their case: "wait" is found above, "WAIT" is not.
    EXPECT_FALSE(db.GetScriptHelp("KMX8", "WAIT", abstract, syntax));
    // A model the catalogue does not know never becomes a table name.
    EXPECT_FALSE(db.GetScriptHelp("KMX8 WHERE 1; --", "wait", abstract, syntax));
    // This table exists in every SQLite database, so an empty result shows that the name was
    // refused, not merely absent.
    EXPECT_TRUE(db.LoadScriptNames("sqlite_master").empty());
    const wxArrayString names = db.LoadScriptNames("KMX6");
    EXPECT_NE(names.Index("Utrms"), wxNOT_FOUND);
    EXPECT_NE(names.Index("wait"), wxNOT_FOUND);
}

TEST(PageLayout, PagesAndLinesNeverDivideByZero)
{
    // 120 lines at 50 a page fill two pages and leave 20 for a third. Page numbers start at 1, so
    // page 3 exists and page 4 does not.
    EXPECT_EQ(ScriptPageLayout::PageCount(120, 50), 3);
    EXPECT_TRUE(ScriptPageLayout::HasPage(3, 120, 50));
    EXPECT_FALSE(ScriptPageLayout::HasPage(4, 120, 50));
    EXPECT_EQ(ScriptPageLayout::PageCount(100, 50), 2);
    EXPECT_EQ(ScriptPageLayout::PageCount(0, 50), 0);
    // Zero lines per page counts as one, giving five pages.
    EXPECT_EQ(ScriptPageLayout::PageCount(5, 0), 5);
    EXPECT_EQ(ScriptPageLayout::LineHeight(300, 1), 300);
    EXPECT_EQ(ScriptPageLayout::LineHeight(0, 0), 1);
    // 210 / 10 = 21, whereas 210 / 11 would give 19: the divisor is one less than the second
    // argument. That is why an argument of 1 needs the special result 300 above.
    EXPECT_EQ(ScriptPageLayout::LineHeight(210, 11), 21);
    EXPECT_EQ(ScriptPageLayout::LinesPerPage(1000, 0, 0.0), 1000);
    // A page lower than one line still holds one, so the result can serve as a divisor for the
    // page count.
    EXPECT_EQ(ScriptPageLayout::LinesPerPage(5, 20, 1.0), 1);
    // 1000 / (20 * 2.0) = 25.
    EXPECT_EQ(ScriptPageLayout::LinesPerPage(1000, 20, 2.0), 25);
    int first = 0, last = 0;
    // Lines per page come before the total here, the reverse of PageCount. Page 3 starts at (3 -
    // 1) * 50 = 100 and its end is cut from 150 to 120; last is one past the final line.
    ScriptPageLayout::PageLines(3, 50, 120, first, last);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 120);
    // A page past the end gives an empty range, so a loop from first to last does nothing.
    ScriptPageLayout::PageLines(4, 50, 120, first, last);
    EXPECT_EQ(first, last);
}
