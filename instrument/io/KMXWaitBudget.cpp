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

// While the observer draws what is waited for, the handlers that drawing runs (its paint)
// are part of the wait, never an action of their own that would refill the budget.
thread_local bool t_telling = false;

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
    if ((!fresh || t_telling) && !budgets.empty())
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
    : m_inBudget(IsOpen()), m_kind(kind)
{
    // A thread without a budget (the acquisition thread, once per read) pays for nothing more.
    if (!m_inBudget)
        return;
    m_start = m_mark = Clock::now();
    m_question = question;
}

KMXWaitBudget::Wait::~Wait()
{
    Charge();
    if (m_told)
        if (KMXWaitObserver* observer = g_observer.load()) {
            t_telling = true;
            observer->WaitEnds();
            t_telling = false;
        }
}

void KMXWaitBudget::Wait::Charge()
{
    if (!m_inBudget)
        return;
    const auto now = Clock::now();
    std::vector<Budget>& budgets = Budgets();
    if (!m_came && !budgets.empty()) {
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
        t_telling = true;
        observer->WaitBegins(Describe(m_kind, m_question));
        t_telling = false;
        // What the window does to show it is no wait on the instrument.
        m_mark = Clock::now();
    }
    return std::min(ms, left);
}

} // namespace ovk
