// The plug-in package scan and the launch checks.

#include "FakeHostOwner.h"

#include "controller/core/WTPluginScan.h"
#include "core/WTStartedBy.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tinyxml.h>

#include <cstdlib>
#include <string>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace ovk::test {
namespace {

// Checks plug-in packages from the zip file up to the started process. One group writes small
// packages into a fresh directory and compares what WTPluginScan::Scan reports with what was put
// there. A second gives a WTPluginHost one hand-made description and a starter that just records
// argument vectors, so links are judged without running anything. The process tests do run real
// programs and learn the outcome from files these write, polled with a time limit. The last test
// reads the source tree and needs WT_SOURCE_DIR set.
const char* const Meta =
    "<?xml version=\"1.0\" encoding=\"iso8859-1\" ?>\n"
    "<plugin>\n"
    "  <name><en>Table</en><de>Tabelle</de></name>\n"
    "  <description><en>Values as a table</en><de>Werte als Tabelle</de></description>\n"
    "  <measuringmodes>0;3</measuringmodes>\n"
    "</plugin>\n";

class ScanTest : public ::testing::Test
{
protected:
    ScanTest()
    {
        // CreateTempFileName creates the file to reserve its name, so the file has to go before a
        // directory can take that name.
        dir = wxFileName::CreateTempFileName("scan");
        wxRemoveFile(dir);
        wxMkdir(dir);
    }
    ~ScanTest() override { wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE); }

    // An empty meta leaves meta.xml out of the zip, and program = false leaves out the executable
    // beside it, so a case can lack exactly one part.
    void Package(const wxString& name, const std::string& meta, bool program = true)
    {
        wxFFileOutputStream file(dir + "/" + name);
        wxZipOutputStream zip(file);
        if (!meta.empty()) {
            zip.PutNextEntry("meta.xml");
            zip.Write(meta.data(), meta.size());
        }
        zip.PutNextEntry("pixmap.png");
        zip.Write("png", 3);
        zip.Close();
        if (program) {
            // The scan itself is asked for the path, so the program lies where it will be looked
            // for: plugin_grid.rsc belongs to plugin_grid in the same directory.
            const wxString path = WTPluginScan::ProgramPathOf(dir + "/" + name);
            wxFFileOutputStream exe(path);
            exe.Write("#!/bin/sh\n", 10);
            exe.Close();
            // A file written through a stream gets no execute permission by itself.
            chmod(path.fn_str(), 0755);
        }
    }

    wxString dir;
};

TEST_F(ScanTest, ReadsNamesAndModesInTheLanguage)
{
    Package("plugin_grid.rsc", Meta);
    auto en = WTPluginScan::Scan(dir, "en");
    ASSERT_EQ(en.descriptions.size(), 1u);
    const WTPluginDescription& d = en.descriptions[0];
    EXPECT_EQ(d.name, "Table");
    EXPECT_EQ(d.description, "Values as a table");
    // The absolute path of a DirName ends in a separator, so the file name is appended without
    // one.
    EXPECT_EQ(d.programPath, wxFileName::DirName(dir).GetAbsolutePath() + "plugin_grid");
    EXPECT_EQ(d.iconPath, wxFileName::DirName(dir).GetAbsolutePath() + "plugin_grid.rsc#zip:pixmap.png");
    // Mode 1 lies between the two listed modes: "0;3" is a list, not a range.
    EXPECT_TRUE(d.modes.Contains(0) && d.modes.Contains(3) && !d.modes.Contains(1));
    auto de = WTPluginScan::Scan(dir, "de");
    ASSERT_EQ(de.descriptions.size(), 1u);
    EXPECT_EQ(de.descriptions[0].name, "Tabelle");
}

TEST_F(ScanTest, SkipsWhatCannotBeListed)
{
    // With German texts alone, a scan in "en" has nothing to show; it does not fall back to
    // another language.
    Package("plugin_german.rsc",
            "<?xml version=\"1.0\" ?><plugin><name><de>Nur</de></name>"
            "<description><de>Deutsch</de></description></plugin>");
    // The last tag is cut off, so the XML does not parse.
    Package("plugin_broken.rsc", "<?xml version=\"1.0\" ?><plugin><name><en>x</en></name");
    // Both English texts are there; what keeps this package out is the absent XML declaration.
    Package("plugin_nodecl.rsc", "<plugin><name><en>a</en></name><description><en>b</en></description></plugin>");
    Package("plugin_nometa.rsc", "");
    // Same meta as plugin_ok, so the absent program alone makes the difference.
    Package("plugin_noprogram.rsc", Meta, false);
    Package("plugin_ok.rsc", Meta);
    wxFFileOutputStream notZip(dir + "/plugin_text.rsc");
    notZip.Write("not a zip", 9);
    // The stream object lives until the test ends, so without this the bytes could still sit in
    // its buffer during the scan.
    notZip.Close();
    chmod((dir + "/plugin_text").fn_str(), 0755);
    auto result = WTPluginScan::Scan(dir, "en");
    // Packages counts the .rsc files found, listed or not: six from Package and the one that is no
    // zip.
    EXPECT_EQ(result.packages, 7u);
    ASSERT_EQ(result.descriptions.size(), 1u);
    EXPECT_TRUE(result.descriptions[0].programPath.EndsWith("plugin_ok"));
}

// A package without a measuringmodes element is still listed, with an empty mode set.
TEST_F(ScanTest, APackageWithoutModesClaimsNone)
{
    Package("plugin_nomodes.rsc",
            "<?xml version=\"1.0\" ?><plugin><name><en>a</en></name><description><en>b</en>"
            "</description></plugin>");
    auto result = WTPluginScan::Scan(dir, "en");
    ASSERT_EQ(result.descriptions.size(), 1u);
    EXPECT_TRUE(result.descriptions[0].modes.IsEmpty());
}

TEST_F(ScanTest, AnEmptyDirectoryFindsNoPackage)
{
    EXPECT_EQ(WTPluginScan::Scan(dir, "en").packages, 0u);
    // A directory that does not exist gives the same zero as an empty one, not a failure.
    EXPECT_EQ(WTPluginScan::Scan(dir + "/missing", "en").packages, 0u);
}

class LaunchTest : public ::testing::Test
{
protected:
    LaunchTest() : host(owner, &owner)
    {
        WTPluginDescription grid;
        grid.name = "Table";
        // The blank in the path shows whether a link is unescaped and the program passed on as one
        // argument.
        grid.programPath = "/app/plugins/plugin grid";
        grid.modes = KMXModeSet(wxString("0;3"));
        host.SetDescriptions({grid});
        // Stands in for the real process start; returning true tells the host that the program
        // runs.
        host.SetStarter([this](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return true;
        });
        host.OpenServer(0, 0);
    }

    // Must stay above host: members are built in the order of declaration, and host is constructed
    // with owner.
    FakeHostOwner owner;
    WTPluginHost host;
    std::vector<std::vector<std::string>> started;
};

TEST_F(LaunchTest, StartsTheScannedProgramAsAnArgumentVector)
{
    owner.connected = true;
    // Mode 3 is one of the two the description lists, so the mode check lets the start through.
    owner.measuringMode = 3;
    EXPECT_TRUE(host.StartFromLink("kmx://plugins/start?/app/plugins/plugin%20grid"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"/app/plugins/plugin grid", "-p",
                                                    std::to_string(host.GetPort())}));
}

TEST_F(LaunchTest, RefusalsStartNothing)
{
    struct Row
    {
        const char* name;
        const char* link;
        int mode;
        bool connected;
        int measuringMode;
        WTHostLog level;
        const char* text;
    };
    // The second row has an instrument connected, but in mode 1, which "0;3" lacks. The fourth
    // link begins with a scanned path and goes on, so the whole path has to match, not its
    // beginning.
    const Row rows[] = {
        {"no instrument, no recording", "kmx://plugins/start?/app/plugins/plugin grid", WTCtrlMode::kConfig, false,
         0, WTHostLog::Warning, "You cannot start plugins"},
        {"a mode the package does not list", "kmx://plugins/start?/app/plugins/plugin grid",
         WTCtrlMode::kInteractive, true, 1, WTHostLog::Error, "requires one of the following modes"},
        {"a program the scan did not find", "kmx://plugins/start?/bin/sh", WTCtrlMode::kViewRecord, true, 0,
         WTHostLog::Warning, "not among the plugins found"},
        {"a program that only contains a scanned path", "kmx://plugins/start?/app/plugins/plugin grid2",
         WTCtrlMode::kViewRecord, true, 0, WTHostLog::Warning, "not among the plugins found"},
        // The message shows in a bubble: the link's program is text there, never markup.
        {"a program named with markup", "kmx://plugins/start?%3Ca%20href=%22kmx://search%22%3Ex%3C/a%3E",
         WTCtrlMode::kViewRecord, true, 0, WTHostLog::Warning,
         "'&lt;a href=&quot;kmx://search&quot;&gt;x&lt;/a&gt;' is not among"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Several rows expect the same text; an earlier row's message must not satisfy a later
        // one.
        owner.logs.clear();
        owner.mode = row.mode;
        owner.connected = row.connected;
        owner.measuringMode = row.measuringMode;
        EXPECT_FALSE(host.StartFromLink(row.link));
        EXPECT_TRUE(owner.Logged(row.level, row.text));
    }
    EXPECT_TRUE(started.empty());
}

// Measuring mode -1 is not in "0;3" and no instrument is connected, yet the start succeeds:
// viewing a record lifts both conditions. The program must still be a scanned one, as the refusals
// in the same mode show.
TEST_F(LaunchTest, WhileViewingEveryPluginStarts)
{
    owner.mode = WTCtrlMode::kViewRecord;
    owner.connected = false;
    owner.measuringMode = -1;
    EXPECT_TRUE(host.StartFromLink("kmx://plugins/start?/app/plugins/plugin grid"));
    EXPECT_EQ(started.size(), 1u);
}

TEST(StartProgram, RunsWithoutAShell)
{
    const wxString marker = wxFileName::CreateTempFileName("launch");
    wxRemoveFile(marker);
    // A blank and a quote in an argument stay inside it.
    ASSERT_TRUE(WTStartProgram({"/usr/bin/touch", std::string(marker.fn_str()) + " 'x"}));
    // The program runs on its own after the start, so its file is awaited for up to 200 times 10
    // ms, about two seconds.
    for (int i = 0; i < 200 && !wxFileExists(marker + " 'x"); ++i)
        wxMilliSleep(10);
    EXPECT_TRUE(wxFileExists(marker + " 'x"));
    wxRemoveFile(marker + " 'x");
    // A program that cannot be executed is reported to the caller as false.
    EXPECT_FALSE(WTStartProgram({"/nonexistent/program"}));
}

TEST(StartProgram, APluginLearnsWhichControllerStartedIt)
{
    // A value inherited from whoever started this process is replaced by this process's own;
    // other programs get the environment as it is.
    setenv(kWTStartedByVariable, "1:1", 1);
    const wxString marker = wxFileName::CreateTempFileName("startedby");
    const std::string out(marker.fn_str());
    // The argument after the script becomes $0, so the output path needs no quoting inside the
    // script. printf %s adds no line end, which lets the text be compared exactly.
    const std::string script = "printf %s \"$" + std::string(kWTStartedByVariable) + "\" > \"$0\"";
    for (const bool plugin : {true, false}) {
        // Otherwise the second round would read the text the first one left.
        wxRemoveFile(marker);
        const std::vector<std::string> argv{"/bin/sh", "-c", script, out};
        ASSERT_TRUE(plugin ? WTStartPluginProgram(argv) : WTStartProgram(argv));
        wxString text;
        // The shell creates the file before printf fills it, so an empty file means not yet
        // written; the wait ends after about five seconds.
        for (int i = 0; i < 500 && text.empty(); ++i) {
            wxMilliSleep(10);
            wxFFile file(marker, "rb");
            if (file.IsOpened())
                file.ReadAll(&text);
        }
        EXPECT_EQ(text.utf8_string(), plugin ? WTOwnStartedByValue() : std::string("1:1")) << plugin;
    }
    wxRemoveFile(marker);
    // The variable belongs to the whole test process and would reach programs started by later
    // tests.
    unsetenv(kWTStartedByVariable);
    WTProcessStamp stamp;
    ASSERT_TRUE(WTParseStartedBy(WTOwnStartedByValue().c_str(), stamp));
    EXPECT_EQ(stamp.pid, static_cast<long>(getpid()));
    char path[40];
    WTProcessStatPath(stamp.pid, path);
    EXPECT_TRUE(WTStampedProcessLives(path, stamp.start));
    EXPECT_FALSE(WTStampedProcessLives(path, stamp.start + 1)) << "a later process with the same number";
    // The program's name, which stands in the same line, may hold blanks and parentheses.
    char name[17] = {};
    prctl(PR_GET_NAME, name);
    // A reader that took the first closing parenthesis as the end of the name would miscount the
    // fields after it. The name has 13 characters, within the 15 the kernel keeps.
    prctl(PR_SET_NAME, "a) b (c ) 7 8");
    EXPECT_TRUE(WTStampedProcessLives(path, stamp.start));
    prctl(PR_SET_NAME, name);
    EXPECT_FALSE(WTStartPluginProgram({"/nonexistent/program"}));
}

// Each shipped package names and describes its plug-in once per language: the scan takes the
// first text of a language, so a second one is a text nobody sees and nobody keeps right.
TEST(ShippedPackages, HoldOneNameAndOneDescriptionPerLanguage)
{
    const char* source = std::getenv("WT_SOURCE_DIR");
    // Stops here because a std::string must not be built from a null pointer.
    ASSERT_NE(source, nullptr);
    int packages = 0;
    // The list is fixed: a new plug-in is checked once its directory is added here and the count
    // at the end is raised.
    for (const char* plugin : {"curves", "grid", "orders", "readout", "setup"}) {
        const std::string path = std::string(source) + "/plugin/" + plugin + "/package/meta.xml";
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile(path.c_str())) << path;
        ++packages;
        const TiXmlElement* root = document.RootElement();
        ASSERT_NE(root, nullptr);
        for (const char* part : {"name", "description"}) {
            const TiXmlElement* element = root->FirstChildElement(part);
            ASSERT_NE(element, nullptr) << path << " " << part;
            for (const char* language : {"en", "de"}) {
                int count = 0;
                // Walks the direct children with this language's tag, so a missing text (0) fails
                // just as a doubled one (2) does.
                for (const TiXmlElement* e = element->FirstChildElement(language); e;
                     e = e->NextSiblingElement(language))
                    ++count;
                EXPECT_EQ(count, 1) << plugin << " " << part << " " << language;
            }
        }
    }
    EXPECT_EQ(packages, 5);
}

} // namespace
} // namespace ovk::test
