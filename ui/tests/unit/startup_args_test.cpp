#include "appbase/WTHtmlText.h"
#include "appbase/WTLanguage.h"
#include "appbase/WTStartupArgs.h"

#include <gtest/gtest.h>
#include <wx/intl.h>

using namespace ovk;

namespace {

wxArrayString Args(std::initializer_list<const char*> list)
{
    wxArrayString out;
    for (const char* a : list)
        out.push_back(a);
    return out;
}

} // namespace

TEST(StartupArgs, RecognisedPartsSurviveUnknownOptionsAndMissingValues)
{
    struct Case
    {
        std::initializer_list<const char*> args;
        bool help, version, languageGiven;
        const char* language;
        const char* input;
    };
    const Case cases[] = {
        {{}, false, false, false, "", ""},
        {{"-h"}, true, false, false, "", ""},
        {{"--help"}, true, false, false, "", ""},
        {{"-v"}, false, true, false, "", ""},
        {{"--version"}, false, true, false, "", ""},
        {{"-l", "de"}, false, false, true, "de", ""},
        {{"--lang=de_DE"}, false, false, true, "de_DE", ""},
        {{"--lang", "en"}, false, false, true, "en", ""},
        {{"a.wtr", "b.wtp"}, false, false, false, "", "a.wtr"},
        // The toolkit's parser would stop at "-x" and lose everything after it.
        {{"-x", "-l", "de", "--bogus", "rec.wtr"}, false, false, true, "de", "rec.wtr"},
        {{"-v", "foo.wtr", "-x", "-h"}, true, true, false, "", "foo.wtr"},
        {{"rec.wtr", "-l"}, false, false, false, "", "rec.wtr"},
    };
    for (const Case& c : cases) {
        const WTStartupArgs got = ParseStartupArgs(Args(c.args));
        SCOPED_TRACE(wxJoin(Args(c.args), ' ').utf8_str().data());
        EXPECT_EQ(got.help, c.help);
        EXPECT_EQ(got.version, c.version);
        EXPECT_EQ(got.languageGiven, c.languageGiven);
        EXPECT_EQ(got.language, c.language);
        EXPECT_EQ(got.inputFile, c.input);
    }
}

TEST(StartupArgs, InputKindByCaseSensitiveExtension)
{
    EXPECT_EQ(ClassifyInputFile("/d/a.wtr"), WTInputKind::Recording);
    EXPECT_EQ(ClassifyInputFile("/d/a.wts"), WTInputKind::Recording);
    EXPECT_EQ(ClassifyInputFile("/d/a.wth"), WTInputKind::Recording);
    EXPECT_EQ(ClassifyInputFile("/d/a.wtp"), WTInputKind::Project);
    EXPECT_EQ(ClassifyInputFile("/d/a.WTR"), WTInputKind::None);
    EXPECT_EQ(ClassifyInputFile("/d/a.WTP"), WTInputKind::None);
    EXPECT_EQ(ClassifyInputFile("/d/a.txt"), WTInputKind::None);
    EXPECT_EQ(ClassifyInputFile(""), WTInputKind::None);
}

TEST(StartupArgs, InputFileResolvesAgainstTheGivenDirectory)
{
    EXPECT_EQ(ResolveInputFile("rec/a.wtr", "/opt/app"), "/opt/app/rec/a.wtr");
    EXPECT_EQ(ResolveInputFile("../x/./a.wtp", "/opt/app"), "/opt/x/a.wtp");
    EXPECT_EQ(ResolveInputFile("/abs/B.WTR", "/opt/app"), "/abs/B.WTR");
    EXPECT_EQ(ResolveInputFile("$HOME/a.wtr", "/opt/app"), "/opt/app/$HOME/a.wtr");
    EXPECT_EQ(ResolveInputFile("", "/opt/app"), "");
}

TEST(StartupArgs, AppPathJoinsWithExactlyOneSeparatorUnlessPathIsRooted)
{
    EXPECT_EQ(JoinAppPath("/opt/app", "dist/kmxcommands.db"), "/opt/app/dist/kmxcommands.db");
    EXPECT_EQ(JoinAppPath("/opt/app", "/dist/x"), "/opt/app/dist/x");
    EXPECT_EQ(JoinAppPath("/opt/app", "\\dist\\x"), "/opt/app\\dist\\x");
    EXPECT_EQ(JoinAppPath("/opt/app", ""), "/opt/app/");
    EXPECT_EQ(JoinAppPath("", "dist/x"), "/dist/x");
}

TEST(StartupArgs, ProgramDirectoryOnlyForAbsolutePaths)
{
    EXPECT_EQ(DirectoryOfProgram("/opt/app/wattora"), "/opt/app");
    EXPECT_EQ(DirectoryOfProgram("wattora"), "");
    EXPECT_EQ(DirectoryOfProgram("./wattora"), "");
    EXPECT_EQ(DirectoryOfProgram("/wattora"), "/");
}

TEST(StartupArgs, VersionTextNamesTheProgramVersion)
{
    EXPECT_TRUE(VersionText().Contains(", Version 1.13"));
    EXPECT_TRUE(VersionText().Contains("2006"));
}

TEST(Language, StoredNumbersMapBothWays)
{
    const struct
    {
        int stored;
        int wx;
    } table[] = {{56, wxLANGUAGE_ENGLISH},
                 {87, wxLANGUAGE_GERMAN},
                 {88, wxLANGUAGE_GERMAN_AUSTRIAN},
                 {89, wxLANGUAGE_GERMAN_BELGIUM},
                 {90, wxLANGUAGE_GERMAN_LIECHTENSTEIN},
                 {91, wxLANGUAGE_GERMAN_LUXEMBOURG},
                 {92, wxLANGUAGE_GERMAN_SWISS},
                 {1, wxLANGUAGE_UNKNOWN}};
    for (const auto& row : table) {
        EXPECT_EQ(StoredLanguageToWx(row.stored), row.wx) << row.stored;
        EXPECT_EQ(StoredLanguageFromWx(row.wx), row.stored) << row.stored;
    }
    EXPECT_EQ(StoredLanguageToWx(57), wxLANGUAGE_UNKNOWN);
    EXPECT_EQ(StoredLanguageFromWx(wxLANGUAGE_ENGLISH_US), 56);
    EXPECT_EQ(StoredLanguageFromWx(wxLANGUAGE_ENGLISH_UK), 56);
    EXPECT_EQ(StoredLanguageFromWx(wxLANGUAGE_FRENCH), 1);
}

TEST(Language, NamesOfTheToolkitTable)
{
    EXPECT_EQ(StoredLanguageFromName("de"), 87);
    EXPECT_EQ(StoredLanguageFromName("de_DE"), 87);
    EXPECT_EQ(StoredLanguageFromName("de_AT"), 88);
    EXPECT_EQ(StoredLanguageFromName("de_CH"), 92);
    EXPECT_EQ(StoredLanguageFromName("German"), 87);
    EXPECT_EQ(StoredLanguageFromName("en"), 56);
    EXPECT_EQ(StoredLanguageFromName("xx"), -1);
    EXPECT_EQ(StoredLanguageFromName(""), -1);
}

TEST(Language, CodeIsGermanExactlyFor87To92)
{
    EXPECT_EQ(LanguageCodeOf(86), "en");
    for (int n = 87; n <= 92; ++n)
        EXPECT_EQ(LanguageCodeOf(n), "de") << n;
    EXPECT_EQ(LanguageCodeOf(93), "en");
    EXPECT_EQ(LanguageCodeOf(56), "en");
    EXPECT_EQ(LanguageCodeOf(1), "en");
}

TEST(HtmlText, OutsideTextCannotAddMarkup)
{
    EXPECT_EQ(HtmlEscape("KMX8 <b>\"x\" & 'y'</b>"),
              "KMX8 &lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;&lt;/b&gt;");
    EXPECT_EQ(HtmlEscape("Grüße"), "Grüße");
}
