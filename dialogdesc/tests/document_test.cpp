// The document: one parse per document, the ID map, the registry, the parent stack and the
// text encoding.
#include "KMXDTestLog.h"

#include "dialogdesc/KMXDLex.h"
#include "dialogdesc/KMXDRegistry.h"

#include <cstring>

namespace {

using Messages = std::vector<std::string>;

class DocumentTest : public KMXDLogTest {};

TEST_F(DocumentTest, ParsesOnceAndKeepsItsOwnText)
{
    std::string text = "TEXT LABEL=one";
    ASSERT_TRUE(Parse(text));
    text.assign(text.size(), 'x'); // the caller's buffer may change or go
    EXPECT_STREQ(Doc().GetSource(), "TEXT LABEL=one");
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel(), "one");

    EXPECT_FALSE(Doc().Parse("TEXT LABEL=two"));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel(), "one");

    // Even a failed first parse uses the document up.
    KMXDDocument failed;
    EXPECT_FALSE(failed.Parse("FOO"));
    ClearErrors();
    EXPECT_FALSE(failed.Parse("TEXT"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DocumentTest, IdMapFindsElementsAndRefusesDuplicates)
{
    ASSERT_TRUE(Parse("BOXSIZER ID=1 CHILDREN=4\n"
                      "TEXT ID=100 ID=100\n" // its own ID twice is fine
                      "TEXT ID=0\nTEXT\nTEXT ID=0\n"));
    auto& box = As<KMXDHBoxSizer>(Top());
    EXPECT_EQ(Doc().FindHandler(1), &box);
    EXPECT_EQ(Doc().FindHandler(100), box.GetChild(0));
    EXPECT_EQ(Doc().FindHandler(0), nullptr);
    EXPECT_EQ(Doc().FindHandler(2), nullptr);

    // IDs are per description.
    KMXDDocument other;
    ASSERT_TRUE(other.Parse("TEXT ID=100"));
    EXPECT_EQ(other.FindHandler(100), other.GetTopElement());
    EXPECT_EQ(Doc().FindHandler(100), box.GetChild(0));

    // Direct use of the map as the page uses it.
    EXPECT_FALSE(Doc().RegisterId(100, &box));
    EXPECT_TRUE(Doc().RegisterId(100, box.GetChild(0)));
    EXPECT_TRUE(Doc().RegisterId(1100, &box)); // beyond any bucket count
    EXPECT_EQ(Doc().FindHandler(1100), &box);
}

TEST_F(DocumentTest, ALaterIdPairMovesTheElementInTheMap)
{
    ASSERT_TRUE(Parse("BOXSIZER CHILDREN=2\nTEXT ID=5 ID=6\nTEXT ID=5\n"));
    auto& box = As<KMXDHBoxSizer>(Top());
    EXPECT_EQ(Doc().FindHandler(6), box.GetChild(0));
    EXPECT_EQ(Doc().FindHandler(5), box.GetChild(1));
}

TEST_F(DocumentTest, AFailedParseLeavesNoTreeAndNoIds)
{
    EXPECT_FALSE(Parse("BOXSIZER ID=1 CHILDREN=2\nTEXT ID=2\nTEXT ID=3 FOO=1"));
    EXPECT_EQ(Top(), nullptr);
    for (int id : {1, 2, 3})
        EXPECT_EQ(Doc().FindHandler(id), nullptr) << id;
}

TEST_F(DocumentTest, RegistryIsSortedAndMatchesWholeKeywordsOnly)
{
    std::vector<std::string> keywords;
    for (const auto& p : KMXDRegistry())
        keywords.emplace_back(p->GetKeyword(), p->GetLength());
    EXPECT_EQ(keywords, (std::vector<std::string>{"BOXSIZER", "BUTTON", "CHECK", "CHOICE", "DATE",
                                                  "GRIDSIZER", "INPUT", "NBPAGE", "NOTEBOOK",
                                                  "OPTION", "SPIN", "TEXT", "TIME"}));
    // Looked up twice: the second answer comes from the name cache and must be the same.
    for (int round = 0; round < 2; ++round) {
        for (const auto& k : keywords) {
            const std::string line = k + " ID=1\n";
            const KMXDHandler::plug* p = KMXDFindPlug(line.c_str());
            ASSERT_NE(p, nullptr) << k;
            EXPECT_EQ(std::string(p->GetKeyword()), k);
        }
    }
    EXPECT_TRUE(Errors().empty());
    for (const char* bad : {"BOX", "BOXSIZERX", "Text", "TEXT#", "", "\xE4"}) {
        ClearErrors();
        EXPECT_EQ(KMXDFindPlug(bad), nullptr) << bad;
        EXPECT_EQ(Errors().size(), 1u);
    }
    // The module builds the same registry when the toolkit keeps it.
    wxKMXDescMod module;
    EXPECT_TRUE(module.OnInit());
    module.OnExit();
    EXPECT_EQ(KMXDRegistry().size(), 13u);
}

TEST_F(DocumentTest, ParentStack)
{
    KMXDDocument doc;
    EXPECT_EQ(doc.TopParent(), nullptr);
    doc.PopParent(); // popping an empty stack is harmless
    auto* a = reinterpret_cast<wxWindow*>(0x1000);
    auto* b = reinterpret_cast<wxWindow*>(0x2000);
    doc.PushParent(a);
    doc.PushParent(b);
    EXPECT_EQ(doc.TopParent(), b);
    doc.PopParent();
    EXPECT_EQ(doc.TopParent(), a);
    doc.PopParent();
    EXPECT_EQ(doc.TopParent(), nullptr);
}

TEST_F(DocumentTest, Latin1LabelsSurviveTheRoundTrip)
{
    // Bytes as the instrument sends them: ä ö ü ß ° µ in ISO-8859-1.
    const std::string label = "Gl\xE4ttung \xF6 \xFC \xDF 20\xB0" "C 5\xB5s";
    ASSERT_TRUE(Parse("CHECK LABEL='" + label + "' IFACE='SET \xE4@'"));
    const wxString shown = As<KMXDHCheck>(Top()).GetLabel();
    EXPECT_EQ(shown, wxString::FromUTF8("Gl\u00e4ttung \u00f6 \u00fc \u00df 20\u00b0C 5\u00b5s"));
    EXPECT_EQ(KMXDToLatin1(shown), label);
    EXPECT_EQ(KMXDToLatin1(As<KMXDHCheck>(Top()).GetIface()), "SET \xE4@");
    // Every byte above 127 maps to one character and back.
    std::string all;
    for (int c = 0x80; c <= 0xFF; ++c)
        all.push_back(static_cast<char>(c));
    EXPECT_EQ(KMXDFromLatin1(all).length(), all.size());
    EXPECT_EQ(KMXDToLatin1(KMXDFromLatin1(all)), all);
    // A character the instrument cannot take (typed by the user) must not empty the whole
    // command: it alone becomes '?', as the rest of the system writes it.
    EXPECT_EQ(KMXDToLatin1(wxString::FromUTF8("UTXT Pr\u00fcf \u20ac5")), "UTXT Pr\xFC" "f ?5");
}

TEST_F(DocumentTest, TextEndsAtTheFirstNul)
{
    const std::string text("TEXT LABEL=a\0TEXT", 17);
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(As<KMXDHText>(Top()).GetLabel(), "a");
    KMXDDocument doc;
    EXPECT_FALSE(doc.Parse(static_cast<const char*>(nullptr)));
}

TEST(KMXDLexTest, SkipFunctions)
{
    EXPECT_STREQ(KMXDSkipBlanks(" \t# c\nX"), "\nX");
    EXPECT_STREQ(KMXDSkipBlanks(" \tX"), "X");
    EXPECT_STREQ(KMXDSkipSpace(" \n# c\n\t\n X"), "X");
    EXPECT_STREQ(KMXDTokenEnd("ABC\tD"), "\tD");
    EXPECT_STREQ(KMXDTokenEnd("ABC#D E"), " E");
    int n = 7;
    EXPECT_TRUE(KMXDReadNumber("", n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(KMXDReadNumber("-2147483648", n));
    EXPECT_EQ(n, -2147483648);
    EXPECT_FALSE(KMXDReadNumber("2147483648", n));
    EXPECT_FALSE(KMXDReadNumber(std::string(200, '9'), n));
}

} // namespace
