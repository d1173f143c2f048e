#pragma once

#include "core/wxSHMBase.h"

#include <semaphore.h>

#include <atomic>
#include <deque>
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
    // How long WaitConsumed waits (the strict hand-over of one cycle to one reader).
    static constexpr int kConsumedTimeoutMs = 1000;
    // The most the writer of BeginCycle waits in one go for readers that kept up with the
    // cycle before; it earns the time back at kReaderWaitShare of the pace of the instrument's
    // clock (the cycles' stamps; the machine's clock for cycles without one), so waiting never
    // takes more than that share of the instrument's time, whatever its cycle: while it waits
    // for one reader, every other one stands still, and the instrument's bytes wait in the
    // line's buffer. Earned by the machine's clock, the cycles that came together after the
    // acquisition had been held up (a backlog read in a burst) brought no time at all, and
    // every reader that had kept up missed them.
    static constexpr int kReaderGraceMs = 20;
    // Three quarters: on a busy desktop a reader's thread is often woken a millisecond or two
    // late, and at a 1 ms cycle a quarter lost some 1 % of the cycles at a load of one a core
    // (twice that for a reader whose window was busy) where this loses a quarter of that; the
    // quarter left keeps the acquisition ahead of the instrument (its own work on a 4096-value
    // cycle is some 15 % of a millisecond).
    static constexpr int64_t kReaderWaitShare[2] = {3, 4};
    // A reader that has taken no cycle for this long while cycles were offered to it is
    // handed out to be detached (TakeLatePairs); a slower one is only left behind.
    static constexpr int kSilentLimitMs = 10000;
    // How long after a run's first cycle was offered cycles are kept back for a reader that has not
    // taken its first one: a plug-in that has only just been told its pair takes the run's
    // first cycle, not whatever cycle is current when its reader starts. The writer itself
    // waits for it no longer in one cycle than for any other reader.
    static constexpr int kFirstCycleLimitMs = 3000;
    // How long cycles are kept back for a reader caught between taking its cycle and releasing
    // it (it holds the block it reads); past it the others go on, and such a reader's copy may
    // be torn, which the reading side sees by the stamp (ReadCycle).
    static constexpr int kHeldBlockLimitMs = 1000;

    struct SemaphorePair
    {
        sem_t* ready = SEM_FAILED;
        sem_t* consumed = SEM_FAILED;
    };

    // What one pair of the current run has seen (GetPairCounts).
    struct PairCounts
    {
        unsigned number = 0;
        uint64_t taken = 0;  // cycles its reader took
        // Every other cycle of its time: not ready for it, or kept back for nobody (for another
        // reader's copy, or for one not yet started). Once its run has closed, taken + missed =
        // cycles, but for a cycle its reader was still copying then; during the run, but for the
        // cycle on offer.
        uint64_t missed = 0;
        double longestTakeMs = 0; // the longest time from an offer to the reader's release
        uint64_t cycles = 0;      // the writer's cycles while the pair was live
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
    // returns the number of pair 0, or -1 (no pairs left open, the reason in GetLastError)
    // when a semaphore cannot be created. Numbers whose names belong to another user are
    // passed by, up to kForeignPairSkips of them in one call.
    static constexpr int kForeignPairSkips = 64;
    int CreateSemaphores(int n);
    // Ends the run's pairs: every offer a reader has not woken for is taken back (woken after
    // the run, it would read the block the next run lays out anew) and counted as its miss, one
    // it has let go as taken, and the writer's handles are closed. The names stay until RemoveRetiredPairs: a plug-in takes its messages in
    // its own time, and the number it was handed must still open when it gets to it.
    void CloseSemaphores();
    // Removes the names of the pairs closed so far. Called once every plug-in has answered a
    // stop sent after the message that named its pair (it has opened that pair or never will),
    // and when the block goes.
    void RemoveRetiredPairs();
    size_t GetRetiredPairCount() const { return m_retiredPairs.size(); }
    // Waits on the pair's consumed semaphore for at most the consumed time-out.
    bool WaitConsumed(int pair);
    // Releases the pair's ready semaphore, keeping its count at most 1; nothing for a dropped
    // pair.
    void SignalReady(int pair);

    // One reader never holds up the others, and a slow one is never dropped for being slow.
    // Once a cycle the writer calls BeginCycle, then WriteCycle and EndCycle. A reader that
    // has not taken the cycle before is left behind: when it never woke for that cycle the
    // offer is taken back (its ready semaphore) and it gets the new one; while it copies, the
    // one block it may be reading is not written: the writer writes the other block once,
    // and after that the cycle is written for nobody until the copy is done (BeginCycle
    // false), for at most the held-block limit. Every cycle a reader does not get, a cycle
    // written for nobody included, is counted as its miss (GetPairCounts). A reader that
    // takes nothing for the silent limit is handed out once by TakeLatePairs; DropPair (any
    // thread) drops the pair of a reader that went: a wait for it in progress ends at once.
    // `stampMs` is the cycle's own time (the instrument's clock, in ms); without it (-1) the
    // wait is earned by the machine's clock.
    bool BeginCycle(int64_t stampMs = -1);
    void EndCycle();
    void DropPair(unsigned number); // any thread
    bool IsPairDropped(int pair) const;
    std::vector<unsigned> TakeLatePairs();
    // The counts of every pair of the current run (GUI thread, which alone creates pairs).
    std::vector<PairCounts> GetPairCounts() const;
    // The counts of the last run's pairs as they stood when it closed them: whether a reader
    // was left behind can still be told after the stop.
    const std::vector<PairCounts>& GetLastRunCounts() const { return m_lastRunCounts; }
    // The counts of an ended pair as they stood when its run closed; false when the pair is
    // not among the last kEndedPairsKept that ended. Pair numbers are never used twice, so a
    // look that comes after several quick restarts still finds what each pair saw last.
    static constexpr size_t kEndedPairsKept = 256;
    bool GetEndedPairCounts(unsigned number, PairCounts& counts) const;
    // Since the block was made: the cycles written for nobody (kept back for a reader that held
    // its block or had not taken its first cycle), the time the writer spent waiting for
    // readers and its longest wait in one cycle.
    struct WriterCounts
    {
        uint64_t keptBack = 0;
        double waitedMs = 0;
        double longestWaitMs = 0;
    };
    WriterCounts GetWriterCounts() const;
    int GetPairCount() const { return static_cast<int>(m_pairs.size()); }
    bool ArePairsCreated() const { return m_pairsCreated; }

    // Tests set the writer's waits, both WaitConsumed's and BeginCycle's longest; 0 or less
    // restores the named limits.
    void SetConsumedTimeout(int ms)
    {
        m_consumedTimeoutMs = ms > 0 ? ms : kConsumedTimeoutMs;
        m_readerGraceMs = ms > 0 ? ms : kReaderGraceMs;
    }
    int GetConsumedTimeout() const { return m_consumedTimeoutMs; }
    void SetSilentLimit(int ms) { m_silentLimitMs = ms > 0 ? ms : kSilentLimitMs; }
    int GetSilentLimit() const { return m_silentLimitMs; }
    void SetFirstCycleLimit(int ms) { m_firstCycleLimitMs = ms >= 0 ? ms : kFirstCycleLimitMs; }
    void SetHeldBlockLimit(int ms) { m_heldBlockLimitMs = ms >= 0 ? ms : kHeldBlockLimitMs; }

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
    // The writer's side of one pair: only the acquisition thread touches it.
    struct WriterPair
    {
        bool held = false;       // the writer holds the consumed token: the reader reads nothing
        bool behind = false;     // it missed the cycle before: no wait for it
        bool wroteAside = false; // one cycle went to the other block while it copied
        bool give = false;       // gets the cycle being written
        bool offered = false;    // it has been given a cycle of this run
        bool started = false;    // it has taken one
        int64_t owedSinceNs = 0; // since when a cycle offered to it is not taken (0: none)
        int64_t copyingSinceNs = 0; // since when it is seen copying
    };
    // What the GUI thread and DropPair share with the writer.
    struct SharedPair
    {
        std::atomic<int> state{0}; // 0 live, 1 dropped (its reader went), 2 handed out as silent
        std::atomic<uint64_t> taken{0};
        std::atomic<uint64_t> missed{0};
        std::atomic<int64_t> longestTakeNs{0};
        std::atomic<uint64_t> cycles{0};
    };
    // The reader took its cycle: the token is the writer's again.
    void Took(size_t i, int64_t now);
    // At the run's end, counts the last offer of each pair and a cycle begun but not ended.
    void SettleLastOffers();

    std::vector<SemaphorePair> m_pairs;
    std::vector<unsigned> m_pairNumbers;
    std::vector<unsigned> m_retiredPairs; // closed, names not yet removed
    std::vector<WriterPair> m_writer;
    std::unique_ptr<SharedPair[]> m_shared;
    std::mutex m_lateLock;
    // Held by DropPair, which a plug-in's connection thread calls the moment its connection
    // ends, while the GUI thread makes or closes the pairs.
    std::mutex m_pairsLock;
    std::vector<unsigned> m_latePairs;
    std::vector<PairCounts> m_lastRunCounts;
    std::deque<PairCounts> m_endedCounts; // the last kEndedPairsKept pairs closed
    // The writer's waiting time left (ns) and when it was last topped up.
    int64_t m_waitBudgetNs = 0;
    int64_t m_budgetAtNs = 0;
    int64_t m_budgetStampMs = -1; // the stamp of the cycle that last earned (-1: none yet)
    int64_t m_firstOfferNs = 0; // when the run's first cycle was offered (0: not yet)
    std::atomic<uint64_t> m_keptBack{0};
    std::atomic<int64_t> m_waitedNs{0};
    std::atomic<int64_t> m_longestWaitNs{0};
    bool m_pairsCreated = false;
    bool m_pairOpen = false;
    int m_consumedTimeoutMs = kConsumedTimeoutMs;
    int m_readerGraceMs = kReaderGraceMs;
    int m_silentLimitMs = kSilentLimitMs;
    int m_firstCycleLimitMs = kFirstCycleLimitMs;
    int m_heldBlockLimitMs = kHeldBlockLimitMs;
    std::string m_lastError;
    std::string m_foreignName;
};

} // namespace ovk
