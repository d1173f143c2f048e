// The live hand-over between the real controller and readers in processes of their own, each a
// plug-in played by this program (started again as a child) that reads the block as a plug-in
// must: its layout, its pair, wait for data-ready, copy, release consumed. One of them stopped
// by a signal and killed mid-run; restarts close together with readers that take their
// messages late.

#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "controller/tests/e2e/WTReaderProcess.h"
#include "core/wxSHM.h"
#include "tests/support/WTBusyCores.h"
#include "tests/support/WTConnectedRun.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::WaitFor;
using namespace wtmeasure;

namespace {

// This program started again as a reader: it never reaches the tests.
const bool g_child = RunAsReaderIfAsked();

class HandoverE2E : public ::testing::Test
{
protected:
    void Start(const std::string& name, int cycleMs)
    {
        kmx = std::make_unique<SimInstrument>("Handover" + name, cycleMs);
        run = std::make_unique<ProgramRun>("handover-" + wxString(name));
        ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(*run, *kmx));
        port = wttest::PluginPort(*run);
        ASSERT_GT(port, 0);
    }

    // Waits until the controller lists `count` plug-ins.
    void AwaitPlugins(size_t count)
    {
        auto state = run->StateWhen([&](auto& s) {
            // "1001:Name;" for each, an empty name while it has not named itself.
            size_t n = 0;
            for (const wxString& part : wxSplit(s["plugins"], ';'))
                n += !part.AfterFirst(':').empty() ? 1 : 0;
            return n == count;
        });
        (void)state;
    }

    std::unique_ptr<SimInstrument> kmx;
    std::unique_ptr<ProgramRun> run;
    int port = 0;
};

// Each pair the reader was told opened, and the first cycle it took in each run was that
// run's first, in the block at 16 + 8n (n values: the two time columns and the one value every
// reader here asks for). The number of pairs it was told.
int ExpectEachRunStartsAtTheFirstBlock(const Reader& r)
{
    SCOPED_TRACE(r.Name());
    constexpr uint32_t kFirstBlock = 16 + 8 * 3;
    const std::vector<Told> told = r.Pairs();
    for (const Told& t : told)
        EXPECT_EQ(t.result, "ok") << "pair " << t.pair << " of run " << t.run;
    int lastRun = 0;
    for (const Taken& t : r.Cycles()) {
        if (t.run != lastRun) {
            EXPECT_EQ(t.offset, kFirstBlock) << "first cycle of run " << t.run << ", stamp " << t.stamp;
        }
        lastRun = t.run;
    }
    const int runs = static_cast<int>(told.size());
    std::printf("%s was told %d pairs\n", r.Name().c_str(), runs);
    return runs;
}

// The cycles the controller's log says the plug-in `name` missed: the sum of its "fell behind"
// rows ("Plugin <name> #<number> fell behind and missed <n> ...") in the state's log.
unsigned long long MissedInLog(const wxString& state, const std::string& name)
{
    const std::string plugin = "Plugin " + name + " #";
    const std::string row = " fell behind and missed ";
    unsigned long long sum = 0;
    std::istringstream in(state.utf8_string());
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("log=", 0) != 0)
            continue;
        const size_t named = line.find(plugin);
        const size_t at = named == std::string::npos ? named : line.find(row, named);
        if (at != std::string::npos)
            sum += std::strtoull(line.c_str() + at + row.size(), nullptr, 10);
    }
    return sum;
}

int Trials()
{
    const char* n = std::getenv("WT_HANDOVER_TRIALS");
    return n ? std::max(1, std::atoi(n)) : 3;
}

} // namespace

// Four readers at the 50 ms cycle; one is stopped by a signal for three seconds, inside its copy
// of a cycle (holding it) or between cycles, then killed (as a person kills a hung window), or
// killed outright, again and again with a new one started in its place. While it hangs and once
// it went, the others take cycles: each has new ones, within a limit that only a broken
// hand-over reaches; how long it took after the kill is printed.
TEST_F(HandoverE2E, AReaderKilledMidRunHoldsUpNoOther)
{
    ASSERT_NO_FATAL_FAILURE(Start("Kill", 50));
    std::vector<std::unique_ptr<Reader>> readers;
    int started = 0;
    auto add = [&] { readers.push_back(std::make_unique<Reader>(port, "Reader" + std::to_string(++started))); };
    for (int i = 0; i < 4; ++i)
        add();
    AwaitPlugins(4);
    run->Command("1006"); // Start all
    for (const auto& r : readers)
        ASSERT_GE(r->WaitCycles(5, 0).size(), 5u) << r->Name() << " took no cycles\n" << run->Hook("state");

    int64_t longest = 0;
    const int trials = Trials();
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        // Hung inside its copy (holding the cycle it took), hung between cycles, killed outright.
        const int kind = trial % 3;
        const bool hang = kind != 2;
        std::unique_ptr<Reader> victim = std::move(readers.front());
        readers.erase(readers.begin());
        if (hang) {
            if (kind == 0)
                ASSERT_TRUE(victim->HangInsideCopy()) << victim->Name() << " never took a cycle to hang in";
            else
                victim->Signal(SIGSTOP);
            // While it hangs the others go on (it is left behind after the writer's short wait).
            const int64_t stopped = NowMs();
            for (const auto& r : readers)
                ASSERT_GE(r->WaitCycles(5, stopped).size(), 5u)
                    << r->Name() << " took no cycles while another hung\n" << run->Hook("state");
            std::this_thread::sleep_for(std::chrono::milliseconds(3000 - std::min<int64_t>(3000, NowMs() - stopped)));
        }
        const int64_t killed = NowMs();
        victim->Kill();
        int64_t back = 0;
        for (const auto& r : readers) {
            const std::vector<Taken> after = r->WaitCycles(3, killed);
            ASSERT_GE(after.size(), 3u) << r->Name() << " took no cycles after the kill\n" << run->Hook("state");
            back = std::max(back, after[2].ms - killed);
        }
        longest = std::max(longest, back);
        const char* kinds[] = {"hung inside its copy, then killed", "hung, then killed", "killed"};
        std::printf("trial %d (%s): every other reader had three cycles %lld ms after the kill\n", trial,
                    kinds[kind], static_cast<long long>(back));
        add();
        AwaitPlugins(4);
        // The new one asked for its value: the plug-ins are restarted, each with a new pair.
        const int64_t joined = NowMs();
        for (const auto& r : readers)
            ASSERT_GE(r->WaitCycles(3, joined).size(), 3u) << r->Name() << " took no cycles after a restart\n"
                                                           << run->Hook("state");
        // Also the one added right after the kill takes the new run's first cycle.
        for (const auto& r : readers)
            ExpectEachRunStartsAtTheFirstBlock(*r);
    }
    std::printf("longest time to three cycles after a kill: %lld ms over %d trials\n",
                static_cast<long long>(longest), trials);
    const wxString state = run->Hook("state");
    EXPECT_FALSE(state.Contains("error during communication")) << state;
    EXPECT_EQ(run->State()["mode"], "1");
    readers.clear();
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// Runs restarted close together at a 1 ms cycle (pause and start all, back to back), while one
// reader takes its messages late: each reader is handed pair numbers whose semaphores exist
// when it opens them, and the first cycle each takes in a run is that run's first, the one in
// the block at 16 + 8n (n values: the two time columns and the one value all of them read).
TEST_F(HandoverE2E, QuickRestartsHandOutPairsThatOpenAndTheRunsFirstCycle)
{
    ASSERT_NO_FATAL_FAILURE(Start("Restarts", 1));
    // However slowly the readers get to their messages on a loaded machine, a run's first cycle
    // waits for them.
    run->Command("firstcyclelimit 600000");
    std::vector<std::unique_ptr<Reader>> readers;
    readers.push_back(std::make_unique<Reader>(port, "Prompt"));
    readers.push_back(std::make_unique<Reader>(port, "Late", 30));
    readers.push_back(std::make_unique<Reader>(port, "Later", 90));
    AwaitPlugins(3);
    run->Command("1006");
    for (const auto& r : readers)
        ASSERT_GE(r->WaitCycles(5, 0).size(), 5u) << r->Name() << " took no cycles\n" << run->Hook("state");
    const int rounds = 4 * Trials();
    auto everyReaderRestarted = [&] {
        for (const auto& r : readers)
            if (r->Pairs().size() < 2)
                return false;
        return true;
    };
    // On a loaded machine the controller may take all the rounds' commands in one go and
    // answer them with one restart, or none that hands out new pairs: the rounds go on (for a
    // minute at most) until every reader has been handed a second pair.
    const int64_t roundsEnd = NowMs() + 60000;
    for (int round = 0; round < rounds || (!everyReaderRestarted() && NowMs() < roundsEnd); ++round) {
        // Pause and start again, several times in one go of the controller's command poll.
        run->Command("1007\n1006\n1007\n1006");
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 5 : 150));
    }
    const int64_t settled = NowMs();
    for (const auto& r : readers)
        ASSERT_GE(r->WaitCycles(5, settled).size(), 5u) << r->Name() << " took no cycles after the restarts\n"
                                                        << run->Hook("state");

    for (const auto& r : readers)
        EXPECT_GE(ExpectEachRunStartsAtTheFirstBlock(*r), 2);
    readers.clear();
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// At a 1 ms cycle, while threads keep every core busy, a reader that stops for 200 ms of every
// 500 (by turns inside its copy and between cycles) takes cycles in every second: it is never
// detached for taking none, with the limit shortened to five times its pause. What the
// controller counted as taken is what each reader took, and for every reader, the two that keep
// up included, taken and missed add up to the run's cycles: the cycles kept back while the
// slow one held its block reached nobody and are each one's miss, and the log's "fell behind"
// rows name as many as its pair counted.
TEST_F(HandoverE2E, ASlowButLiveReaderIsNeverDetachedAndEveryMissIsCounted)
{
    ASSERT_NO_FATAL_FAILURE(Start("Slow", 1));
    run->Command("silentlimit 1000");
    std::vector<std::unique_ptr<Reader>> readers;
    readers.push_back(std::make_unique<Reader>(port, "Steady"));
    readers.push_back(std::make_unique<Reader>(port, "Also"));
    readers.push_back(std::make_unique<Reader>(port, "Pausing", 0, true));
    AwaitPlugins(readers.size());
    run->Command("1006");
    for (const auto& r : readers)
        ASSERT_GE(r->WaitCycles(5, 0).size(), 5u) << r->Name() << " took no cycles\n" << run->Hook("state");
    const char* s = std::getenv("WT_HANDOVER_SLOW_SECONDS");
    const int seconds = s ? std::max(1, std::atoi(s)) : 15;
    {
        const wttest::BusyCores busy;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    const wxString during = run->Hook("state");
    EXPECT_EQ(during.Find("took no measured values"), wxNOT_FOUND) << during;
    auto state = run->State();
    for (const auto& r : readers)
        EXPECT_TRUE(state["plugins"].Contains(r->Name())) << r->Name() << " was detached\n" << state["plugins"];
    run->Command("1007"); // Pause all: the run ends, and its pairs' counts stay to be read
    state = run->StateWhen([](auto& st) { return st["pairs"].empty(); });
    unsigned long long keptBack = 0;
    ASSERT_TRUE(state["handover"].BeforeFirst(' ').ToULongLong(&keptBack)) << state["handover"];
    std::vector<RunCounts> counts;
    for (const auto& r : readers) {
        counts.push_back(ExpectLastRunCounted(*r, state["lastpairs"]));
        const RunCounts& c = counts.back();
        std::printf("%s: took %zu, the controller counted %llu taken and %llu missed of %llu cycles (%llu kept "
                    "back)\n",
                    r->Name().c_str(), c.took, c.taken, c.missed, c.cycles, keptBack);
        EXPECT_GE(c.missed, keptBack) << r->Name() << ": a cycle written for nobody is each reader's miss";
    }
    EXPECT_GT(keptBack, 0u) << "the pausing reader's holds kept no cycle back: the test shows nothing";
    // The rows come once an episode is over: here at the run's end, at the controller's next look.
    wxString raw;
    const int64_t end = NowMs() + 60000;
    for (bool logged = false; !logged && NowMs() < end;) {
        raw = run->StateText();
        logged = true;
        for (size_t i = 0; i < readers.size(); ++i)
            logged = logged && MissedInLog(raw, readers[i]->Name()) >= counts[i].missed;
        if (!logged)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (size_t i = 0; i < readers.size(); ++i)
        EXPECT_EQ(MissedInLog(raw, readers[i]->Name()), counts[i].missed) << readers[i]->Name() << "\n" << raw;
    readers.clear();
    EXPECT_EQ(run->QuitAndWait(), 0);
}
