#include "instrument/io/KMXWaitBudget.h"

#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXLinkLog.h"
#include "instrument/io/KMXWaitObserver.h"

#include <wx/intl.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace ovk {

namespace {

using Clock = std::chrono::steady_clock;

// One action's budget on the thread; `depth` counts the budgets opened inside it that are
// the same action.
struct Budget
{
    Clock::duration left;
    int depth = 1;
};

std::vector<Budget>& Budgets()
{
    thread_local std::vector<Budget> budgets;
    return budgets;
}

Clock::duration Full()
{
    return std::chrono::milliseconds(std::max(KMXLinkLimits::Get().InStepMs(), 0));
}

std::atomic<KMXWaitObserver*> g_observer{nullptr};

wxString Describe(KMXWaitBudget::Wait::Kind kind, const std::string& question)
{
    const wxString asked = KMXLinkLog::Shown(question);
    if (asked.empty())
        return _("Waiting for the instrument's answer...");
    if (kind == KMXWaitBudget::Wait::kInStep)
        return wxString::Format(_("Waiting for the instrument's late answer to \"%s\"..."), asked);
    return wxString::Format(_("Waiting for the instrument's answer to \"%s\"..."), asked);
}

} // namespace

void KMXWaitBudget::Enter(bool fresh)
{
    std::vector<Budget>& budgets = Budgets();
    if (!fresh && !budgets.empty())
        ++budgets.back().depth;
    else
        budgets.push_back(Budget{Full()});
}

void KMXWaitBudget::Leave()
{
    std::vector<Budget>& budgets = Budgets();
    if (budgets.empty())
        return;
    if (--budgets.back().depth > 0)
        return;
    budgets.pop_back();
    // The nested action ran in a loop that answered the window: the enclosing one has not
    // kept it waiting since it began.
    if (!budgets.empty())
        budgets.back().left = Full();
}

bool KMXWaitBudget::IsOpen()
{
    return !Budgets().empty();
}

int KMXWaitBudget::LeftMs()
{
    const std::vector<Budget>& budgets = Budgets();
    if (budgets.empty())
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(budgets.back().left).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

void KMXWaitBudget::SetObserver(KMXWaitObserver* observer)
{
    g_observer = observer;
}

KMXWaitBudget::Wait::Wait(Kind kind, const std::string& question)
    : m_start(Clock::now()), m_mark(m_start), m_kind(kind), m_question(question), m_inBudget(IsOpen())
{
}

KMXWaitBudget::Wait::~Wait()
{
    Charge();
    if (m_told)
        if (KMXWaitObserver* observer = g_observer.load())
            observer->WaitEnds();
}

void KMXWaitBudget::Wait::Charge()
{
    const auto now = Clock::now();
    std::vector<Budget>& budgets = Budgets();
    if (m_inBudget && !m_came && !budgets.empty()) {
        Budget& budget = budgets.back();
        budget.left = std::max(budget.left - (now - m_mark), Clock::duration::zero());
    }
    m_mark = now;
    m_came = false;
}

int KMXWaitBudget::Wait::Step(int ms)
{
    if (!m_inBudget)
        return ms;
    Charge();
    const int left = LeftMs();
    if (left <= 0)
        return 0;
    KMXWaitObserver* observer = g_observer.load();
    if (!m_told && observer != nullptr && Clock::now() - m_start >= std::chrono::milliseconds(kTellAfterMs)) {
        m_told = true;
        observer->WaitBegins(Describe(m_kind, m_question));
        // What the window does to show it is no wait on the instrument.
        m_mark = Clock::now();
    }
    return std::min(ms, left);
}

} // namespace ovk
