#include "service/KMXConfigActionCtrl.h"

#include "service/KMXConfigCore.h"

namespace ovk {

KMXConfigActionCtrl::KMXConfigActionCtrl() = default;

KMXConfigActionCtrl::~KMXConfigActionCtrl()
{
    Abort();
}

void KMXConfigActionCtrl::SetWorker(int action, WorkerFactory factory)
{
    m_factories[action] = std::move(factory);
}

int KMXConfigActionCtrl::Launch(int action)
{
    const auto it = m_factories.find(action);
    if (it == m_factories.end() || m_core == nullptr || m_target == nullptr)
        return kNotStarted;
    std::unique_ptr<Thread> worker = it->second(*m_core, m_target);
    if (!worker || worker->Start() != 0)
        return kNotStarted;
    m_worker = std::move(worker);
    m_action = action;
    return kStarted;
}

int KMXConfigActionCtrl::StartAction(int action)
{
    if (action == 0)
        return kNoAction;
    if (m_worker) {
        if (m_factories.count(action) == 0)
            return kNotStarted;
        m_queue.push_back(action);
        return kQueued;
    }
    return Launch(action);
}

void KMXConfigActionCtrl::Abort()
{
    m_queue.clear();
    if (m_worker) {
        m_worker->Stop();
        m_worker.reset();
        m_action = 0;
    }
}

void KMXConfigActionCtrl::OnThreadEnd(OVKEvent&)
{
    if (m_worker) {
        m_worker->Wait();
        m_worker.reset();
        m_action = 0;
    }
    while (!m_queue.empty()) {
        const int next = m_queue.front();
        m_queue.pop_front();
        if (Launch(next) == kStarted)
            break;
    }
}

} // namespace ovk
