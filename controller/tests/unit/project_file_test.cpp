// The ".wtp" file as it is written and read back: the archive's entries, the exact document
// of a small project, every element through a save and a load, and the same bytes under a
// German locale.
#include "ProjectArchive.h"

#include "tests/support/WTTimeZoneScope.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <locale>

using namespace ovk;
using wttest::ReadArchive;
using wttest::TempDir;

namespace {

// 2009-01-05 07:08:09 UTC, January so that month 0 is seen.
const std::int64_t kSavedAt = wttest::TimeZoneScope::Utc(2009, 1, 5, 7, 8, 9);

// The clock gives the same second on each call, so two saves of equal projects carry equal times
// and their documents can be compared byte for byte.
WTProject::Clock FixedClock()
{
    return [] { return kSavedAt; };
}

KMXConfigValueList SmallConfiguration()
{
    KMXConfigValueList list;
    KMXConfigValueArray values;
    // The first three entries do not come back as values after a load: *IDN, DATE and TIME surface
    // through GetIdentification, GetDate and GetTime, and only AVER stays in the list.
    values.Add(KMXConfigValue("*IDN", "0;1;2;3;4", 0, 1, true, 0, "OVK,KMX8,12345,4.066"));
    values.Add(KMXConfigValue("DATE", "0;1;2;3;4", 0, 1, false, 1, "2008,03,17"));
    values.Add(KMXConfigValue("TIME", "0;1;2;3;4", 0, 1, false, 2, "14,05,09"));
    values.Add(KMXConfigValue("AVER", "0;1;2;3;4", 0, 1, false, 3, "1"));
    list.SetValues(values);
    return list;
}

// The path is set but nothing is written, so a caller can use Save() without an argument. The
// first test compares the outcome with project_small.xml, so a changed value here needs the same
// change in that data file.
WTProject SmallProject(const wxString& path)
{
    WTProject p;
    p.SetClock(FixedClock());
    p.SetPath(path);
    p.SetGeometry(10, 20, 1024, 768);
    p.SetPluginPanelExpanded(true);
    p.SetDevice(DeviceData("OVK,KMX8,12345,4.066", "/dev/ttyS0", 38400, KMX_IF_SERIAL));
    p.GetConfiguration() = SmallConfiguration();
    p.AddPlugin("/opt/wattora/readout", "<?xml version=\"1.0\" ?>\n<config />\n");
    return p;
}

WTRequest Voltage()
{
    WTRequest r;
    r.Set("U", "UTRMS", KMXModeSet(31), 2, "V", 1, -1, -1);
    return r;
}

// A project with something in every element.
WTProject FullProject(const DeviceData& device)
{
    // No path is set here, so callers have to pass one to Save.
    WTProject p;
    p.SetClock(FixedClock());
    p.SetGeometry(-5, 7, 1280, 900);
    p.SetPluginPanelExpanded(true);
    p.SetDevice(device);
    RecordingTriggerList& t = p.GetTriggerProgram();
    t.AddTimeTrigger(wxDateTime(2, wxDateTime::Mar, 2009, 14, 30, 0), RecordStart);
    t.AddDurationTrigger(wxTimeSpan::Seconds(90), RecordStop);
    t.AddDigitalInputsTrigger({1, 2}, {true, false}, {1}, RecordStart);
    // The limit has a fraction on purpose: a German number format would write 230.5 as 230,5, and
    // the locale test looks for the point.
    t.AddMeasuringValueTrigger(Voltage(), 5, 230.5, RecordStop);
    p.GetConfiguration() = SmallConfiguration();
    // The byte e4 is an a-umlaut in ISO 8859-1 but not valid UTF-8 on its own, so this text
    // survives only if it is carried as raw bytes.
    p.AddPlugin("/opt/wattora/curves", "<?xml version=\"1.0\" encoding=\"iso8859-1\" ?>\n<config a=\"\xe4\" />\n");
    // The ampersand has to be escaped to stand in an XML document, and the empty configuration
    // covers a plugin with nothing to store.
    p.AddPlugin("/opt/wattora/my grid & more", "");
    return p;
}

// Relies on project.xml being the first entry, which the first test asserts. An archive without
// entries gives an empty string, because front() on an empty vector is undefined.
std::string ProjectXml(const std::string& path)
{
    const auto entries = ReadArchive(path);
    return entries.empty() ? std::string() : entries.front().bytes;
}

} // namespace

TEST(ProjectFile, SmallProjectIsTheDocumentOfTheFileFormat)
{
    wttest::TimeZoneScope utc("UTC");
    const std::string path = TempDir() + "/small.wtp";
    WTProject p = SmallProject(path);
    ASSERT_TRUE(p.Save()) << p.GetLastError();

    // The times of the entries are checked with a tolerance of 1 because kSavedAt ends in second
    // 9, which is odd: two-second steps can hold only 8 or 10.
    const auto entries = ReadArchive(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "project.xml");
    EXPECT_EQ(entries[1].name, "plugin_0.xml");
    // A comparison of bytes, so white space and the order of attributes count as well as the
    // content.
    EXPECT_EQ(entries[0].bytes, wttest::ReadBytes(wttest::SourceFile("controller/tests/unit/data/project_small.xml")));
    EXPECT_EQ(entries[1].bytes, "<?xml version=\"1.0\" ?>\n<config />\n");
    // Zip stores local time in two-second steps.
    for (const auto& e : entries)
        EXPECT_LE(std::llabs(static_cast<long long>(e.time) - kSavedAt), 1) << e.name;
}

TEST(ProjectFile, EveryElementSurvivesASaveAndALoad)
{
    // One device for each of four interface kinds. The external one has -1 as its number and must
    // still load as valid.
    const DeviceData devices[] = {
        DeviceData("OVK,KMX8,12345,4.066", "/dev/ttyUSB0", 115200, KMX_IF_SERIAL),
        DeviceData("OVK,KMX6,777,3.5", "gpib0", 7, KMX_IF_GPIB),
        DeviceData("OVK,KMX2,5,3.131", "gpib1", 12, KMX_IF_GPIB_BUFFERED),
        DeviceData("OVK,KMX8,9,4.1", "ext", -1, KMX_IF_EXTERNAL),
    };
    for (const DeviceData& device : devices) {
        SCOPED_TRACE(device.ToString().ToStdString());
        // Each pass uses the same file name, so from the second device on the save also replaces
        // an existing project.
        const std::string path = TempDir() + "/full.wtp";
        WTProject saved = FullProject(device);
        ASSERT_TRUE(saved.Save(path)) << saved.GetLastError();

        WTProject loaded;
        ASSERT_TRUE(loaded.Load(path)) << loaded.GetLastError();
        EXPECT_EQ(loaded.GetPath(), path);
        EXPECT_EQ(loaded.GetName(), "full");
        EXPECT_EQ(loaded.GetVersion(), "1.13");
        ASSERT_TRUE(loaded.HasSavedAt());
        EXPECT_EQ(loaded.GetSavedAt(), kSavedAt);
        EXPECT_TRUE(loaded.HasDevice());
        EXPECT_EQ(loaded.GetDevice(), device);
        EXPECT_TRUE(loaded.GetDevice().IsValid());
        EXPECT_EQ(loaded.GetX(), -5);
        EXPECT_EQ(loaded.GetY(), 7);
        EXPECT_EQ(loaded.GetWidth(), 1280);
        EXPECT_EQ(loaded.GetHeight(), 900);
        EXPECT_TRUE(loaded.IsPluginPanelExpanded());
        // The triggers are compared by their descriptions; the count of 4 that follows rules out
        // two lists that match because both are empty.
        EXPECT_EQ(loaded.GetTriggerProgram().GetAllDescriptions(), saved.GetTriggerProgram().GetAllDescriptions());
        EXPECT_EQ(loaded.GetTriggerProgram().GetTriggerCount(), 4u);

        // The section keeps the identity and the clock apart from the values it sends back.
        const KMXConfigValueList& c = loaded.GetConfiguration();
        EXPECT_EQ(c.GetIdentification(), "OVK,KMX8,12345,4.066");
        EXPECT_EQ(c.GetDate(), "2008/03/17");
        EXPECT_EQ(c.GetTime(), "14:05:09");
        // Four values went in and three moved to their own fields, which leaves 4 - 3 = 1. The
        // assertion stops the test before index 0 is read from an empty list.
        ASSERT_EQ(c.GetValues().GetCount(), 1u);
        EXPECT_EQ(c.GetValues()[0].GetName(), "AVER");

        ASSERT_EQ(loaded.GetPlugins().size(), 2u);
        EXPECT_EQ(loaded.GetPlugins(), saved.GetPlugins());
        EXPECT_EQ(loaded.GetPlugins()[1].number, 1);

        // Saved again at the same time, a loaded project writes what it reads back. (Not the
        // first file's bytes: a request read back counts for every mode, and the settings keep
        // the identity and the clock in fields that the section's writer does not take.)
        loaded.SetClock(FixedClock());
        const std::string again = TempDir() + "/again.wtp", twice = TempDir() + "/twice.wtp";
        ASSERT_TRUE(loaded.Save(again));
        WTProject reloaded;
        reloaded.SetClock(FixedClock());
        ASSERT_TRUE(reloaded.Load(again));
        ASSERT_TRUE(reloaded.Save(twice));
        EXPECT_EQ(ProjectXml(twice), ProjectXml(again));
        EXPECT_EQ(loaded.GetPath(), path) << "saving a copy keeps the project's own file";
    }
}

TEST(ProjectFile, AProjectWithoutPluginsOrDeviceHoldsOnlyItsDocument)
{
    const std::string path = TempDir() + "/bare.wtp";
    WTProject p;
    p.SetClock(FixedClock());
    ASSERT_TRUE(p.Save(path));
    // A project without a path takes the one it is first saved to, while one that already has a
    // path keeps it, as the test above checks.
    EXPECT_EQ(p.GetPath(), path);
    EXPECT_EQ(p.GetName(), "bare");

    const auto entries = ReadArchive(path);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "project.xml");
    EXPECT_EQ(entries[0].bytes.find("<device"), std::string::npos);
    // An empty trigger program is still written, as an empty element, whereas a missing device
    // leaves no element at all.
    EXPECT_NE(entries[0].bytes.find("<recordingtriggerlist />"), std::string::npos);

    WTProject loaded;
    ASSERT_TRUE(loaded.Load(path)) << loaded.GetLastError();
    EXPECT_FALSE(loaded.HasDevice());
    EXPECT_TRUE(loaded.GetPlugins().empty());
    // No geometry was set on the saved project, so 800 by 600 is what such a project reads back
    // as.
    EXPECT_EQ(loaded.GetWidth(), 800);
    EXPECT_EQ(loaded.GetHeight(), 600);
    EXPECT_FALSE(loaded.IsPluginPanelExpanded());
}

TEST(ProjectFile, SaveNeedsAPathAndAFailedSaveKeepsTheOldFile)
{
    WTProject nameless;
    EXPECT_FALSE(nameless.Save());
    EXPECT_EQ(nameless.GetPath(), "");
    EXPECT_FALSE(nameless.GetLastError().empty());

    const std::string path = TempDir() + "/kept.wtp";
    WTProject first = SmallProject(path);
    ASSERT_TRUE(first.Save());
    const std::string before = wttest::ReadBytes(path);

    // A full disk, as far as this process is concerned: every write past a few bytes fails.
    WTProject second;
    second.AddPlugin("/opt/wattora/grid", std::string(200000, 'x'));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write return an error
    // that Save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Only the soft limit drops, so the process may raise it again without privileges. A zip of a
    // single entry needs 30 + 46 + 22 = 98 bytes for its records alone, so 64 cannot hold it.
    tiny.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &tiny);
    // The result is kept and checked after the limit is restored: the limit holds for the whole
    // process, and a failed ASSERT here would return with it still in force.
    const bool saved = second.Save(path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(second.GetLastError().empty());
    EXPECT_EQ(second.GetPath(), "") << "a project that could not be saved there does not live there";
    EXPECT_EQ(wttest::ReadBytes(path), before);

    // Saving over a folder fails too, and leaves the folder.
    WTProject third;
    EXPECT_FALSE(third.Save(TempDir()));
}

TEST(ProjectFile, TheSameBytesUnderAGermanLocale)
{
    // The same file name in two folders, so that only the folder differs.
    const DeviceData device("OVK,KMX8,12345,4.066", "/dev/ttyS0", 38400, KMX_IF_SERIAL);
    ASSERT_TRUE(wxFileName::Mkdir(TempDir() + "/c", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(TempDir() + "/de", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    const std::string c = TempDir() + "/c/p.wtp", de = TempDir() + "/de/p.wtp";
    ASSERT_TRUE(FullProject(device).Save(c));
    WTProject fromC;
    ASSERT_TRUE(fromC.Load(c));

    // A null result means the locale is missing and leaves the current one unchanged, so the skip
    // has nothing to restore. It also keeps the std::locale constructor below from throwing on an
    // unknown name.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    std::locale::global(std::locale("de_DE.UTF-8"));
    // Both results wait in variables until the locale is back to "C"; an ASSERT that returned
    // earlier would leave the German one to later tests.
    const bool saved = FullProject(device).Save(de);
    WTProject fromDe;
    const bool read = fromDe.Load(de);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");

    ASSERT_TRUE(saved);
    EXPECT_EQ(ProjectXml(de), ProjectXml(c));
    // Equal documents alone would also pass if both had lost the number, so this makes sure it is
    // there and written with a point.
    EXPECT_NE(ProjectXml(c).find("230.5"), std::string::npos);
    ASSERT_TRUE(read) << fromDe.GetLastError();
    // Drops the text before the first '|', the part that differs between the two folders. Without
    // a '|' in the description, substr would throw.
    const auto withoutPath = [](const WTProject& p) {
        const std::string d = wttest::Describe(p);
        return d.substr(d.find('|'));
    };
    EXPECT_EQ(withoutPath(fromDe), withoutPath(fromC));
}

TEST(ProjectFile, PathsWithSignsOfTheFileSystemSyntaxLoad)
{
    // In wxWidgets file system locations '#' and ':' separate the archive, the protocol and the
    // entry, and %41 is an escaped 'A', so an unescaped path would be taken apart or looked up as
    // "100A x.wtp". The fourth name has the signs in its folder too.
    for (const char* name : {"a#b.wtp", "100%41 x.wtp", "with:colon.wtp", "d:x#y/z.wtp", "\xc3\xa4 \xc3\xb6.wtp"}) {
        SCOPED_TRACE(name);
        const wxString path = wxString::FromUTF8(TempDir() + "/" + name);
        // Needed for "d:x#y", which does not exist yet; for the other names the folder is already
        // there.
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        WTProject p = SmallProject(path);
        ASSERT_TRUE(p.Save());
        WTProject loaded;
        ASSERT_TRUE(loaded.Load(path)) << loaded.GetLastError();
        ASSERT_EQ(loaded.GetPlugins().size(), 1u);
        // The configuration lies in an entry of its own, so this shows that the plugin's entry was
        // found under the odd path as well as project.xml.
        EXPECT_EQ(loaded.GetPlugins()[0].config, p.GetPlugins()[0].config);
    }
}
