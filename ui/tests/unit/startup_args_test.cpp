/*
 * Checks the start-up helpers of the appbase code as plain input and output: command line parsing,
 * file and program paths, the stored language numbers and HTML text conversion. Most tests compare
 * literal inputs with exact results, several of them through a local table whose rows run in one
 * loop. The session bus test works on real state instead. It creates directories and a Unix socket
 * under the test's temporary directory, then changes environment variables of the process row by
 * row, with EnvScope restoring them after each row.
 */
#include "appbase/WTHtmlText.h"
#include "appbase/WTLanguage.h"
#include "appbase/WTSessionBus.h"
#include "appbase/WTStartupArgs.h"
#include "tests/support/WTTestDirs.h"

#include <gtest/gtest.h>
#include <wx/intl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ovk;

namespace {

// Takes a braced list so that a table row can spell its command line inline. The program name is
// not part of it: element 0 is the first real argument, and an empty list gives an empty array.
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
        // The arrays behind these lists live as long as the `cases` table, because they are bound
        // during its aggregate initialisation. Build rows in place; a Case assigned from a
        // temporary would keep a dangling list.
        std::initializer_list<const char*> args;
        bool help, version, languageGiven;
        const char* language;
        const char* input;
    };
    // The rows also fix the tie-breaks. With two files the first one wins, so "a.wtr" is kept and
    // "b.wtp" dropped. A trailing "-l" without a value leaves languageGiven false and still keeps
    // "rec.wtr". Help and version can both be set by one command line.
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
        // The expectations below share their source lines across rows, so the trace adds the
        // joined command line to a failure.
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
    // An upper-case extension is a different extension here: "a.WTR" counts as no input at all,
    // just like "a.txt" or an empty path.
    EXPECT_EQ(ClassifyInputFile("/d/a.WTR"), WTInputKind::None);
    EXPECT_EQ(ClassifyInputFile("/d/a.WTP"), WTInputKind::None);
    EXPECT_EQ(ClassifyInputFile("/d/a.txt"), WTInputKind::None);
    EXPECT_EQ(ClassifyInputFile(""), WTInputKind::None);
}

TEST(StartupArgs, InputFileResolvesAgainstTheGivenDirectory)
{
    EXPECT_EQ(ResolveInputFile("rec/a.wtr", "/opt/app"), "/opt/app/rec/a.wtr");
    // Dot segments are folded away: "/opt/app" plus "../x/./a.wtp" loses "app" to ".." and drops
    // ".", which leaves "/opt/x/a.wtp".
    EXPECT_EQ(ResolveInputFile("../x/./a.wtp", "/opt/app"), "/opt/x/a.wtp");
    EXPECT_EQ(ResolveInputFile("/abs/B.WTR", "/opt/app"), "/abs/B.WTR");
    // A dollar sign is an ordinary character of the name, so no variable is expanded. The empty
    // name below stays empty instead of turning into the directory itself.
    EXPECT_EQ(ResolveInputFile("$HOME/a.wtr", "/opt/app"), "/opt/app/$HOME/a.wtr");
    EXPECT_EQ(ResolveInputFile("", "/opt/app"), "");
}

TEST(StartupArgs, AppPathJoinsWithExactlyOneSeparatorUnlessPathIsRooted)
{
    EXPECT_EQ(JoinAppPath("/opt/app", "dist/kmxcommands.db"), "/opt/app/dist/kmxcommands.db");
    EXPECT_EQ(JoinAppPath("/opt/app", "/dist/x"), "/opt/app/dist/x");
    // A leading backslash counts as a separator too: no slash is inserted, and the backslashes are
    // kept as they are.
    EXPECT_EQ(JoinAppPath("/opt/app", "\\dist\\x"), "/opt/app\\dist\\x");
    // The separator is added even when one side is empty, so an empty path yields "/opt/app/" and
    // an empty directory yields a path from the root.
    EXPECT_EQ(JoinAppPath("/opt/app", ""), "/opt/app/");
    EXPECT_EQ(JoinAppPath("", "dist/x"), "/dist/x");
}

TEST(StartupArgs, ProgramDirectoryOnlyForAbsolutePaths)
{
    EXPECT_EQ(DirectoryOfProgram("/opt/app/wattora"), "/opt/app");
    // A name without an absolute path says nothing certain about the directory, so the result is
    // empty. A program directly under the root gives "/", which callers can tell from that empty
    // answer.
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
    // Each row is checked in both directions, so it may hold only pairs that map back to
    // themselves. The last row pairs 1 with the unknown language.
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
    // This direction folds variants: US and UK English both become 56, which maps back to plain
    // English. A language outside the table, such as French, becomes 1.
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
    // An unknown or empty name gives -1, which stays distinct from the 1 that StoredLanguageFromWx
    // returns for an unsupported language.
    EXPECT_EQ(StoredLanguageFromName("xx"), -1);
    EXPECT_EQ(StoredLanguageFromName(""), -1);
}

TEST(Language, CodeIsGermanExactlyFor87To92)
{
    // 86 and 93 are the neighbours just outside the German range, so an off-by-one at either end
    // shows up here. Everything else tested falls back to "en".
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

namespace {

// Sets or clears environment variables for one case and puts the old values back.
class EnvScope
{
public:
    void Set(const char* name, const char* value)
    {
        // The old value is copied into a std::string before the change, because setenv or unsetenv
        // may invalidate the pointer that getenv returned. A null `value` removes the variable.
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvScope()
    {
        // Restoring runs backwards so that a name set twice ends with its first value. With "a"
        // before the scope and Set to "b", then "c", the saved values are "a" and "b"; undoing "b"
        // first leaves "a".
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                ::setenv(it->name, it->value.c_str(), 1);
            else
                ::unsetenv(it->name);
        }
    }

private:
    struct Saved
    {
        // The pointer is kept, not the text, so the name must outlive the scope. String literals
        // do.
        const char* name;
        std::string value;
        // Separates a variable that was set to an empty string from one that was not set.
        bool had;
    };
    std::vector<Saved> m_saved;
};

} // namespace

TEST(SessionBus, WithoutABusTheSettingsStayInMemoryUnlessTheUserChose)
{
    // A runtime folder holding a listening bus socket, one holding a plain file of that name.
    const std::string withBus = wttest::TempDir() + "/run-bus";
    const std::string withFile = wttest::TempDir() + "/run-file";
    std::filesystem::create_directories(withBus);
    std::filesystem::create_directories(withFile);
    { std::ofstream(withFile + "/bus") << "not a socket"; }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = withBus + "/bus";
    // The strict comparison leaves at least one zero byte after the copied path, since `address`
    // starts zeroed.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // bind is what creates the socket file at this path, and it fails if a file of that name
    // already exists.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case
    {
        const char* address;
        const char* runtime;
        const char* backendBefore;
        bool busThere;
        const char* backendAfter;
    };
    // An address in the environment is enough by itself; otherwise the runtime folder must hold a
    // socket called "bus". Empty strings count like unset variables. The last row shows that a
    // backend chosen beforehand survives a missing bus.
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", nullptr, nullptr, true, nullptr},
        {nullptr, withBus.c_str(), nullptr, true, nullptr},
        {"", withBus.c_str(), nullptr, true, nullptr},
        {nullptr, withFile.c_str(), nullptr, false, "memory"},
        {nullptr, nullptr, nullptr, false, "memory"},
        {"", "", nullptr, false, "memory"},
        {nullptr, nullptr, "keyfile", false, "keyfile"},
    };
    for (const Case& c : cases) {
        // Constructed inside the loop, so its destructor puts the environment back before the next
        // row starts.
        EnvScope env;
        env.Set("DBUS_SESSION_BUS_ADDRESS", c.address);
        env.Set("XDG_RUNTIME_DIR", c.runtime);
        env.Set("GSETTINGS_BACKEND", c.backendBefore);
        // Cleared first, so that finding it set below can only come from QuietWithoutBus.
        env.Set("NO_AT_BRIDGE", nullptr);
        const std::string name = std::string(c.address ? c.address : "(none)") + " " +
                                 (c.runtime ? c.runtime : "(none)");
        EXPECT_EQ(WTSessionBus::IsThere(), c.busThere) << name;
        WTSessionBus::QuietWithoutBus();
        const char* backend = std::getenv("GSETTINGS_BACKEND");
        // A null pointer must not reach std::string, so an unset variable is compared as "(unset)"
        // on both sides.
        EXPECT_EQ(backend ? std::string(backend) : std::string("(unset)"),
                  c.backendAfter ? c.backendAfter : "(unset)") << name;
        EXPECT_EQ(std::getenv("NO_AT_BRIDGE") != nullptr, !c.busThere) << name;
    }
    ::close(fd);
}

TEST(HtmlText, MarkupShowsAsItsPlainText)
{
    // Tag names match in either case, and paragraphs are parted by one line break with none left
    // at the end. Numeric entities work in hexadecimal and decimal: "&#x41;" gives A and "&#66;"
    // gives B.
    const struct
    {
        const char* markup;
        const char* text;
    } table[] = {
        {"<b>bold</b> and <u>under</u>", "bold and under"},
        {"see <a href=\"help:// restricted\">restricted mode</a>.", "see restricted mode."},
        {"one<br>two<BR/>three", "one\ntwo\nthree"},
        {"<p>first</p><p>second</p>", "first\nsecond"},
        {"&amp;&lt;&gt;&quot;&#39;&apos;&nbsp;&#x41;&#66;", "&<>\"'' AB"},
        // What opens no tag or entity stays as written.
        {"5 < 6 & 7 > 2; a&b; &bogus; &#0;", "5 < 6 & 7 > 2; a&b; &bogus; &#0;"},
        {"unclosed <b", "unclosed <b"},
        {"Grüße\nzwei Zeilen", "Grüße\nzwei Zeilen"},
    };
    // Both sides are decoded explicitly as UTF-8, so the umlauts do not depend on the locale the
    // test runs in.
    for (const auto& row : table)
        EXPECT_EQ(HtmlToText(wxString::FromUTF8(row.markup)), wxString::FromUTF8(row.text)) << row.markup;
    // Escaped outside text comes back as written.
    const wxString outside = "KMX8 <b>\"x\" & 'y'</b>";
    EXPECT_EQ(HtmlToText(HtmlEscape(outside)), outside);
}
