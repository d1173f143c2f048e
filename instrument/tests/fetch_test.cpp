// The acquisition thread on a scripted link: rows that are no blocks are counted and told once
// an episode is over, and a run that reads only such rows for the unreadable limit ends with
// what came instead, whether they came from the start or after cycles.
#include "ScriptedIO.h"

#include "instrument/drivers/WTFetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using ovk::WTFetch;
using wttest::ScriptedIO;

namespace {

constexpr int kLimitMs = 150;
// Only a broken thread makes a case wait this long.
constexpr auto kGenerous = std::chrono::seconds(30);

struct Told
{
    uint64_t rows;
    std::string shown;
};

class Owner : public ovk::WTFetchOwner
{
public:
    bool ProcessValues(const uint32_t* first, const uint32_t* end) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        items += static_cast<size_t>(end - first);
        m_changed.notify_all();
        return true;
    }
    void PostFetchEnded(int reason, const std::string& detail) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ends.emplace_back(reason, detail);
        m_changed.notify_all();
    }
    void SendRawToExclusivePlugin(const char*, size_t) override {}
    void TellUnreadableRows(uint64_t rows, const std::string& shown) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        told.push_back({rows, shown});
        m_changed.notify_all();
    }
    template <class Done> bool WaitFor(Done done)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, kGenerous, [&] { return done(*this); });
    }
    template <class Look> auto Read(Look look)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return look(*this);
    }

    size_t items = 0;
    std::vector<std::pair<int, std::string>> ends;
    std::vector<Told> told;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

std::string Repeated(char c, size_t n, const std::string& tail)
{
    std::string text;
    text.reserve(n + tail.size());
    text.append(n, c);
    text.append(tail);
    return text;
}

std::string Cycle(int n)
{
    std::string block = "#18";
    const float values[2] = {float(n), 230.0f};
    block.append(reinterpret_cast<const char*>(values), sizeof values);
    return block + "\n";
}

// What the instrument sends, one piece every few milliseconds, until the run ends: `first`
// cycles, then the pieces of `then` (each once), then `after` again and again ("cycles": a
// cycle each time; empty: silence).
struct Stream
{
    int first;
    std::vector<std::string> then;
    std::string after;
};

// The scripted link with a thread that plays a stream on it.
class Instrument
{
public:
    explicit Instrument(const Stream& stream)
    {
        m_sender = std::thread([this, stream] {
            for (int i = 0; i < stream.first && !m_stop; ++i) {
                io.Push(Cycle(i));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            for (const std::string& piece : stream.then) {
                io.Push(piece);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            for (int i = 0; !m_stop; ++i) {
                if (!stream.after.empty())
                    io.Push(stream.after == "cycles" ? Cycle(i) : stream.after);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~Instrument()
    {
        m_stop = true;
        m_sender.join();
    }

    ScriptedIO io;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_sender;
};

class FetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WTFetch::SetLimits(2, 60000);
        WTFetch::SetUnreadableLimit(kLimitMs);
    }
    void TearDown() override
    {
        WTFetch::SetLimits(0, 0);
        WTFetch::SetUnreadableLimit(0);
    }
};

// A running acquisition thread on an instrument.
struct Acquisition
{
    Acquisition(Owner& owner, Instrument& kmx) : fetch(owner, &kmx.io, false)
    {
        EXPECT_EQ(fetch.Create(), wxTHREAD_NO_ERROR);
        EXPECT_EQ(fetch.Run(), wxTHREAD_NO_ERROR);
    }
    WTFetch fetch;
};

} // namespace

// Text rows where blocks are due (an instrument left in text answers, or one answering
// something else), from the start or after cycles: the run ends once it has read only such
// rows for the limit, and the end says what came, escaped and cut short.
TEST_F(FetchTest, ARunOfOnlyUnreadableRowsEndsWithWhatCame)
{
    const struct
    {
        const char* name;
        Stream stream;
        std::string shown;
    } cases[] = {
        {"text from the start", {0, {}, "1.234E+00,5.600E+01\r\n"}, "1.234E+00,5.600E+01"},
        {"text after cycles", {20, {}, "  -113,\"Undefined header\"\n"}, "-113,\"Undefined header\""},
        {"a long row", {0, {}, Repeated('7', 100, "\n")}, Repeated('7', 40, "...")},
        {"bytes that are no text", {3, {}, std::string("\x01\x02" "ab\\\n", 6)}, "\\x01\\x02ab\\\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        const auto began = std::chrono::steady_clock::now();
        {
            Instrument kmx(c.stream);
            Acquisition run(owner, kmx);
            ASSERT_TRUE(owner.WaitFor([](Owner& o) { return !o.ends.empty(); }));
        }
        EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(kLimitMs));
        owner.Read([&](Owner& o) {
            ASSERT_EQ(o.ends.size(), 1u);
            EXPECT_EQ(o.ends[0].first, WTFetch::END_UNREADABLE);
            EXPECT_EQ(o.ends[0].second, c.shown);
            EXPECT_EQ(o.items, size_t(c.stream.first) * 2);
            EXPECT_TRUE(o.told.empty()) << "the end says it all";
        });
    }
}

// Unreadable rows in a run that measures: counted, and told once when the run has measured
// again without one for the limit, or when the run ends; a stray line feed is nothing to tell.
// The run goes on in every case.
TEST_F(FetchTest, UnreadableRowsOfARunThatMeasuresAreToldOnce)
{
    const std::string error = "-200,\"Execution error\"\n";
    const struct
    {
        const char* name;
        Stream stream;
        bool toldWhileRunning;
        std::vector<uint64_t> rows; // of each telling, the run's end included
        std::string shown;
    } cases[] = {
        {"rows among cycles", {10, {error, Cycle(0), error}, "cycles"}, true, {2}, "-200,\"Execution error\""},
        {"a row before a block", {10, {"junk#18abcdefgh\n"}, "cycles"}, true, {1}, "junk"},
        {"stray line feeds", {10, {"\n", "\r\n", " \n"}, "cycles"}, false, {}, ""},
        {"rows, then silence", {5, {"abc\n", "def\n"}, ""}, false, {2}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        {
            Instrument kmx(c.stream);
            Acquisition run(owner, kmx);
            if (c.toldWhileRunning) {
                ASSERT_TRUE(owner.WaitFor([](Owner& o) { return !o.told.empty(); }));
            }
            // Long past the limit: neither a second telling nor an end comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(4 * kLimitMs));
            owner.Read([&](Owner& o) {
                EXPECT_TRUE(o.ends.empty()) << o.ends[0].first;
                EXPECT_EQ(o.told.size(), c.toldWhileRunning ? 1u : 0u);
                EXPECT_GE(o.items, size_t(c.stream.first) * 2);
            });
        }
        owner.Read([&](Owner& o) {
            ASSERT_EQ(o.told.size(), c.rows.size());
            for (size_t i = 0; i < c.rows.size(); ++i) {
                EXPECT_EQ(o.told[i].rows, c.rows[i]);
                EXPECT_EQ(o.told[i].shown, c.shown);
            }
        });
    }
}
