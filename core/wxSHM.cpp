#include "core/wxSHM.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace {

constexpr mode_t kObjectMode = 0600;

std::string Errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

void CloseSem(sem_t*& s)
{
    if (s != SEM_FAILED)
        sem_close(s);
    s = SEM_FAILED;
}

// Keeps the "maximum 1" of the protocol: the count is only raised from 0. In the hand-over
// each semaphore has a single poster, so the test and the post cannot race.
void PostAtMostOne(sem_t* s)
{
    if (s == SEM_FAILED)
        return;
    int value = 0;
    if (sem_getvalue(s, &value) == 0 && value >= 1)
        return;
    sem_post(s);
}

int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits on s until the monotonic time `deadlineNs`; true when the semaphore was taken.
bool WaitUntil(sem_t* s, int64_t deadlineNs)
{
    if (s == SEM_FAILED)
        return false;
    const timespec deadline{time_t(deadlineNs / 1000000000), long(deadlineNs % 1000000000)};
    for (;;) {
        if (sem_clockwait(s, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool TimedWait(sem_t* s, int ms)
{
    if (s == SEM_FAILED)
        return false;
    // The usual case on the writer's side: the reader has long released it. No clock read.
    if (sem_trywait(s) == 0)
        return true;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += long(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(s, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Whether a directory entry of the POSIX semaphores is a pair semaphore under this prefix:
// "sem.<prefix>SEM_<digits>_r" or "..._w", nothing more (a longer prefix that happens to begin
// with ours names other objects).
bool IsPairEntry(const char* entry, const std::string& head)
{
    if (std::strncmp(entry, head.c_str(), head.size()) != 0)
        return false;
    const char* p = entry + head.size();
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p > digits && p[0] == '_' && (p[1] == 'r' || p[1] == 'w') && p[2] == '\0';
}

// Where the system keeps a POSIX object of this name ("/X" is "/dev/shm/X", a semaphore
// "/X" is "/dev/shm/sem.X").
std::string ObjectPath(const std::string& name, bool semaphore)
{
    return std::string("/dev/shm/") + (semaphore ? "sem." : "") + name.substr(1);
}

// The owner of an existing object; false when it does not exist.
bool ObjectOwner(const std::string& path, uid_t& uid)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
        return false;
    uid = st.st_uid;
    return true;
}

} // namespace

wxSHM::wxSHM(bool owner)
    : wxSHMBase(owner)
{
}

wxSHM::~wxSHM()
{
    CloseSemaphores();
    RemoveRetiredPairs();
    ClosePair();
    Unmap();
    if (m_shmFd >= 0)
        close(m_shmFd);
    m_shmFd = -1;
    if (m_created)
        shm_unlink(MakeIpcName(kBlockName).c_str());
    // The lock goes last: until the name is gone nobody may take the block over.
    if (m_lockFd >= 0) {
        unlink(MakeLockPath().c_str());
        close(m_lockFd);
    }
    m_lockFd = -1;
}

std::string wxSHM::MakeSemaphoreName(unsigned number, char kind)
{
    return MakeIpcName(("SEM_" + std::to_string(number) + "_" + kind).c_str());
}

std::string wxSHM::MakeLockPath()
{
    return "/dev/shm" + MakeIpcName(kBlockName) + ".lock";
}

void wxSHM::SetError(const std::string& what)
{
    m_lastError = what;
    m_foreignName.clear();
}

bool wxSHM::RefuseForeign(const std::string& path)
{
    uid_t uid = 0;
    // Root passes every permission check, so ownership is compared explicitly: another
    // user's block must never be read, taken over or unlinked, whoever runs this.
    if (!ObjectOwner(path, uid) || uid == geteuid())
        return false;
    SetError(path + " belongs to another user (uid " + std::to_string(uid) +
             "); set WATTORA_IPC_PREFIX to give this user's programs names of their own");
    m_foreignName = path;
    return true;
}

bool wxSHM::CheckIpcPrefix()
{
    std::string prefix, error;
    if (GetIpcPrefix(prefix, &error))
        return true;
    SetError(error);
    return false;
}

void wxSHM::RemoveStalePairs()
{
    std::string prefix;
    if (!GetIpcPrefix(prefix))
        return;
    // The pairs of a controller that died are numbered by its own counter, which this one does
    // not know: every pair name under the prefix goes, whatever its number.
    const std::string head = "sem." + prefix + "SEM_";
    DIR* dir = opendir("/dev/shm");
    if (!dir)
        return;
    std::vector<std::string> stale;
    const uid_t me = geteuid();
    while (const dirent* e = readdir(dir)) {
        uid_t uid = 0;
        if (IsPairEntry(e->d_name, head) &&
            ObjectOwner(std::string("/dev/shm/") + e->d_name, uid) && uid == me)
            stale.emplace_back(e->d_name + 4); // the semaphore's name without "sem."
    }
    closedir(dir);
    for (const std::string& name : stale)
        sem_unlink(("/" + name).c_str());
}

void wxSHM::Unmap()
{
    if (m_mapped && m_base)
        munmap(m_base, size_t(m_size));
    m_base = nullptr;
    m_mapped = false;
    m_recordCounter = nullptr;
    m_nextOffset = nullptr;
    m_currentOffset = nullptr;
}

bool wxSHM::Create(int32_t size)
{
    if (!m_owner || m_mapped || size <= 0)
        return false;
    if (!CheckIpcPrefix())
        return false;
    const std::string name = MakeIpcName(kBlockName);
    const std::string lockPath = MakeLockPath();

    // The lock file is removed by its holder on the way out; a file taken between another
    // process's open and its lock may thus already be unlinked, so the lock only counts
    // when the path still names the locked file.
    for (int attempt = 0;; ++attempt) {
        if (RefuseForeign(lockPath))
            return false;
        m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kObjectMode);
        if (m_lockFd < 0) {
            if (!RefuseForeign(lockPath))
                SetError(Errno("cannot open the lock file " + lockPath));
            return false;
        }
        struct stat opened{};
        if (fstat(m_lockFd, &opened) != 0 || opened.st_uid != geteuid()) {
            close(m_lockFd);
            m_lockFd = -1;
            if (!RefuseForeign(lockPath))
                SetError("the lock file " + lockPath + " changed its owner while it was opened");
            return false;
        }
        if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            SetError(held ? "another controller holds the shared memory"
                          : Errno("cannot lock " + lockPath));
            close(m_lockFd);
            m_lockFd = -1;
            return false;
        }
        struct stat locked{}, named{};
        if (fstat(m_lockFd, &locked) == 0 && stat(lockPath.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            break;
        close(m_lockFd);
        m_lockFd = -1;
        if (attempt >= 10) {
            SetError("the lock file " + lockPath + " keeps changing");
            return false;
        }
    }

    // Holding the lock, any block or pair of that name is a crashed controller's leftover,
    // unless another user made it: that one stays, and so does this controller's lock.
    if (RefuseForeign(ObjectPath(name, false))) {
        unlink(lockPath.c_str());
        close(m_lockFd);
        m_lockFd = -1;
        return false;
    }
    shm_unlink(name.c_str());
    RemoveStalePairs();
    m_shmFd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kObjectMode);
    if (m_shmFd < 0) {
        SetError(Errno("cannot create " + name));
        unlink(lockPath.c_str());
        close(m_lockFd);
        m_lockFd = -1;
        return false;
    }
    auto giveUp = [&](const std::string& what) {
        SetError(Errno(what));
        close(m_shmFd);
        m_shmFd = -1;
        shm_unlink(name.c_str());
        unlink(lockPath.c_str());
        close(m_lockFd);
        m_lockFd = -1;
        return false;
    };
    if (ftruncate(m_shmFd, size) != 0)
        return giveUp("cannot size " + name);
    void* p = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, m_shmFd, 0);
    if (p == MAP_FAILED)
        return giveUp("cannot map " + name);
    m_created = true;
    m_base = static_cast<uint8_t*>(p);
    m_size = size;
    m_mapped = true;
    return true;
}

int wxSHM::CreateSemaphores(int n)
{
    CloseSemaphores();
    if (!m_owner || n < 0 || !CheckIpcPrefix())
        return -1;
    std::unique_lock<std::mutex> pairsHold(m_pairsLock);
    m_pairs.assign(size_t(n), SemaphorePair{});
    m_pairNumbers.assign(size_t(n), 0);
    m_writer.assign(size_t(n), WriterPair{});
    m_shared = std::make_unique<SharedPair[]>(size_t(n));
    // A new run starts with the whole wait: readers that have just opened their pair may be
    // slow to take the first cycle.
    m_waitBudgetNs = int64_t(m_readerGraceMs) * 1000000;
    m_budgetAtNs = NowNs();
    m_budgetStampMs = -1;
    m_firstOfferNs = 0;
    {
        std::lock_guard<std::mutex> hold(m_lateLock);
        m_latePairs.clear();
    }
    bool ok = true;
    int foreignSkips = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned k = unsigned(m_pairCounter++);
        m_pairNumbers[size_t(i)] = k;
        SemaphorePair& pair = m_pairs[size_t(i)];
        const std::string r = MakeSemaphoreName(k, 'r');
        const std::string w = MakeSemaphoreName(k, 'w');
        if (RefuseForeign(ObjectPath(r, true)) || RefuseForeign(ObjectPath(w, true))) {
            // Another user's name is never touched. The run's numbers must follow each other
            // (a plug-in is told the first one plus its place), so the pairs made so far are
            // closed and unlinked and the run starts again behind the taken number; only a
            // row of taken names longer than the skip limit fails, naming the last of them.
            for (int made = 0; made < i; ++made) {
                CloseSem(m_pairs[size_t(made)].ready);
                CloseSem(m_pairs[size_t(made)].consumed);
                sem_unlink(MakeSemaphoreName(m_pairNumbers[size_t(made)], 'r').c_str());
                sem_unlink(MakeSemaphoreName(m_pairNumbers[size_t(made)], 'w').c_str());
            }
            if (++foreignSkips > kForeignPairSkips) {
                m_pairs.clear();
                m_pairNumbers.clear();
                m_writer.clear();
                ok = false;
                break;
            }
            m_pairs.assign(size_t(n), SemaphorePair{});
            i = -1;
            continue;
        }
        // A leftover of the same name would carry a stale count into the protocol.
        sem_unlink(r.c_str());
        sem_unlink(w.c_str());
        pair.ready = sem_open(r.c_str(), O_CREAT | O_EXCL, kObjectMode, 0u);
        if (pair.ready == SEM_FAILED) {
            SetError(Errno("cannot create " + r));
            ok = false;
        }
        pair.consumed = sem_open(w.c_str(), O_CREAT | O_EXCL, kObjectMode, 1u);
        if (pair.consumed == SEM_FAILED) {
            SetError(Errno("cannot create " + w));
            ok = false;
        }
    }
    m_pairsCreated = true;
    pairsHold.unlock();
    if (!ok) {
        CloseSemaphores();
        return -1;
    }
    // Names passed by belong to others and stay theirs; this run's pairs are all this user's.
    m_foreignName.clear();
    return m_pairCounter - n;
}

void wxSHM::SettleLastOffers()
{
    // Called with no writer running (the acquisition thread has stopped).
    const size_t n = std::min(m_pairs.size(), m_writer.size());
    if (!m_shared)
        return;
    const int64_t now = NowNs();
    for (size_t i = 0; i < n; ++i) {
        WriterPair& w = m_writer[i];
        SemaphorePair& pair = m_pairs[i];
        if (m_shared[i].state.load() != 0)
            continue;
        if (w.give) {
            m_shared[i].missed.fetch_add(1, std::memory_order_relaxed); // begun, never ended
            w.give = false;
        } else if (w.offered && !w.held && pair.consumed != SEM_FAILED && pair.ready != SEM_FAILED) {
            // The run's last offer: taken when its reader has let go, missed when it never
            // woke for it (the close takes it back); one still copying is left uncounted.
            if (sem_trywait(pair.consumed) == 0)
                Took(i, now);
            else if (sem_trywait(pair.ready) == 0) {
                w.held = true;
                m_shared[i].missed.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
}

void wxSHM::CloseSemaphores()
{
    if (!m_pairsCreated)
        return;
    SettleLastOffers();
    m_lastRunCounts = GetPairCounts();
    for (const PairCounts& counts : m_lastRunCounts) {
        if (m_endedCounts.size() >= kEndedPairsKept)
            m_endedCounts.pop_front();
        m_endedCounts.push_back(counts);
    }
    const std::lock_guard<std::mutex> pairsHold(m_pairsLock);
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        // An offer nobody woke for ends with the run.
        if (m_pairs[i].ready != SEM_FAILED)
            while (sem_trywait(m_pairs[i].ready) == 0) {
            }
        CloseSem(m_pairs[i].ready);
        CloseSem(m_pairs[i].consumed);
        if (i < m_pairNumbers.size())
            m_retiredPairs.push_back(m_pairNumbers[i]);
    }
    m_pairs.clear();
    m_pairNumbers.clear();
    m_writer.clear();
    m_shared.reset();
    m_pairsCreated = false;
}

void wxSHM::RemoveRetiredPairs()
{
    for (unsigned number : m_retiredPairs) {
        sem_unlink(MakeSemaphoreName(number, 'r').c_str());
        sem_unlink(MakeSemaphoreName(number, 'w').c_str());
    }
    m_retiredPairs.clear();
}

bool wxSHM::WaitConsumed(int pair)
{
    if (pair < 0 || pair >= GetPairCount())
        return false;
    return TimedWait(m_pairs[size_t(pair)].consumed, m_consumedTimeoutMs);
}

void wxSHM::SignalReady(int pair)
{
    if (pair < 0 || pair >= GetPairCount() || IsPairDropped(pair))
        return;
    PostAtMostOne(m_pairs[size_t(pair)].ready);
}

bool wxSHM::IsPairDropped(int pair) const
{
    if (!m_pairsCreated || !m_shared || pair < 0 || pair >= GetPairCount())
        return false;
    return m_shared[size_t(pair)].state.load() != 0;
}

void wxSHM::Took(size_t i, int64_t now)
{
    WriterPair& w = m_writer[i];
    w.held = true;
    w.wroteAside = false;
    // What the one-second rule looked at: how long the reader took for what it was offered.
    if (w.owedSinceNs != 0 && now - w.owedSinceNs > m_shared[i].longestTakeNs.load(std::memory_order_relaxed))
        m_shared[i].longestTakeNs.store(now - w.owedSinceNs, std::memory_order_relaxed);
    w.owedSinceNs = 0;
    // The token a pair is made with is no cycle its reader took.
    if (!w.offered)
        return;
    w.started = true;
    m_shared[i].taken.fetch_add(1, std::memory_order_relaxed);
}

bool wxSHM::BeginCycle(int64_t stampMs)
{
    const size_t n = std::min(m_pairs.size(), m_writer.size());
    if (n == 0 || !m_shared)
        return true;
    const int64_t now = NowNs();
    const int64_t cap = int64_t(m_readerGraceMs) * 1000000;
    int64_t elapsedNs = now - m_budgetAtNs;
    if (stampMs >= 0) {
        // A clock set back earns nothing; one set forward earns at most the cap.
        elapsedNs = m_budgetStampMs >= 0 && stampMs >= m_budgetStampMs
                        ? std::min(stampMs - m_budgetStampMs, int64_t(m_readerGraceMs)) * 1000000
                        : 0;
        m_budgetStampMs = stampMs;
    }
    const int64_t earned = elapsedNs * kReaderWaitShare[0] / kReaderWaitShare[1];
    m_waitBudgetNs = std::min(cap, m_waitBudgetNs + earned);
    m_budgetAtNs = now;
    // One deadline for every wait of this cycle, so that several late readers together cost
    // no more than one.
    const int64_t deadline = now + std::max<int64_t>(0, m_waitBudgetNs);
    const int64_t silentNs = int64_t(m_silentLimitMs) * 1000000;
    bool write = true;
    for (size_t i = 0; i < n; ++i) {
        WriterPair& w = m_writer[i];
        SemaphorePair& pair = m_pairs[i];
        if (w.give && m_shared[i].state.load() == 0)
            m_shared[i].missed.fetch_add(1, std::memory_order_relaxed); // begun, never ended
        w.give = false;
        if (m_shared[i].state.load() != 0)
            continue;
        if (!w.held) {
            // Counted from the run's first cycle, not from when the pairs were made: the
            // controller's own start (the link flushed, the query written, the instrument's
            // first answer) can take much of the limit on a loaded machine, and a reader told
            // its pair then had that much less time to take the first cycle.
            const int64_t firstAt = m_firstOfferNs != 0 ? m_firstOfferNs : now;
            int64_t firstDeadline = firstAt + int64_t(m_firstCycleLimitMs) * 1000000;
            if (w.owedSinceNs != 0)
                firstDeadline = std::min(firstDeadline, w.owedSinceNs + silentNs);
            if (sem_trywait(pair.consumed) == 0) {
                Took(i, NowNs());
                w.behind = false; // it kept up on its own
            } else if (!w.started && now < firstDeadline) {
                // A reader only just told its pair takes the run's first cycle. It is waited
                // for no longer than any reader in one cycle: until the first-cycle limit the
                // cycle is kept back instead (nobody gets it, the first one stays in its
                // block), so the acquisition thread goes on reading the instrument. Waiting the
                // whole limit in one go for a reader that hung before its first cycle held the
                // instrument's stream up until the run ended in a communication error.
                if (WaitUntil(pair.consumed, std::min(firstDeadline, deadline)))
                    Took(i, NowNs());
                else
                    write = false;
            } else if (!w.behind && m_waitBudgetNs > 0 && WaitUntil(pair.consumed, deadline)) {
                Took(i, NowNs());
            } else if (sem_trywait(pair.ready) == 0) {
                // It never woke for the cycle it was offered: that one is missed, the new one
                // is its next.
                w.held = true;
                w.behind = true;
                m_shared[i].missed.fetch_add(1, std::memory_order_relaxed);
            } else if (!w.wroteAside) {
                // It is copying the block that was current when it woke; the other block is
                // free once.
                w.wroteAside = true;
                w.behind = true;
                w.copyingSinceNs = now;
            } else if (now - w.copyingSinceNs < int64_t(m_heldBlockLimitMs) * 1000000) {
                // Its block is kept for it while the held-block limit lasts.
                if (m_waitBudgetNs > 0 && WaitUntil(pair.consumed, deadline))
                    Took(i, NowNs());
                else
                    write = false;
            }
            // Past the limit it is neither waited for nor kept back (the take above finds its
            // release): a reader hung or killed inside its copy spent the whole wait of every
            // cycle, and the readers after it, a little late, were left behind for nothing.
            if (m_shared[i].state.load() != 0)
                continue; // dropped while it was waited for: a drop's own post is no reader's
        }
        if (w.owedSinceNs != 0 && now - w.owedSinceNs >= silentNs) {
            // Offered cycles all that time and took none, whether it slept or hung in a copy:
            // handed out once to be detached, and no longer looked at.
            int live = 0;
            if (m_shared[i].state.compare_exchange_strong(live, 2)) {
                std::lock_guard<std::mutex> hold(m_lateLock);
                m_latePairs.push_back(m_pairNumbers[i]);
            }
            continue;
        }
        w.give = w.held;
    }
    const int64_t after = NowNs();
    m_waitBudgetNs = std::max<int64_t>(0, m_waitBudgetNs - (after - now));
    m_budgetAtNs = after;
    m_waitedNs.fetch_add(after - now, std::memory_order_relaxed);
    if (after - now > m_longestWaitNs.load(std::memory_order_relaxed))
        m_longestWaitNs.store(after - now, std::memory_order_relaxed);
    if (!write)
        m_keptBack.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i < n; ++i) {
        if (m_shared[i].state.load() != 0)
            continue;
        WriterPair& w = m_writer[i];
        m_shared[i].cycles.fetch_add(1, std::memory_order_relaxed);
        // Every cycle a reader does not get is its miss. A cycle kept back (for one reader's
        // copy, or for one not yet started) reaches no reader at all, so it is every reader's
        // miss, the one it was kept for included: counted for the copying one only (and for
        // nobody while a reader had not started), the others lacked it with nothing to say so.
        if (!write)
            w.give = false;
        if (!w.give)
            m_shared[i].missed.fetch_add(1, std::memory_order_relaxed);
    }
    return write;
}

void wxSHM::EndCycle()
{
    const size_t n = std::min(m_pairs.size(), m_writer.size());
    if (n == 0 || !m_shared)
        return;
    const int64_t now = NowNs();
    for (size_t i = 0; i < n; ++i) {
        WriterPair& w = m_writer[i];
        if (!w.give || m_shared[i].state.load() != 0)
            continue;
        w.give = false;
        w.held = false;
        w.wroteAside = false; // a fresh offer: the block it will read is the one just written
        w.offered = true;
        if (w.owedSinceNs == 0)
            w.owedSinceNs = now;
        if (m_firstOfferNs == 0)
            m_firstOfferNs = now;
        PostAtMostOne(m_pairs[i].ready);
    }
}

std::vector<wxSHM::PairCounts> wxSHM::GetPairCounts() const
{
    std::vector<PairCounts> counts;
    if (!m_pairsCreated || !m_shared)
        return counts;
    for (size_t i = 0; i < m_pairNumbers.size(); ++i)
        counts.push_back({m_pairNumbers[i], m_shared[i].taken.load(), m_shared[i].missed.load(),
                          double(m_shared[i].longestTakeNs.load()) / 1e6, m_shared[i].cycles.load()});
    return counts;
}

bool wxSHM::GetEndedPairCounts(unsigned number, PairCounts& counts) const
{
    for (const PairCounts& ended : m_endedCounts)
        if (ended.number == number) {
            counts = ended;
            return true;
        }
    return false;
}

wxSHM::WriterCounts wxSHM::GetWriterCounts() const
{
    return {m_keptBack.load(), double(m_waitedNs.load()) / 1e6, double(m_longestWaitNs.load()) / 1e6};
}

void wxSHM::DropPair(unsigned number)
{
    const std::lock_guard<std::mutex> pairsHold(m_pairsLock);
    if (!m_pairsCreated || !m_shared)
        return;
    for (size_t i = 0; i < m_pairNumbers.size() && i < m_pairs.size(); ++i) {
        if (m_pairNumbers[i] != number)
            continue;
        int live = 0;
        if (m_shared[i].state.compare_exchange_strong(live, 1))
            sem_post(m_pairs[i].consumed); // ends a writer's wait for it now
        return;
    }
}

std::vector<unsigned> wxSHM::TakeLatePairs()
{
    std::lock_guard<std::mutex> hold(m_lateLock);
    std::vector<unsigned> late;
    late.swap(m_latePairs);
    return late;
}

bool wxSHM::Open()
{
    if (m_owner || m_mapped || !CheckIpcPrefix())
        return false;
    const std::string name = MakeIpcName(kBlockName);
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        SetError(Errno("cannot open " + name));
        return false;
    }
    struct stat st{};
    if (fstat(fd, &st) == 0 && st.st_uid != geteuid()) {
        close(fd);
        if (!RefuseForeign(ObjectPath(name, false)))
            SetError(name + " belongs to another user");
        return false;
    }
    if (fstat(fd, &st) != 0 || st.st_size < 8 || st.st_size > INT32_MAX) {
        SetError("the shared memory " + name + " has no usable size");
        close(fd);
        return false;
    }
    void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        SetError(Errno("cannot map " + name));
        close(fd);
        return false;
    }
    m_shmFd = fd;
    m_base = static_cast<uint8_t*>(p);
    m_size = int32_t(st.st_size);
    m_mapped = true;
    m_recordCounter = reinterpret_cast<uint32_t*>(m_base);
    return true;
}

bool wxSHM::OpenPair(unsigned n)
{
    ClosePair();
    if (!CheckIpcPrefix())
        return false;
    SemaphorePair pair;
    const std::string r = MakeSemaphoreName(n, 'r');
    const std::string w = MakeSemaphoreName(n, 'w');
    if (RefuseForeign(ObjectPath(r, true)) || RefuseForeign(ObjectPath(w, true)))
        return false;
    pair.ready = sem_open(r.c_str(), 0);
    if (pair.ready == SEM_FAILED) {
        SetError(Errno("cannot open " + r));
        return false;
    }
    pair.consumed = sem_open(w.c_str(), 0);
    if (pair.consumed == SEM_FAILED) {
        SetError(Errno("cannot open " + w));
        CloseSem(pair.ready);
        return false;
    }
    m_pairs.assign(1, pair);
    m_pairOpen = true;
    return true;
}

void wxSHM::ClosePair()
{
    if (!m_pairOpen)
        return;
    for (SemaphorePair& pair : m_pairs) {
        CloseSem(pair.ready);
        CloseSem(pair.consumed);
    }
    m_pairs.clear();
    m_pairOpen = false;
}

bool wxSHM::WaitReady()
{
    if (!m_pairOpen)
        return false;
    while (sem_wait(m_pairs[0].ready) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool wxSHM::WaitReadyFor(int ms)
{
    return m_pairOpen && TimedWait(m_pairs[0].ready, ms);
}

void wxSHM::SignalConsumed()
{
    if (m_pairOpen)
        PostAtMostOne(m_pairs[0].consumed);
}

void wxSHM::WakeReader()
{
    if (m_pairOpen)
        PostAtMostOne(m_pairs[0].ready);
}

} // namespace ovk
