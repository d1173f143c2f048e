// The four setup pages the simulator serves parse into the trees the instrument means.
#include "KMXDTestLog.h"

#include "dialogdesc/KMXDLex.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Returns the page's bytes as they are on disk. Without WT_SOURCE_DIR the path starts at the
// working directory. A file that does not open is reported with EXPECT_TRUE because a fatal
// assertion needs a function returning void.
std::string ReadPage(const std::string& name)
{
    const char* src = std::getenv("WT_SOURCE_DIR");
    const std::string path = std::string(src ? src : ".") + "/data/remotemenu/" + name;
    // Binary mode keeps line ends unchanged, which matters because the parser takes a carriage
    // return as part of a token.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Indexed directly by kind(), so the names must stand in the order of the kinds' numbers, 0 to 15,
// and a new kind needs its name at the matching position.
const char* KeywordOf(int kind)
{
    static const char* const names[] = {"HANDLER", "SIZABLE", "CONTAINER", "BOXSIZER",
                                        "GRIDSIZER", "NOTEBOOK", "NBPAGE", "CHOICE", "TEXT",
                                        "INPUT", "DATE", "TIME", "CHECK", "SPIN", "BUTTON",
                                        "OPTION"};
    return names[kind];
}

// The tree as keyword#ID(children...), ID left out when 0.
std::string Shape(const KMXDHandler& e, std::set<int>& kinds)
{
    kinds.insert(e.kind());
    std::string s = KeywordOf(e.kind());
    if (e.GetId() != 0)
        s += "#" + std::to_string(e.GetId());
    // A container without children prints like a leaf, with no brackets. An OPTION is a child of
    // its CHOICE, so choices take this branch too.
    if (const auto* c = dynamic_cast<const KMXDHContainer*>(&e); c && c->GetChildCount()) {
        s += "(";
        for (std::size_t i = 0; i < c->GetChildCount(); ++i)
            s += (i ? "," : "") + Shape(*c->GetChild(i), kinds);
        s += ")";
    }
    return s;
}

class FixturesTest : public KMXDLogTest
{
protected:
    // Filled by Shape. gtest builds a new fixture object for each test, so the set starts empty
    // and only the last test, which walks all four pages, checks it.
    std::set<int> kinds;
};

TEST_F(FixturesTest, Measure)
{
    ASSERT_TRUE(Parse(ReadPage("measure.txt"))) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Shape(*Top(), kinds),
              "BOXSIZER#1(GRIDSIZER#2(TEXT,CHOICE#10(OPTION,OPTION,OPTION),TEXT,INPUT#11,TEXT,"
              "SPIN#12),CHECK#13,BUTTON#14)");
    EXPECT_TRUE(As<KMXDHBoxSizer>(Top()).IsVertical());
    auto& choice = As<KMXDHChoice>(Doc().FindHandler(10));
    EXPECT_EQ(choice.GetActive(), 0);
    EXPECT_EQ(choice.GetOption(2)->GetIface(), "MODE HARM");
    // An input's value stays text, so the decimal comma survives.
    EXPECT_EQ(As<KMXDHInput>(Doc().FindHandler(11)).GetValue(), "0,5");
    auto& spin = As<KMXDHSpin>(Doc().FindHandler(12));
    EXPECT_EQ(spin.GetMin(), 1);
    EXPECT_EQ(spin.GetMax(), 64);
    auto& check = As<KMXDHCheck>(Doc().FindHandler(13));
    EXPECT_EQ(check.GetLabel(), wxString::FromUTF8("Gl\u00e4ttung aktiv"));
    EXPECT_EQ(check.GetAffects(), (std::vector<int>{11, 12}));
    EXPECT_EQ(As<KMXDHButton>(Doc().FindHandler(14)).GetIface(), "!MENU APPLY");
}

TEST_F(FixturesTest, Ranges)
{
    ASSERT_TRUE(Parse(ReadPage("ranges.txt"))) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Shape(*Top(), kinds),
              "BOXSIZER#100(NOTEBOOK#101(NBPAGE#102(GRIDSIZER#103(TEXT,CHOICE#110(OPTION,OPTION,"
              "OPTION,OPTION),TEXT,INPUT#111)),NBPAGE#104(GRIDSIZER#105(TEXT,CHOICE#120(OPTION,"
              "OPTION,OPTION),TEXT,CHECK#121))))");
    auto& nb = As<KMXDHNotebook>(Doc().FindHandler(101));
    EXPECT_EQ(nb.GetActive(), 0);
    EXPECT_EQ(nb.GetW(), 1);
    EXPECT_EQ(As<KMXDHNBPage>(nb.GetChild(1)).GetLabel(), "Current");
    auto& grid = As<KMXDHGridSizer>(Doc().FindHandler(103));
    EXPECT_EQ(grid.GetGrowRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(As<KMXDHChoice>(Doc().FindHandler(110)).GetOption(2)->GetLabel(), "300");
    // Active options count from 0, so -1 means that none of the three is selected.
    EXPECT_EQ(As<KMXDHChoice>(Doc().FindHandler(120)).GetActive(), -1);
}

TEST_F(FixturesTest, Misc)
{
    ASSERT_TRUE(Parse(ReadPage("misc.txt"))) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Shape(*Top(), kinds),
              "BOXSIZER#200(GRIDSIZER#201(TEXT,DATE#210,TEXT,TIME#211),TEXT,INPUT#212,"
              "BOXSIZER(SPIN#213,BUTTON#214))");
    EXPECT_EQ(As<KMXDHDate>(Doc().FindHandler(210)).GetValue(), "24.12.2008");
    EXPECT_EQ(As<KMXDHTime>(Doc().FindHandler(211)).GetValue(), "12:30:00");
    auto& input = As<KMXDHInput>(Doc().FindHandler(212));
    EXPECT_TRUE(input.IsMultiline());
    EXPECT_EQ(input.GetValue(), wxString::FromUTF8("Pr\u00fcfstand 3"));
    // The way back gives one byte per character, 0xFC for the u umlaut. The literal is split
    // because the 'f' that follows is a hex digit and would be read into the escape.
    EXPECT_EQ(KMXDToLatin1(input.GetValue()), "Pr\xFC" "fstand 3");
    EXPECT_FALSE(Doc().FindHandler(214)->IsEnabled());
    // This text has no ID, so FindHandler cannot pick it out; it is reached by position, as child
    // 1 after the grid sizer.
    auto& text = As<KMXDHText>(As<KMXDHBoxSizer>(Top()).GetChild(1));
    EXPECT_EQ(text.GetBorder(), 5);
    EXPECT_EQ(text.GetLabel(), wxString::FromUTF8("Benutzertext (Gr\u00f6\u00dfe, \u00b0C, \u00b5s)"));
}

TEST_F(FixturesTest, IoSettings)
{
    ASSERT_TRUE(Parse(ReadPage("iosettings.txt"))) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Shape(*Top(), kinds),
              "BOXSIZER#300(GRIDSIZER#301(TEXT,CHOICE#310(OPTION,OPTION,OPTION,OPTION),TEXT,"
              "SPIN#311,TEXT,CHECK#312),BUTTON#313)");
    EXPECT_EQ(As<KMXDHChoice>(Doc().FindHandler(310)).GetActive(), 3);
    EXPECT_EQ(As<KMXDHSpin>(Doc().FindHandler(311)).GetMax(), 30);
}

TEST_F(FixturesTest, TogetherTheyUseEveryKindAndNoDoubleQuote)
{
    for (const char* page : {"measure.txt", "ranges.txt", "misc.txt", "iosettings.txt"}) {
        const std::string text = ReadPage(page);
        // The simulator sends a description between double quotes, so one inside a page would be
        // taken for the end of the text.
        EXPECT_EQ(text.find('"'), std::string::npos) << page;
        ASSERT_TRUE(Parse(text)) << page;
        // Called only for its side effect of adding the page's kinds to the set.
        Shape(*Top(), kinds);
    }
    // Of the 16 names in KeywordOf, HANDLER, SIZABLE and CONTAINER occur in no page, which leaves
    // 13.
    EXPECT_EQ(kinds.size(), 13u);
}

} // namespace
