// Descriptions come from the instrument, which is outside input: every malformed one ends the
// parse with a clear message, never a crash, an overrun or a hang.
#include "KMXDTestLog.h"

#include "dialogdesc/fuzz/KMXDFuzzInput.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using Messages = std::vector<std::string>;
// The last message expected in every row of the table. It must be defined above the table, which
// copies it during static initialisation.
const std::string kFailed = kParseFailed;
// Builds the range message for a value as it was written in the input, so even numbers too large
// for an int are quoted digit for digit.
std::string OutOfRange(const std::string& value, const std::string& name)
{
    return "value '" + value + "' of parameter '" + name + "' is out of range!";
}

class HostileTest : public KMXDFailureTest {};

TEST_P(HostileTest, EndsTheParseWithAClearMessage)
{
    CheckFailure();
}

// Each row holds a test name, an input and the messages expected, innermost first: the bad value,
// its parameter, the container around it, then the final failure. 2147463648 is one above the
// largest id. 4294967301 is 2^32 + 5 and would pass as id 5 if it were cut to 32 bits. Of
// 2147483647 promised children two are present, so 2147483645 are missing. In the row of five
// quotes, the first opens the value and the other four are two doubled quotes, so nothing closes
// it.
const KMXDFailureCase kHostile[] = {
    {"NegativeId", "TEXT ID=-14899", {OutOfRange("-14899", "ID"), HandlingParameter("ID"), kFailed}},
    {"IdBeyondWindowIds", "TEXT ID=2147463648",
     {OutOfRange("2147463648", "ID"), HandlingParameter("ID"), kFailed}},
    {"NegativeOne", "TEXT ID=-1", {OutOfRange("-1", "ID"), HandlingParameter("ID"), kFailed}},
    {"IdOverflowsInt", "TEXT ID=4294967301",
     {OutOfRange("4294967301", "ID"), HandlingParameter("ID"), kFailed}},
    {"NegativeChildren", "BOXSIZER CHILDREN=-1",
     {OutOfRange("-1", "CHILDREN"), HandlingParameter("CHILDREN"),
      "failed to parse container, ID 0", kFailed}},
    {"NegativeWeight", "TEXT W=-1", {OutOfRange("-1", "W"), HandlingParameter("W"), kFailed}},
    {"HugeWeight", "TEXT H=2000000000",
     {OutOfRange("2000000000", "H"), HandlingParameter("H"), kFailed}},
    {"NegativeBorder", "TEXT BORDER=-3",
     {OutOfRange("-3", "BORDER"), HandlingParameter("BORDER"), kFailed}},
    {"HugeGridCols", "GRIDSIZER COLS=2147483647",
     {OutOfRange("2147483647", "COLS"), HandlingParameter("COLS"),
      "failed to parse container, ID 0", kFailed}},
    {"NegativeGridRows", "GRIDSIZER ROWS=-2",
     {OutOfRange("-2", "ROWS"), HandlingParameter("ROWS"), "failed to parse container, ID 0",
      kFailed}},
    {"SpinBeyondInt", "SPIN MAX=99999999999",
     {OutOfRange("99999999999", "MAX"), HandlingParameter("MAX"), kFailed}},
    {"ListItemBeyondInt", "TEXT AFFECTS=1;3000000000",
     {"failed to parse list", HandlingParameter("AFFECTS"), kFailed}},
    {"NameOf64", "TEXT " + std::string(64, 'N') + "=1",
     {"parameter names can only be 63 characters large!", kFailed}},
    {"UnterminatedQuoteAtEnd", "BOXSIZER CHILDREN=1\nTEXT LABEL='never closed",
     {"unexpected end of input. expected \"'\".", "Error parsing the child nr. 1 of the "
      "container, ID 0!", kFailed}},
    {"QuoteDoubledAtEnd", "TEXT LABEL='''''", {"unexpected end of input. expected \"'\".", kFailed}},
    {"HugeChildrenCount", "BOXSIZER CHILDREN=2147483647\nTEXT\nTEXT",
     {"Unexpected end of input. 2147483645 children missing", kFailed}},
    {"LongKeywordIsCut", std::string(100, 'K'),
     {"handler for element '" + std::string(63, 'K') + "...' not found!", kFailed}},
    {"ValueNotEnded", "TEXT LABEL='" + std::string(300, 'v'),
     {"unexpected end of input. expected \"'\".", kFailed}},
};

// Makes one test per table row. Test names within a suite must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Descriptions, HostileTest, ::testing::ValuesIn(kHostile), KMXDCaseName);

class HostileBoundsTest : public KMXDLogTest {};

TEST_F(HostileBoundsTest, BoundsThemselvesAreTaken)
{
    // Every value here sits exactly on its upper limit. The id is the largest because adding the
    // window offset of 20000 to 2147463647 gives INT_MAX; one more would overflow.
    ASSERT_TRUE(Parse("GRIDSIZER ID=2147463647 COLS=1000 ROWS=1000 W=1000 H=1000 BORDER=1000"));
    EXPECT_EQ(Top()->GetId(), KMXD_MAX_ID);
    EXPECT_EQ(Doc().FindHandler(KMXD_MAX_ID), Top());
    EXPECT_EQ(KMXDWindowId(KMXD_MAX_ID), INT_MAX);
    EXPECT_EQ(KMXDElementId(KMXDWindowId(KMXD_MAX_ID)), KMXD_MAX_ID);
    // IDs above the old 16-bit window range used to lose the whole page.
    ASSERT_TRUE(Parse("BOXSIZER ID=12768 CHILDREN=2\nTEXT ID=40000\nTEXT ID=1000000000\n"));
    EXPECT_EQ(Doc().FindHandler(12768), Top());
    ASSERT_NE(Doc().FindHandler(1000000000), nullptr);
    EXPECT_EQ(Doc().FindHandler(1000000000)->GetId(), 1000000000);
    // Window ids below the offset of 20000 belong to no element and map back to -1.
    EXPECT_EQ(KMXDElementId(5999), -1) << "a toolkit id is no element's";
    // A name of 63 characters still fits, so the parse fails later, on the unknown parameter, and
    // the first message is not the one about the name's length.
    EXPECT_FALSE(Parse("TEXT " + std::string(63, 'N') + "=1 LABEL=x"));
    EXPECT_EQ(Errors()[0], HandlingParameter(std::string(63, 'N')));
}

// Each box takes the following line as its single child, so Nested(2) is a box in a box with a
// text at depth 2. No line is indented: the child counts alone carry the structure.
std::string Nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "BOXSIZER CHILDREN=1\n";
    return text + "TEXT\n";
}

TEST_F(HostileBoundsTest, NestingDeeperThanTheBoundFails)
{
    // KMXD_MAX_DEPTH containers put the text at that depth: the deepest element allowed.
    ASSERT_TRUE(Parse(Nested(KMXD_MAX_DEPTH)));
    EXPECT_TRUE(Errors().empty());

    EXPECT_FALSE(Parse(Nested(KMXD_MAX_DEPTH + 1)));
    // With the bound at 32 this makes 34 messages. The depth message comes first, the containers
    // then report their failed child on the way out, and the final failure closes the list.
    ASSERT_EQ(Errors().size(), static_cast<std::size_t>(KMXD_MAX_DEPTH + 2));
    EXPECT_EQ(Errors().front(), "elements can only be nested 32 levels deep!");
    EXPECT_EQ(Errors()[1], "Error parsing the child nr. 1 of the container, ID 0!");
    EXPECT_EQ(Errors().back(), kFailed);

    // Far deeper input fails just as quickly, without running off the stack.
    EXPECT_FALSE(Parse(Nested(100000)));
}

TEST_F(HostileBoundsTest, LargeFlatInputsParseInLinearTime)
{
    // The ids run from 2 up to 12000, then 1, then 2 again at element 12001. Id 2 is therefore the
    // first one repeated and the one named in the first message.
    std::string text = "BOXSIZER CHILDREN=20000\n";
    for (int i = 1; i <= 20000; ++i)
        text += "TEXT ID=" + std::to_string(i % 12000 + 1) + "\n";
    EXPECT_FALSE(Parse(text)); // IDs repeat beyond 12000
    EXPECT_EQ(Errors()[0], "ID '2' is already used!");

    text = "GRIDSIZER COLS=1 CHILDREN=12000\n";
    for (int i = 1; i <= 12000; ++i)
        text += "SPIN ID=" + std::to_string(i) + " AFFECTS=" + std::to_string(i) + ";1\n";
    // Here all ids differ, so the page must parse. The last spin is looked up to show that its own
    // list was kept: 12000;1.
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(Doc().FindHandler(12000)->GetAffects(), (std::vector<int>{12000, 1}));
}

// Random mutations of the page fixtures, from a fixed seed: every input must parse or fail
// cleanly, and a parsed tree must keep its invariants (checked inside KMXDFuzzInput).
std::vector<std::string> Seeds()
{
    // The source directory comes from the environment, with the current directory as the fallback.
    // A file that can't be opened adds an empty seed and raises no error here.
    const char* src = std::getenv("WT_SOURCE_DIR");
    std::vector<std::string> seeds;
    for (const char* page : {"measure.txt", "ranges.txt", "misc.txt", "iosettings.txt"}) {
        // Binary mode keeps the line ends as they are in the file, so the mutations start from the
        // same bytes on each platform.
        std::ifstream in(std::string(src ? src : ".") + "/data/remotemenu/" + page,
                         std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        seeds.push_back(ss.str());
    }
    return seeds;
}

TEST_F(HostileBoundsTest, RandomMutationsNeverCrash)
{
    const std::vector<std::string> seeds = Seeds();
    // Stops the test when the first page could not be read, for instance because the directory is
    // wrong; mutating empty texts would exercise nothing.
    ASSERT_FALSE(seeds[0].empty());
    // The list contains a zero byte, so its length is taken with sizeof, less the terminator;
    // strlen would stop at that zero and never pick the two bytes after it.
    static const char kInteresting[] = "'=#\n \t;-0123456789\r\0\xE4\xFF";
    // Whole pieces of the grammar, which change the structure of a page in ways that single bytes
    // seldom do. 2147483648 is one more than an int can hold.
    static const char* const kTokens[] = {"CHILDREN=", "ID=", "ACTIVE=", "'", "''", "=",
                                          "BOXSIZER CHILDREN=3\n", "NOTEBOOK ACTIVE=0 CHILDREN=1\n",
                                          "NBPAGE CHILDREN=1\n", "OPTION\n", "CHOICE CHILDREN=2\n",
                                          "GROWCOLS=", "2147483648", "-1", "#"};
    std::mt19937 rng(20261215);
    int parsed = 0;
    for (int iteration = 0; iteration < 20000; ++iteration) {
        std::string text = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        // An erase or a cut at position 0 can leave the text empty, and the modulo by its size
        // below would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            // Deletes up to 16 bytes, overwrites one byte, inserts a token, copies up to 63 bytes
            // from elsewhere in the text, or cuts the text off at this position.
            switch (rng() % 5) {
            case 0: text.erase(at, 1 + rng() % 16); break;
            case 1: text[at] = kInteresting[rng() % (sizeof kInteresting - 1)]; break;
            case 2: text.insert(at, kTokens[rng() % std::size(kTokens)]); break;
            case 3: text.insert(at, text.substr(rng() % text.size(), rng() % 64)); break;
            default: text.resize(at); break;
            }
        }
        // Keeps the messages of 20000 rounds from piling up in the log.
        ClearErrors();
        KMXDFuzzInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        // The call above checks the invariants; this second parse only counts the mutated pages
        // that are still valid.
        KMXDDocument doc;
        parsed += doc.Parse(text) ? 1 : 0;
    }
    // Some mutations (inside comments or labels) keep the page valid; most break it.
    EXPECT_GT(parsed, 0);
}

} // namespace
