// Loading ".wtp" files that are damaged, incomplete or hostile: each is refused and leaves the
// project as it was. Also the defaults of attributes that may be missing, the stored dates and
// the version checks a loaded project goes through.
#include "ProjectArchive.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <ctime>

using namespace ovk;
using wttest::TempDir;
using wttest::WriteArchive;

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// The first test compares the loaded configuration with this text as a whole, so the line break
// after the last tag has to come through the load as well.
const char* const kPluginConfig = "<?xml version=\"1.0\" ?>\n<config />\n";

// The hand-written document of a small project, the base every case below changes.
std::string GoodDocument()
{
    // Read from disk on each call, so a case edits a copy of its own.
    return wttest::ReadBytes(wttest::SourceFile("controller/tests/unit/data/project_small.xml"));
}

// Changes the first occurrence only. A text that is not found fails the running test, because
// otherwise a case whose edit no longer fits the document would load the unchanged project and say
// nothing about the damage it names. The check is an EXPECT, as gtest's ASSERT macros cannot be
// used in a function that returns a value.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Member names go into the archive as given, which is how the cases below store names like
// "../plugin_0.xml".
std::string Write(const std::string& name, const Members& members)
{
    const std::string path = TempDir() + "/" + name;
    WriteArchive(path, members);
    return path;
}

// The second member must be called plugin_0.xml, since that is the name in the document's file
// attribute.
std::string WriteGood(const std::string& name)
{
    return Write(name, {{"project.xml", GoodDocument()}, {"plugin_0.xml", kPluginConfig}});
}

// A project that already holds something, loaded from a file of its own.
WTProject Loaded()
{
    WTProject p;
    // Position 99 and the configuration "<before />" differ from what the bad files carry (10 and
    // kPluginConfig), so a refused load that had already taken over either of them shows up in the
    // comparison.
    const std::string path = Write("before.wtp", {{"project.xml", Replace(GoodDocument(), "xpos=\"10\"", "xpos=\"99\"")},
                                                  {"plugin_0.xml", "<before />"}});
    EXPECT_TRUE(p.Load(path)) << p.GetLastError();
    return p;
}

} // namespace

TEST(ProjectLoad, TheHandWrittenDocumentLoads)
{
    WTProject p;
    const std::string path = WriteGood("good.wtp");
    ASSERT_TRUE(p.Load(path)) << p.GetLastError();
    EXPECT_EQ(p.GetName(), "small");
    EXPECT_EQ(p.GetVersion(), "1.13");
    EXPECT_EQ(p.GetDevice(), DeviceData("OVK,KMX8,12345,4.066", "/dev/ttyS0", 38400, KMX_IF_SERIAL));
    EXPECT_EQ(p.GetX(), 10);
    EXPECT_EQ(p.GetHeight(), 768);
    // The document's plugins_hidden="1" is read as an expanded panel; without the attribute the
    // result is false, as the test of the defaults shows.
    EXPECT_TRUE(p.IsPluginPanelExpanded());
    ASSERT_EQ(p.GetPlugins().size(), 1u);
    EXPECT_EQ(p.GetPlugins()[0], (WTProjectPlugin{"/opt/wattora/readout", kPluginConfig, 0}));
    std::tm local{};
    const std::time_t t = static_cast<std::time_t>(p.GetSavedAt());
    // The document's hour="7" is expected back as hour 7 of local time. Breaking the time down in
    // UTC would shift it on machines in other zones.
    localtime_r(&t, &local);
    // std::tm counts years from 1900 and months from 0, so 109 and 0 mean January 2009.
    EXPECT_EQ(local.tm_year, 109);
    EXPECT_EQ(local.tm_mon, 0);
    EXPECT_EQ(local.tm_mday, 5);
    EXPECT_EQ(local.tm_hour, 7);
    EXPECT_EQ(local.tm_sec, 9);
}

TEST(ProjectLoad, EveryRefusalLeavesTheProjectAsItWas)
{
    struct Case
    {
        const char* what;
        // Applied in order, each to the result of the one before. "another root" needs two edits:
        // with both tags renamed the XML stays well-formed, and the refusal is about the element's
        // name.
        std::vector<std::pair<std::string, std::string>> edits;
        // A member of that name is in the archive as well: the name itself is refused.
        const char* alsoStored = nullptr;
    };
    // Several entries rest on what the good document holds. Its device is serial (type 0) and has
    // a baud rate, so changing the type to 1 or 2 gives a GPIB device that lacks its address.
    // Months count from 0, which makes 12 the first value beyond December, as 32 is the first day
    // beyond the longest month.
    const Case documents[] = {
        {"malformed XML", {{"<controllergui xpos", "<controllergui <xpos"}}},
        {"unclosed root", {{"</project>", ""}}},
        {"another root", {{"<project name", "<projekt name"}, {"</project>", "</projekt>"}}},
        {"no controllergui", {{"<controllergui", "<gui"}}},
        {"no date", {{"<date ", "<datum "}}},
        {"date without day", {{" day=\"5\"", ""}}},
        {"month 12", {{"month=\"0\"", "month=\"12\""}}},
        {"day 32", {{"day=\"5\"", "day=\"32\""}}},
        {"no time", {{"<time ", "<zeit "}}},
        {"time without second", {{" second=\"9\"", ""}}},
        {"hour not a number", {{"hour=\"7\"", "hour=\"x\""}}},
        {"device without idn", {{"<device idn=\"OVK,KMX8,12345,4.066\"", "<device"}}},
        {"serial device without baud", {{" baud=\"38400\"", ""}}},
        {"GPIB device without address", {{"type=\"0\"", "type=\"1\""}}},
        {"buffered GPIB device without address", {{"type=\"0\"", "type=\"2\""}}},
        {"unknown interface", {{"type=\"0\"", "type=\"7\""}}},
        {"no interface", {{" type=\"0\"", ""}}},
        {"no recordingtriggerlist", {{"<recordingtriggerlist />", ""}}},
        {"bad trigger",
         {{"<recordingtriggerlist />",
           "<recordingtriggerlist><durationtrigger action=\"RecordStop\" duration=\"soon\" /></recordingtriggerlist>"}}},
        {"plugin without file", {{" file=\"plugin_0.xml\"", ""}}},
        {"plugin without exec", {{" exec=\"/opt/wattora/readout\"", ""}}},
        {"plugin member missing", {{"file=\"plugin_0.xml\"", "file=\"plugin_5.xml\""}}},
        {"member in a parent folder", {{"file=\"plugin_0.xml\"", "file=\"../plugin_0.xml\""}}, "../plugin_0.xml"},
        {"member in a sub-folder", {{"file=\"plugin_0.xml\"", "file=\"sub/plugin_0.xml\""}}, "sub/plugin_0.xml"},
        {"member naming a location", {{"file=\"plugin_0.xml\"", "file=\"plugin_0.xml#zip:plugin_0.xml\""}}, "plugin_0.xml#zip:plugin_0.xml"},
        {"member absolute", {{"file=\"plugin_0.xml\"", "file=\"/etc/passwd\""}}, "/etc/passwd"},
    };
    // One project meets all the bad files in turn and its description is taken once, so a change
    // left behind by any of them fails that case.
    WTProject p = Loaded();
    const std::string before = wttest::Describe(p);
    int n = 0;
    for (const Case& c : documents) {
        // Names the case in failure messages, including those that come from Replace().
        SCOPED_TRACE(c.what);
        std::string document = GoodDocument();
        for (const auto& [from, to] : c.edits)
            document = Replace(document, from, to);
        Members members = {{"project.xml", document}, {"plugin_0.xml", kPluginConfig}};
        if (c.alsoStored)
            members.push_back({c.alsoStored, kPluginConfig});
        // The counter gives each case its own file, bad0.wtp, bad1.wtp and so on, so none reads
        // the archive of another.
        const std::string path = Write("bad" + std::to_string(n++) + ".wtp", members);
        EXPECT_FALSE(p.Load(path));
        EXPECT_FALSE(p.GetLastError().empty());
        EXPECT_EQ(wttest::Describe(p), before);
    }

    // Files that are no (whole) project archive.
    const std::string good = wttest::ReadBytes(WriteGood("whole.wtp"));
    // An exclusive or with a value other than zero changes the byte whatever it was, so the copy
    // differs from the good archive in exactly one byte.
    std::string corrupted = good;
    corrupted[60] = static_cast<char>(corrupted[60] ^ 0x5a); // inside the compressed document
    const std::string text = TempDir() + "/text.wtp", half = TempDir() + "/half.wtp",
                      cut = TempDir() + "/cut.wtp", empty = TempDir() + "/empty.wtp",
                      bitflip = TempDir() + "/bitflip.wtp";
    // The document itself is good here; what is missing is the archive around it.
    wttest::WriteBytes(text, GoodDocument());
    wttest::WriteBytes(half, good.substr(0, good.size() / 2));
    // A zip archive ends with the record that leads to its directory, so even one byte less at the
    // end damages it.
    wttest::WriteBytes(cut, good.substr(0, good.size() - 1));
    wttest::WriteBytes(empty, "");
    wttest::WriteBytes(bitflip, corrupted);
    // The last two entries are intact archives that lack a member: first the document, then the
    // plugin_0.xml that the document names.
    const std::pair<const char*, std::string> files[] = {
        {"empty path", ""},
        {"no such file", TempDir() + "/missing.wtp"},
        {"a folder", TempDir()},
        {"not a zip", text},
        {"empty file", empty},
        {"truncated in half", half},
        {"last byte cut", cut},
        {"damaged document", bitflip},
        {"no project.xml", Write("nodoc.wtp", {{"plugin_0.xml", kPluginConfig}})},
        {"member missing", Write("nomember.wtp", {{"project.xml", GoodDocument()}})},
    };
    for (const auto& [what, path] : files) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(p.Load(path));
        EXPECT_EQ(wttest::Describe(p), before);
    }
}

TEST(ProjectLoad, MembersBeyondTheBoundsAreRefused)
{
    const std::string path = Write("big.wtp", {{"project.xml", GoodDocument()}, {"plugin_0.xml", std::string(5000, 'x')}});
    WTProject p;
    WTProjectLimits::SetMaxMemberBytes(4096);
    EXPECT_FALSE(p.Load(path));
    // The limits are static and outlive the project, so each is set back before the next is tried.
    // The load that succeeds below with this bound at 0 shows that 0 does not stand for "no bytes
    // allowed".
    WTProjectLimits::SetMaxMemberBytes(0);
    // Each member fits, both together do not.
    WTProjectLimits::SetMaxTotalBytes(GoodDocument().size() + 4999);
    EXPECT_FALSE(p.Load(path));
    // The members hold the document and 5000 characters. A bound of document size + 4999 is one
    // byte short, + 5000 fits exactly: unpacked sizes are added up, and reaching the bound is
    // still allowed.
    WTProjectLimits::SetMaxTotalBytes(GoodDocument().size() + 5000);
    EXPECT_TRUE(p.Load(path)) << p.GetLastError();
    WTProjectLimits::SetMaxTotalBytes(0);

    // A project naming more plug-ins than the controller would start.
    std::string many;
    // Runs kMaxPlugins + 1 times, and the good document already names one plug-in. All entries
    // point to the same stored member, so no missing member can be the cause of the refusal.
    for (size_t i = 0; i <= WTProjectLimits::kMaxPlugins; ++i)
        many += "<plugin file=\"plugin_0.xml\" exec=\"/opt/wattora/readout\" />\n";
    const std::string crowded = Write("crowded.wtp", {{"project.xml", Replace(GoodDocument(), "</project>", many + "</project>")},
                                                      {"plugin_0.xml", kPluginConfig}});
    EXPECT_FALSE(p.Load(crowded));
}

TEST(ProjectLoad, MissingOptionalPartsTakeTheDefaults)
{
    std::string document = GoodDocument();
    // The element stays and loses its attributes: they may be missing, whereas a document without
    // the element is refused.
    document = Replace(document, "<controllergui xpos=\"10\" ypos=\"20\" width=\"1024\" height=\"768\" plugins_hidden=\"1\" />",
                       "<controllergui />");
    document = Replace(document, " name=\"small\"", "");
    // Cuts the block from the stored settings up to the plug-in entry. The leading blanks belong
    // to the search texts, so this depends on the indentation of project_small.xml.
    const size_t from = document.find("    <KMXConfiguration>"), to = document.find("    <plugin ");
    document.erase(from, to - from);
    WTProject p;
    ASSERT_TRUE(p.Load(Write("defaults.wtp", {{"project.xml", document}, {"plugin_0.xml", kPluginConfig}})))
        << p.GetLastError();
    // Without a name attribute the name is taken from the file, defaults.wtp.
    EXPECT_EQ(p.GetName(), "defaults");
    EXPECT_EQ(p.GetX(), 0);
    EXPECT_EQ(p.GetY(), 0);
    EXPECT_EQ(p.GetWidth(), 800);
    EXPECT_EQ(p.GetHeight(), 600);
    EXPECT_FALSE(p.IsPluginPanelExpanded());
    EXPECT_TRUE(p.GetConfiguration().GetValues().IsEmpty());
    EXPECT_EQ(p.GetConfiguration().GetIdentification(), "");
}

TEST(ProjectLoad, MonthsCountFromZero)
{
    struct Case
    {
        const char* date;
        int mon;
        int mday;
    };
    // Both ends of the year: 0 is January and 11 is December. The value goes into tm_mon
    // unchanged, since std::tm counts the same way.
    for (const Case c : {Case{"<date year=\"2009\" month=\"0\" day=\"1\" />", 0, 1},
                         Case{"<date year=\"2008\" month=\"11\" day=\"31\" />", 11, 31}}) {
        TiXmlDocument doc;
        doc.Parse(c.date);
        std::tm t{};
        ASSERT_TRUE(WTProject::ReadDate(doc.RootElement(), t)) << c.date;
        EXPECT_EQ(t.tm_mon, c.mon);
        EXPECT_EQ(t.tm_mday, c.mday);
    }
    WTProject p;
    // The same through a whole load: the last day of 2009 must come back as 31 December and not
    // roll over into January 2010.
    const std::string document = Replace(GoodDocument(), "month=\"0\" day=\"5\"", "month=\"11\" day=\"31\"");
    ASSERT_TRUE(p.Load(Write("december.wtp", {{"project.xml", document}, {"plugin_0.xml", kPluginConfig}})));
    const std::time_t t = static_cast<std::time_t>(p.GetSavedAt());
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_year + 1900, 2009);
    EXPECT_EQ(local.tm_mon + 1, 12);
    EXPECT_EQ(local.tm_mday, 31);
}

TEST(ProjectVersion, NewerVersionsAreTheOnesToWarnAbout)
{
    struct Case
    {
        const char* text;
        int major;
        int minor;
        bool notNewer;
    };
    // The expected results fit a program version of 1.13. "1.1" has one digit after the point and
    // gives -1 for both parts, like the empty text and "v1.2". Such unreadable versions count as
    // not newer, so they bring no warning. In "1.13beta" the readable beginning is enough.
    const Case cases[] = {
        {"1.14", 1, 14, false}, {"2.00", 2, 0, false}, {"1.13", 1, 13, true},
        {"1.05", 1, 5, true},   {"0.99", 0, 99, true}, {"1.1", -1, -1, true},
        {"", -1, -1, true},     {"v1.2", -1, -1, true}, {"1.13beta", 1, 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVersionMajor(c.text), c.major);
        EXPECT_EQ(ParseVersionMinor(c.text), c.minor);
        EXPECT_EQ(IsVersionNotNewer(c.text), c.notNewer);
    }
    // The major number decides first: 0.99 is older than 1.00 although 99 is more than 0, and 2.00
    // is not older than 1.99. Equal versions are not older.
    EXPECT_TRUE(IsVersionOlder("1.05", "1.13"));
    EXPECT_TRUE(IsVersionOlder("0.99", "1.00"));
    EXPECT_FALSE(IsVersionOlder("1.13", "1.13"));
    EXPECT_FALSE(IsVersionOlder("2.00", "1.99"));

    // What a loaded project keeps: the first four characters, compared as above.
    WTProject p;
    const std::string document = Replace(GoodDocument(), "software_version=\"1.13\"", "software_version=\"2.00 beta\"");
    ASSERT_TRUE(p.Load(Write("newer.wtp", {{"project.xml", document}, {"plugin_0.xml", kPluginConfig}})));
    EXPECT_EQ(p.GetVersion(), "2.00");
    EXPECT_FALSE(IsVersionNotNewer(p.GetVersion()));
}
