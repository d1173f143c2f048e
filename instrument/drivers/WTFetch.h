#pragma once

#include "core/WTThread.h"
#include "instrument/io/KMXBlockParser.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ovk {

class KMXIOBase;

// What the acquisition thread reports to; the controller implements it. Every call comes on
// the acquisition thread.
class WTFetchOwner
{
public:
    virtual ~WTFetchOwner() = default;
    // The items one read completed; false when the run has ended (the owner has then posted
    // the fetch-ended event itself and the thread returns without a word more).
    virtual bool ProcessValues(const uint32_t* first, const uint32_t* end) = 0;
    // Thread-safe: the acquisition ended by itself. `detail` is the parser's text on a
    // malformed stream.
    virtual void PostFetchEnded(int reason, const std::string& detail) = 0;
    // Exclusive mode: the instrument's bytes as they came, for the plug-in that owns it.
    virtual void SendRawToExclusivePlugin(const char* bytes, size_t count) = 0;
    // Thread-safe: rows the thread could not read in a run that otherwise measures, once their
    // episode is over (or the run ends): how many, and the start of the first as readable text.
    virtual void TellUnreadableRows(uint64_t rows, const std::string& shown)
    {
        (void)rows;
        (void)shown;
    }
};

// The acquisition thread: the only reader of the instrument link while measuring. It reads
// whatever is pending (at most kReadSize bytes a read), cuts the continuous output into items
// and hands them to the owner; in exclusive mode it forwards the raw bytes instead.
class WTFetch : public WTThread
{
public:
    static constexpr size_t kReadSize = 4095;
    // The pause after a read that brought nothing; it ends early when the link has bytes.
    static constexpr int kIdlePauseMs = 25;
    // A block stream that has been silent this long has stopped: the instrument was switched
    // off, its output was disabled or the link is dead without telling. It must outlast the
    // instrument's averaging cycle, which the user sets (seconds, in practice well below a
    // minute).
    static constexpr int kSilenceLimitMs = 60000;
    // A run that has read no cycle for this long while the instrument sent rows that are no
    // blocks (at least kUnreadableRows of them: several of its cycles) ends: it would stay
    // "running" for ever on an instrument that answers in text or answers something else.
    // The same quiet time ends an episode of unreadable rows in a run that measures.
    static constexpr int kUnreadableLimitMs = 5000;
    static constexpr uint64_t kUnreadableRows = 3;

    // Why the thread ended by itself (the owner's own reasons count on from END_OWNER).
    enum EndReason
    {
        END_READ_ERROR = 1, // the link reported an error (hung up, EOF, I/O error)
        END_STREAM_ERROR,   // the bytes are not a block stream
        END_SILENT,         // nothing came for the silence limit
        END_UNREADABLE,     // only rows that are no blocks came for the unreadable limit
        END_OWNER = 16
    };

    // `raw`: exclusive mode, forward bytes; otherwise parse blocks.
    WTFetch(WTFetchOwner& owner, KMXIOBase* io, bool raw);
    ~WTFetch() override;

    // Tests shorten the limits; 0 or less restores the defaults.
    static void SetLimits(int idlePauseMs, int silenceLimitMs);
    static int GetIdlePauseMs();
    static int GetSilenceLimitMs();
    static void SetUnreadableLimit(int ms);
    static int GetUnreadableLimitMs();

    // Items the thread has handed on, for the benchmarks and tests.
    uint64_t GetItemCount() const { return m_items.load(std::memory_order_relaxed); }

protected:
    int Entry() override;

private:
    void BlockLoop();
    void RawLoop();
    void Pause();
    void Idle();
    // What the parser skipped in the last read, and whether the run has read nothing it can
    // use for the unreadable limit (the end is posted then).
    bool NoteUnreadable(bool tookItems, std::chrono::steady_clock::time_point now);
    void TellEpisode();

    WTFetchOwner& m_owner;
    KMXIOBase* m_io;
    bool m_raw;
    KMXBlockParser m_parser;
    char m_buffer[kReadSize];
    // The last idle wait ended because the link said it had bytes.
    bool m_wokenByLink = false;
    std::atomic<uint64_t> m_items{0};
    // The unreadable rows of the episode not told yet; since the last items handed on.
    KMXBlockParser::Skipped m_episode;
    uint64_t m_rowsSinceItems = 0;
    uint64_t m_bytesSinceItems = 0;
    std::chrono::steady_clock::time_point m_lastItems;
    std::chrono::steady_clock::time_point m_lastUnreadable;
};

} // namespace ovk
