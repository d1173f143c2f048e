// Every controller message is checked against its own payload before anything is taken from
// it: a short, overlong or inconsistent message is refused whole.
#include "core/WTMessage.h"
#include "core/wxSHMBase.h"
#include "plugin/framework/WTPlugPayload.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>

using namespace ovk;
using ovk::test::WTScriptedController;

namespace {

// Builds controller messages by hand, many of them deliberately malformed, and passes them to the
// payload readers. The builders take the announced count apart from the records really appended,
// so a message can claim more than it carries. Each reader returns whether the payload holds
// together, fills its output arguments, and gives a reason in a string when it refuses. The tests
// check both sides of a limit where there is one, and that a refused layout or text leaves nothing
// from before in its output.
WTMessage Layout(std::initializer_list<int32_t> words, size_t extraBytes = 0)
{
    WTMessage m(WTPROTOCOL_LAYOUT);
    for (int32_t w : words)
        m.AppendInt32(w);
    for (size_t i = 0; i < extraBytes; ++i)
        m.AppendBytes("\x7f", 1);
    return m;
}

// The payload is flag, count, then records. The first n records are the added ones and the rest
// form the list, so n = 1 with three records should split into 1 and 2. Extra zero bytes imitate a
// piece too short to be a record.
WTMessage Added(int32_t flag, int32_t n, int records, size_t extraBytes = 0)
{
    WTMessage m(WTPROTOCOL_VALUESADDED);
    m.AppendInt32(flag);
    m.AppendInt32(n);
    for (int i = 0; i < records; ++i)
        m.AppendRecord(WTScriptedController::MakeRequest("U" + std::to_string(i), 1));
    for (size_t i = 0; i < extraBytes; ++i)
        m.AppendBytes("\0", 1);
    return m;
}

// Here n counts pairs, so it claims 2 * n records ahead of the list. The loop index goes into each
// request to make the records differ.
WTMessage Changed(int32_t n, int records)
{
    WTMessage m(WTPROTOCOL_VALUESCHANGED);
    m.AppendInt32(n);
    for (int i = 0; i < records; ++i)
        m.AppendRecord(WTScriptedController::MakeRequest("I", i));
    return m;
}

} // namespace

TEST(PlugPayload, LayoutReadsWholePairsOnly)
{
    std::vector<wxSHMRange> ranges;
    std::string why;
    // Four words make 16 bytes, two offset and count pairs of 8; the 5 bytes after them are less
    // than a pair and are ignored without refusing the message.
    ASSERT_TRUE(WTPlugPayload::ReadLayout(Layout({0, 2, 5, 1}, 5), wxSHMBase::kBlockSize, ranges, why));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].offset, 5);
    EXPECT_EQ(ranges[1].count, 1);
    // Seven bytes hold no whole pair, which is a valid empty layout. The two ranges from the call
    // above must be gone afterwards.
    ASSERT_TRUE(WTPlugPayload::ReadLayout(Layout({}, 7), wxSHMBase::kBlockSize, ranges, why));
    EXPECT_TRUE(ranges.empty());
}

TEST(PlugPayload, LayoutOutsideTheBlockIsRefused)
{
    // 0x40000 bytes hold (0x40000 - 16) / 8 = 32766 doubles behind the words and one stamp.
    struct Case
    {
        // A range may end exactly at 32766: 32765 + 1 fits, 32766 + 1 does not. Two words of
        // 0x7fffffff would wrap to -2 in a 32-bit sum and seem to fit. In the last row the first
        // range is fine but the second ends at 40000, and that refuses the whole message.
        std::initializer_list<int32_t> words;
        bool ok;
    } cases[] = {
        {{0, 32766}, true},      {{0, 32767}, false},    {{32765, 1}, true},
        {{32766, 1}, false},     {{-1, 2}, false},       {{3, -2}, false},
        {{0x7fffffff, 0x7fffffff}, false}, {{0, 20000, 20000, 20000}, false},
    };
    for (const Case& c : cases) {
        // Starts with a leftover range, so the check for an empty result proves that a refusal
        // clears the output.
        std::vector<wxSHMRange> ranges{{9, 9}};
        std::string why;
        EXPECT_EQ(WTPlugPayload::ReadLayout(Layout(c.words), wxSHMBase::kBlockSize, ranges, why), c.ok)
            << why;
        if (!c.ok) {
            EXPECT_TRUE(ranges.empty());
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(PlugPayload, ValuesAddedCountIsBoundedByItsRecords)
{
    struct Case
    {
        WTMessage m;
        bool ok;
        size_t added, list;
    };
    std::vector<Case> cases;
    cases.push_back({Added(1, 1, 3), true, 1, 2});
    cases.push_back({Added(0, 0, 2, 61), true, 0, 2}); // a trailing piece is not read
    cases.push_back({Added(1, 3, 3), true, 3, 0});
    cases.push_back({Added(1, 4, 3), false, 0, 0});
    cases.push_back({Added(1, -1, 3), false, 0, 0});
    // The largest count with no records at all: it has to be checked against the payload's size
    // before it is used to read or reserve anything.
    cases.push_back({Added(1, 0x7fffffff, 0), false, 0, 0});
    // Ends after the flag, so the count itself is missing.
    WTMessage shortOne(WTPROTOCOL_VALUESADDED);
    shortOne.AppendInt32(1);
    cases.push_back({shortOne, false, 0, 0});
    for (const Case& c : cases) {
        int32_t flag = 0;
        std::vector<WTRequest> added, list;
        std::string why;
        EXPECT_EQ(WTPlugPayload::ReadValuesAdded(c.m, flag, added, list, why), c.ok) << why;
        EXPECT_EQ(added.size(), c.added);
        EXPECT_EQ(list.size(), c.list);
    }
}

TEST(PlugPayload, ValuesChangedPairsAreBoundedByTheRecords)
{
    struct Case
    {
        int32_t n;
        int records;
        // With three records one pair leaves one for the list, while two pairs would need four.
        // Doubling 0x40000000 gives 2147483648, one more than a signed 32-bit value holds, so the
        // bound must not rely on such a product.
        bool ok;
    } cases[] = {{1, 3, true}, {0, 1, true}, {2, 3, false}, {-1, 2, false}, {0x40000000, 2, false}};
    for (const Case& c : cases) {
        std::vector<WTRequest> pairs, list;
        std::string why;
        EXPECT_EQ(WTPlugPayload::ReadValuesChanged(Changed(c.n, c.records), pairs, list, why), c.ok);
        // The sizes are worked out for accepted rows only; a negative n would turn into a huge
        // size_t.
        if (c.ok) {
            EXPECT_EQ(pairs.size(), size_t(2 * c.n));
            EXPECT_EQ(list.size(), size_t(c.records - 2 * c.n));
        }
    }
}

TEST(PlugPayload, RecordsThatAskForTooMuchAreRefused)
{
    WTMessage m(WTPROTOCOL_VALUESADDED);
    m.AppendInt32(0);
    m.AppendInt32(0);
    // The count of added values is 0, so this record belongs to the list: its span up to
    // 2000000000 must be refused there too, not just among added values.
    m.AppendRecord(WTScriptedController::MakeRequest("HU", 1, 0, 2000000000));
    int32_t flag = 0;
    std::vector<WTRequest> added, list;
    std::string why;
    EXPECT_FALSE(WTPlugPayload::ReadValuesAdded(m, flag, added, list, why));

    WTMessage reversed(WTPROTOCOL_VALUESCHANGED);
    reversed.AppendInt32(0);
    // The span runs backwards, from 9 to 2, which would give a negative number of values.
    reversed.AppendRecord(WTScriptedController::MakeRequest("HU", 1, 9, 2));
    std::vector<WTRequest> pairs;
    EXPECT_FALSE(WTPlugPayload::ReadValuesChanged(reversed, pairs, list, why));
}

TEST(PlugPayload, TextsMustEndInsideThePayload)
{
    std::string text, why;
    WTMessage good(WTPROTOCOL_VIEWFILE);
    good.AppendText("/tmp/a.wtr");
    EXPECT_TRUE(WTPlugPayload::ReadText(good, text, why));
    EXPECT_EQ(text, "/tmp/a.wtr");

    WTMessage open(WTPROTOCOL_VIEWFILE);
    // Ten characters without the closing NUL that AppendText adds; reading on to find one would
    // leave the payload.
    open.AppendBytes("/tmp/a.wtr", 10);
    EXPECT_FALSE(WTPlugPayload::ReadText(open, text, why));
    // The path read from the good message must not survive the refusal.
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(WTPlugPayload::ReadText(WTMessage(WTPROTOCOL_CONFIG), text, why));
}

TEST(PlugPayload, FixedPartsMustBeThere)
{
    int32_t v = 7;
    std::string why;
    WTMessage three(WTPROTOCOL_SEMAPHORE);
    // One byte short of a 32-bit integer.
    three.AppendBytes("\1\2\3", 3);
    EXPECT_FALSE(WTPlugPayload::ReadInt(three, v, why));
    EXPECT_FALSE(WTPlugPayload::ReadHello(WTMessage(WTPROTOCOL_HELLO), v, why));
    WTMessage hello(WTPROTOCOL_HELLO);
    hello.AppendInt32(1001);
    EXPECT_TRUE(WTPlugPayload::ReadHello(hello, v, why));
    EXPECT_EQ(v, 1001);
}
