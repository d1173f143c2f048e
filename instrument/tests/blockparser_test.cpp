#include "SimLink.h"

#include "instrument/io/KMXBlockParser.h"

#include <cstring>
#include <random>

using ovk::KMXBlockParser;

namespace {
std::vector<unsigned char> Bytes(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}
std::string Float(float f)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &f, 4);
    return s;
}
// Feeds the bytes in pieces cut at the given points and collects every item handed out.
std::vector<uint32_t> ParseInPieces(const std::string& stream, const std::vector<size_t>& cuts, KMXBlockParser& p)
{
    std::vector<uint32_t> items;
    size_t at = 0;
    std::vector<size_t> all = cuts;
    all.push_back(stream.size());
    for (size_t cut : all) {
        auto b = Bytes(stream.substr(at, cut - at));
        size_t first = p.Parse(b.data(), b.size());
        items.insert(items.end(), p.GetItems() + first, p.GetItems() + p.GetItemCount());
        at = cut;
    }
    return items;
}
} // namespace

TEST(KMXBlockParser, ItemsOfBlocksAndLines)
{
    struct Case
    {
        std::string stream;
        size_t items;
        int complete;
        bool error;
    };
    const Case cases[] = {
        {"#18" + Float(1.5f) + Float(-2.0f) + "\n", 2, 1, false},
        {"#14abcd#14efgh\n", 2, 1, false},
        {"\n#14abcd\n", 1, 1, false},                // stray line feed before the first block
        {"#16abcdef\n", 1, 1, false},                // two bytes short of an item are dropped
        {"#14abcdX", 1, 0, true},
        {"#04abcd\n", 0, 0, true},
        {"#1xabcd\n", 0, 0, true},
        {"#10\n#14abcd\n", 1, 2, false},             // a block without data
        {"#3004abcd\n", 1, 1, false},
    };
    for (const Case& c : cases) {
        KMXBlockParser p;
        auto b = Bytes(c.stream);
        p.Parse(b.data(), b.size());
        EXPECT_EQ(p.GetItemCount(), c.items) << c.stream;
        EXPECT_EQ(p.GetCompleteBlocks(), c.complete) << c.stream;
        EXPECT_EQ(p.IsError(), c.error) << c.stream;
    }
    KMXBlockParser p;
    auto b = Bytes("#18" + Float(1.5f) + Float(-2.0f) + "\n");
    p.Parse(b.data(), b.size());
    EXPECT_EQ(KMXBlockParser::AsFloat(p.GetItem(0)), 1.5f);
    EXPECT_EQ(KMXBlockParser::AsFloat(p.GetItem(1)), -2.0f);

    KMXBlockParser bad;
    auto x = Bytes("#14abcdX");
    bad.Parse(x.data(), x.size());
    EXPECT_EQ(bad.GetErrorText(), "error read beginning with: 'X'");
    bad.Reset();
    EXPECT_FALSE(bad.IsError());
}

TEST(KMXBlockParser, BlockLimitStopsAfterTheLineEnd)
{
    KMXBlockParser p;
    auto b = Bytes("#14abcd\n#14efgh\n");
    size_t first = p.Parse(b.data(), b.size(), 1);
    EXPECT_EQ(p.GetItemCount() - first, 1u);
    EXPECT_EQ(p.GetInputPosition(), 8u);
}

TEST(KMXBlockParser, RandomCutsGiveTheSameItems)
{
    std::string stream;
    for (int cycle = 0; cycle < 200; ++cycle) {
        stream += "#14" + Float(static_cast<float>(cycle)) + "#18" + Float(1.0f) + Float(2.0f * cycle);
        stream += "#212" + Float(3.0f) + Float(4.0f) + Float(5.0f) + "\n";
    }
    KMXBlockParser whole;
    std::vector<uint32_t> expected = ParseInPieces(stream, {}, whole);
    ASSERT_EQ(expected.size(), 1200u);
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<size_t> cuts;
        for (size_t at = 0;;) {
            at += std::uniform_int_distribution<size_t>(1, 40)(rng);
            if (at >= stream.size())
                break;
            cuts.push_back(at);
        }
        KMXBlockParser p;
        EXPECT_EQ(ParseInPieces(stream, cuts, p), expected) << "round " << round;
        // Items are handed on per call: the storage never grows beyond one step here.
        EXPECT_LE(p.GetItemCount(), KMXBlockParser::kGrowStep);
    }
}

// The byte-by-byte state machine is the reference: Parse, which takes whole blocks in one
// pass, must give the same items, line counts, states and error texts for streams of every
// shape (zero-length and odd-length blocks, stray bytes between lines, malformed lengths and
// terminators), cut anywhere and with any block limit.
TEST(KMXBlockParser, WholeBlockPassMatchesTheByteSteps)
{
    std::mt19937 rng(21);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 400; ++round) {
        std::string stream;
        const int lines = pick(1, 30);
        for (int l = 0; l < lines; ++l) {
            if (pick(0, 9) == 0)
                stream += std::string(size_t(pick(1, 3)), 'x'); // skipped before a block
            if (pick(0, 19) == 0)
                stream += " 1.5E+00,2\r\n"; // a text row where a block is due
            const int blocks = pick(1, 4);
            for (int b = 0; b < blocks; ++b) {
                const int length = pick(0, 9) == 0 ? pick(0, 7) : 4 * pick(0, 300);
                const std::string digits = std::to_string(length);
                const int pad = pick(0, 3) == 0 ? pick(1, 2) : 0; // leading zeros
                stream += "#" + std::to_string(digits.size() + size_t(pad)) + std::string(size_t(pad), '0') + digits;
                for (int i = 0; i < length; ++i)
                    stream += static_cast<char>(pick(0, 255));
            }
            stream += '\n';
        }
        if (round % 4 == 1) // a fault somewhere: a bad digit count, length digit or terminator
            stream[size_t(pick(0, int(stream.size()) - 1))] = "0a#\n"[pick(0, 3)];

        KMXBlockParser reference;
        std::vector<uint32_t> expected;
        for (unsigned char c : stream) {
            const size_t before = reference.GetItemCount();
            reference.Feed(c);
            if (reference.GetItemCount() > before)
                expected.push_back(reference.GetItem(before));
        }
        const int expectedLines = reference.GetCompleteBlocks();

        KMXBlockParser p;
        std::vector<uint32_t> items;
        int seenLines = 0;
        const int limit = round % 3 == 0 ? pick(1, 3) : 0;
        for (size_t at = 0; at < stream.size();) {
            const size_t n = std::min<size_t>(stream.size() - at, size_t(pick(1, 2000)));
            const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data() + at);
            const size_t first = p.Parse(bytes, n, limit);
            items.insert(items.end(), p.GetItems() + first, p.GetItems() + p.GetItemCount());
            seenLines += p.GetCompleteBlocks();
            ASSERT_LE(p.GetInputPosition(), n);
            if (limit > 0 && p.GetInputPosition() < n) {
                ASSERT_EQ(p.GetCompleteBlocks(), limit) << "stopped early only at the limit";
            }
            at += p.GetInputPosition();
        }
        ASSERT_EQ(items, expected) << "round " << round;
        EXPECT_EQ(seenLines, expectedLines) << "round " << round;
        EXPECT_EQ(p.GetState(), reference.GetState()) << "round " << round;
        EXPECT_EQ(p.GetErrorText(), reference.GetErrorText()) << "round " << round;
        const KMXBlockParser::Skipped skipped = p.TakeSkipped(), expectedSkipped = reference.TakeSkipped();
        EXPECT_EQ(skipped.rows, expectedSkipped.rows) << "round " << round;
        EXPECT_EQ(skipped.bytes, expectedSkipped.bytes) << "round " << round;
        EXPECT_EQ(skipped.excerpt, expectedSkipped.excerpt) << "round " << round;
    }
}

// What is skipped where a block is due is counted by rows: text rows, bytes before a block,
// each once, blanks before a row and a row of blanks alone (a stray line feed) not at all; the
// excerpt is the start of the first row, without its carriage return.
TEST(KMXBlockParser, SkippedRowsAreCounted)
{
    const struct
    {
        std::string stream;
        uint64_t rows;
        uint64_t bytes;
        std::string excerpt;
    } cases[] = {
        {"#14abcd\n", 0, 0, ""},
        {"\n\r\n #14abcd\n", 0, 0, ""},
        {"1.0E+00,2.0E+00\r\n3.0E+00\n#14abcd\n", 2, 23, "1.0E+00,2.0E+00"},
        {"#14abcd\n  ERR#14efgh\n", 1, 3, "ERR"},
        {"#14abcd\nstill open", 0, 10, "still open"},
        {std::string(60, 'z') + "\n", 1, 60, std::string(KMXBlockParser::kExcerptBytes, 'z')},
    };
    for (const auto& c : cases) {
        KMXBlockParser p;
        auto b = Bytes(c.stream);
        p.Parse(b.data(), b.size());
        EXPECT_EQ(p.HasSkipped(), c.bytes != 0) << c.stream;
        const KMXBlockParser::Skipped skipped = p.TakeSkipped();
        EXPECT_EQ(skipped.rows, c.rows) << c.stream;
        EXPECT_EQ(skipped.bytes, c.bytes) << c.stream;
        EXPECT_EQ(skipped.excerpt, c.excerpt) << c.stream;
        EXPECT_FALSE(p.HasSkipped()) << "taken";
    }
}

// The simulator's continuous output over the terminal, written in random fragments and
// with a stray byte, parsed as the acquisition thread does.
using wttest::SimLink;

TEST_F(SimLink, ContinuousStreamOverTheTerminal)
{
    ShortBinary();
    core->SetFragmentedOutput(true, 3);
    core->SetCyclePeriodMs(20); // slow enough for fragments not to fall behind
    ASSERT_GT(device->Write("ACTN;*TST? 20;*TST? 21;UTRMS1?;UTRMS2? (0:9)"), 0);
    ASSERT_GT(device->Write("CONT ON"), 0);
    KMXBlockParser p;
    size_t items = 0;
    char buf[4095];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (items < 13 * 20 && std::chrono::steady_clock::now() < deadline) {
        int n = device->GetIO()->Read(buf, sizeof buf);
        ASSERT_GE(n, 0);
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        size_t first = p.Parse(reinterpret_cast<unsigned char*>(buf), static_cast<size_t>(n));
        items += p.GetItemCount() - first;
        ASSERT_FALSE(p.IsError());
    }
    EXPECT_GE(items, 13u * 20);
    EXPECT_EQ(p.GetItemCount() <= KMXBlockParser::kGrowStep, true);

    // Data running past its length, where the line end or the next block is due, ends the
    // stream as malformed.
    ovk::KMXSimFault longer;
    longer.kind = ovk::KMXSimFault::LONG_DATA;
    core->SetFault("UTRMS1?", longer);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!p.IsError() && std::chrono::steady_clock::now() < deadline) {
        int n = device->GetIO()->Read(buf, sizeof buf);
        if (n > 0)
            p.Parse(reinterpret_cast<unsigned char*>(buf), static_cast<size_t>(n));
    }
    EXPECT_TRUE(p.IsError());
    device->Write("CONT OFF");
}
