#pragma once

#include "core/wxSHMBase.h"

#include <semaphore.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ovk {

// The live-value block "/WTCTRL_SHM" and the semaphore pairs "/SEM_%u_r" (data ready) and
// "/SEM_%u_w" (data consumed). The controller creates both (owner); a plug-in opens the
// block and one pair by number.
//
// POSIX objects outlive a crashed process, so the owner holds an flock on a lock file named
// after the block for as long as it lives: a block whose lock nobody holds is stale and is
// replaced, a held lock means another controller is running.
class wxSHM : public wxSHMBase
{
public:
    static constexpr const char* kBlockName = "/WTCTRL_SHM";
    // How long the writer waits for one plug-in to release its consumed semaphore.
    static constexpr int kConsumedTimeoutMs = 1000;

    struct SemaphorePair
    {
        sem_t* ready = SEM_FAILED;
        sem_t* consumed = SEM_FAILED;
    };

    explicit wxSHM(bool owner = false);
    ~wxSHM() override;

    // --- controller side ---
    // Creates and maps the block. False when another live controller holds it (restricted
    // mode), when WATTORA_IPC_PREFIX is not usable, or when the block cannot be created or
    // mapped; GetLastError says which. Replacing a stale block also removes the semaphore
    // pairs its dead owner left, of every number.
    bool Create(int32_t size = kBlockSize);
    // Replaces the pairs of the previous call by n fresh ones numbered from the pair counter;
    // returns the number of pair 0, or -1 (no pairs left open) when a semaphore cannot be
    // created.
    int CreateSemaphores(int n);
    void CloseSemaphores();
    // Waits on the pair's consumed semaphore for at most the consumed time-out.
    bool WaitConsumed(int pair);
    // Releases the pair's ready semaphore, keeping its count at most 1; nothing for a dropped
    // pair.
    void SignalReady(int pair);

    // One reader never holds up the others. The writer waits for a live pair only
    // (TakeConsumed false: skip it this cycle); a reader that has not taken the previous cycle
    // within the consumed time-out is dropped as late, and TakeLatePairs hands its number to
    // whoever detaches its plug-in. DropPair (any thread) drops the pair of a reader that went:
    // a wait for it that is in progress ends at once.
    bool TakeConsumed(int pair);
    void DropPair(unsigned number);
    bool IsPairDropped(int pair) const;
    std::vector<unsigned> TakeLatePairs();
    int GetPairCount() const { return static_cast<int>(m_pairs.size()); }
    bool ArePairsCreated() const { return m_pairsCreated; }

    // Tests shorten the writer's wait; 0 or less restores kConsumedTimeoutMs.
    void SetConsumedTimeout(int ms) { m_consumedTimeoutMs = ms > 0 ? ms : kConsumedTimeoutMs; }
    int GetConsumedTimeout() const { return m_consumedTimeoutMs; }

    // --- plug-in side ---
    // Opens and maps the existing block (read only); the record counter points at its start.
    bool Open();
    // Opens the existing pair number n, closing the one held before. False when either
    // semaphore cannot be opened; the pair is then not open.
    bool OpenPair(unsigned n);
    void ClosePair();
    bool IsPairOpen() const { return m_pairOpen; }
    // Waits without limit on the ready semaphore; false only when no pair is open.
    bool WaitReady();
    // Waits at most ms milliseconds; true when the semaphore was taken.
    bool WaitReadyFor(int ms);
    // Releases the consumed semaphore, keeping its count at most 1.
    void SignalConsumed();
    // Releases the ready semaphore so that a reader thread blocked in WaitReady wakes up.
    void WakeReader();

    const std::string& GetLastError() const { return m_lastError; }
    // Set when the last failure was a name (the block, its lock or a semaphore) that belongs
    // to another user: such objects are never attached to, replaced or removed. The path of
    // that object is GetForeignName().
    bool IsForeignOwner() const { return !m_foreignName.empty(); }
    const std::string& GetForeignName() const { return m_foreignName; }

    static std::string MakeSemaphoreName(unsigned number, char kind);
    // Where the owner's lock file lives; the directory of the POSIX objects themselves, so
    // that every process that can see the block name sees the same lock.
    static std::string MakeLockPath();

private:
    void Unmap();
    void SetError(const std::string& what);
    // False, with the reason as the last error, when WATTORA_IPC_PREFIX is not usable.
    bool CheckIpcPrefix();
    // Unlinks every semaphore pair of this user left under the prefix by an owner that is gone.
    void RemoveStalePairs();
    // True, with the failure recorded, when the object at `path` exists and belongs to
    // another user.
    bool RefuseForeign(const std::string& path);

    int m_shmFd = -1;
    int m_lockFd = -1;
    bool m_created = false;
    std::vector<SemaphorePair> m_pairs;
    std::vector<unsigned> m_pairNumbers;
    // Per pair of the current set: 0 live, 1 dropped (its reader went), 2 dropped as late.
    std::unique_ptr<std::atomic<int>[]> m_pairStates;
    std::mutex m_lateLock;
    std::vector<unsigned> m_latePairs;
    bool m_pairsCreated = false;
    bool m_pairOpen = false;
    int m_consumedTimeoutMs = kConsumedTimeoutMs;
    std::string m_lastError;
    std::string m_foreignName;
};

} // namespace ovk
