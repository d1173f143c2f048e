// One action's waits on the instrument share one in-step limit: inside a budget a chain of
// questions on a line whose answer is held gives up once the budget is spent, the answers stay
// owed and the line comes in step later; an observer is told what is waited for.
#include "SimLink.h"

#include "instrument/io/KMXWaitBudget.h"
#include "instrument/io/KMXWaitObserver.h"

#include <chrono>
#include <thread>
#include <vector>

using ovk::KMXSimFault;
using ovk::KMXWaitBudget;
using wttest::Fault;
using wttest::SimLink;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLimitMs = 300;

long long Ms(std::chrono::nanoseconds d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

class Recorder : public ovk::KMXWaitObserver
{
public:
    Recorder() { KMXWaitBudget::SetObserver(this); }
    ~Recorder() override { KMXWaitBudget::SetObserver(nullptr); }
    void WaitBegins(const wxString& what) override { events.push_back("begins " + what); }
    void WaitEnds() override { events.push_back("ends"); }
    std::vector<wxString> events;
};

class WaitBudgetLink : public SimLink
{
protected:
    void SetUp() override
    {
        SimLink::SetUp();
        ovk::KMXLinkLimits limits = wttest::GenerousLimits();
        limits.answerMs = limits.lateAnswerMs = kLimitMs;
        ovk::KMXLinkLimits::Set(limits);
        // The short command set, in which the instrument answers "MODE?".
        ASSERT_GT(device->SetLanguage(1), 0);
    }
    // A connect's chain of questions; the time the link spent on it.
    long long AskChain()
    {
        const auto start = Clock::now();
        const auto queued = wttest::TimeQueuedForCpu();
        wxString answer;
        for (const char* question : {"MODE?", "*IDN?", "SHEAD? 1", "*TST? 10"})
            device->Query(question, answer);
        return Ms(wttest::LinkTimeSince(start, queued));
    }
};

} // namespace

// The mode answer held 2 and 10 times the limit, or dropped: without a budget the chain waits
// a limit for the mode and again for the line at each question after it; inside one it
// waits one limit in all. Then the line is out of step, and once the held answer has come it
// is brought in step and a question gets its own answer.
TEST_F(WaitBudgetLink, AChainOfQuestionsWaitsOneInStepLimitInAll)
{
    const struct
    {
        const char* name;
        int times; // 0: dropped
    } cases[] = {{"held 2x", 2}, {"held 10x", 10}, {"dropped", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool inBudget : {false, true}) {
            Quiet();
            KMXSimFault fault = Fault(c.times > 0 ? KMXSimFault::DELAY : KMXSimFault::SILENCE);
            fault.delayMs = c.times * kLimitMs;
            fault.times = 1;
            core->SetFault("MODE?", fault);
            const auto asked = Clock::now();
            long long took = 0;
            if (inBudget) {
                KMXWaitBudget budget(true);
                took = AskChain();
                EXPECT_EQ(KMXWaitBudget::LeftMs(), 0);
            } else {
                took = AskChain();
            }
            if (inBudget) {
                EXPECT_LE(took, kLimitMs + 150) << "inside one budget";
                // What has come by a question is read without waiting: a dropped answer's
                // in-step answer, or a held one that came while a loaded machine ran the
                // chain, may bring the line in step inside it. Before either, it owes.
                if (c.times > 0 && Clock::now() - asked < std::chrono::milliseconds(c.times * kLimitMs)) {
                    EXPECT_TRUE(device->OwesAnswer());
                }
            } else if (c.times == 10) {
                EXPECT_GE(took, 2 * kLimitMs) << "each question waits on its own";
            }
            // The held answer comes; the line is brought in step past it.
            std::this_thread::sleep_until(asked + std::chrono::milliseconds(c.times * kLimitMs + 50));
            ASSERT_EQ(device->BringInStep(60000), 0);
            core->ClearFaults();
            wxString answer;
            ASSERT_EQ(device->Query("*IDN?", answer), 0);
            EXPECT_TRUE(answer.Contains("KMX8")) << answer;
            EXPECT_FALSE(answer.Contains(";")) << "not the in-step answer: " << answer;
        }
    }
}

// Told what the window waits for once a wait lasts, and when it is over; a prompt answer and a
// wait outside any budget are not told.
TEST_F(WaitBudgetLink, TheObserverIsToldWhatIsWaitedFor)
{
    Recorder recorder;
    wxString answer;
    Quiet();
    {
        KMXWaitBudget budget(true);
        ASSERT_EQ(device->Query("MODE?", answer), 0);
    }
    EXPECT_TRUE(recorder.events.empty()) << recorder.events.front();

    KMXSimFault late = Fault(KMXSimFault::DELAY);
    late.delayMs = kLimitMs / 2 + KMXWaitBudget::kTellAfterMs;
    late.times = 1;
    core->SetFault("MODE?", late);
    {
        KMXWaitBudget budget(true);
        ASSERT_EQ(device->Query("MODE?", answer), 0);
    }
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0], "begins Waiting for the instrument's answer to \"MODE?\"...");
    EXPECT_EQ(recorder.events[1], "ends");

    recorder.events.clear();
    core->SetFault("MODE?", late);
    ASSERT_EQ(device->Query("MODE?", answer), 0);
    EXPECT_TRUE(recorder.events.empty()) << "outside a budget";
}

// Budgets opened inside one are the same action unless fresh; a fresh one is its own, and the
// action around it starts afresh once it closes.
TEST(KMXWaitBudget, NestedBudgetsShareUnlessFresh)
{
    ovk::KMXLinkLimits limits;
    limits.lateAnswerMs = 200;
    ovk::KMXLinkLimits::Set(limits);
    EXPECT_EQ(KMXWaitBudget::LeftMs(), -1);
    {
        KMXWaitBudget::Wait outside(KMXWaitBudget::Wait::kAnswer, "X");
        EXPECT_EQ(outside.Step(5000), 5000);
    }
    // A wait with nothing coming for `ms`, in steps as the link takes them.
    auto spend = [](int ms) {
        KMXWaitBudget::Wait wait(KMXWaitBudget::Wait::kAnswer, "X");
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            const int step = wait.Step(20);
            if (step == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
        }
    };
    {
        KMXWaitBudget action(true);
        spend(150);
        {
            KMXWaitBudget same;
            EXPECT_LE(KMXWaitBudget::LeftMs(), 50);
            spend(1000);
            EXPECT_EQ(KMXWaitBudget::LeftMs(), 0);
            KMXWaitBudget::Wait spent(KMXWaitBudget::Wait::kAnswer, "X");
            EXPECT_EQ(spent.Step(1000), 0);
        }
        EXPECT_EQ(KMXWaitBudget::LeftMs(), 0);
        {
            KMXWaitBudget nested(true);
            EXPECT_EQ(KMXWaitBudget::LeftMs(), 200);
        }
        EXPECT_EQ(KMXWaitBudget::LeftMs(), 200);
        // Bytes that keep coming: the instrument answers, and nothing is charged.
        KMXWaitBudget::Wait answering(KMXWaitBudget::Wait::kAnswer, "X");
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(answering.Step(20)));
            answering.Came();
        }
        EXPECT_GE(answering.Step(20), 1);
        EXPECT_GE(KMXWaitBudget::LeftMs(), 150);
    }
    EXPECT_FALSE(KMXWaitBudget::IsOpen());
    ovk::KMXLinkLimits::Restore();
}
