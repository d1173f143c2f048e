#include "instrument/drivers/WTFetch.h"

#include "core/WTThreadLatency.h"
#include "instrument/io/KMXIOBase.h"
#include "instrument/io/KMXLinkLog.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace ovk {

namespace {

std::atomic<int> g_idlePauseMs{WTFetch::kIdlePauseMs};
std::atomic<int> g_silenceLimitMs{WTFetch::kSilenceLimitMs};
std::atomic<int> g_unreadableLimitMs{WTFetch::kUnreadableLimitMs};

// What the user is shown of an unreadable row.
constexpr size_t kShownBytes = 40;

} // namespace

WTFetch::WTFetch(WTFetchOwner& owner, KMXIOBase* io, bool raw)
    : m_owner(owner), m_io(io), m_raw(raw)
{
}

WTFetch::~WTFetch()
{
    Stop();
}

void WTFetch::SetLimits(int idlePauseMs, int silenceLimitMs)
{
    g_idlePauseMs = idlePauseMs > 0 ? idlePauseMs : kIdlePauseMs;
    g_silenceLimitMs = silenceLimitMs > 0 ? silenceLimitMs : kSilenceLimitMs;
}

int WTFetch::GetIdlePauseMs()
{
    return g_idlePauseMs;
}

int WTFetch::GetSilenceLimitMs()
{
    return g_silenceLimitMs;
}

void WTFetch::SetUnreadableLimit(int ms)
{
    g_unreadableLimitMs = ms > 0 ? ms : kUnreadableLimitMs;
}

int WTFetch::GetUnreadableLimitMs()
{
    return g_unreadableLimitMs;
}

int WTFetch::Entry()
{
    // The instrument's bytes and the readers' releases are what this thread waits for; taken
    // late, every plug-in's cycle is late with them.
    WTAskPromptWakeUp();
    if (m_raw)
        RawLoop();
    else
        BlockLoop();
    // However the run ended, rows it could not read are told.
    TellEpisode();
    return 0;
}

bool WTFetch::NoteUnreadable(bool tookItems, std::chrono::steady_clock::time_point now)
{
    if (tookItems) {
        m_lastItems = now;
        m_rowsSinceItems = 0;
        m_bytesSinceItems = 0;
    }
    if (m_parser.HasSkipped()) {
        KMXBlockParser::Skipped skipped = m_parser.TakeSkipped();
        // The first row of the episode is what the user is shown; it may come in pieces.
        if (m_episode.rows == 0 && m_episode.excerpt.size() < KMXBlockParser::kExcerptBytes)
            m_episode.excerpt += skipped.excerpt.substr(0, KMXBlockParser::kExcerptBytes - m_episode.excerpt.size());
        m_episode.rows += skipped.rows;
        m_episode.bytes += skipped.bytes;
        m_rowsSinceItems += skipped.rows;
        m_bytesSinceItems += skipped.bytes;
        m_lastUnreadable = now;
    } else if (m_episode.bytes == 0) {
        return false;
    }
    const auto limit = std::chrono::milliseconds(g_unreadableLimitMs.load());
    // Several rows, or a read's worth of bytes that hold no line end at all.
    const bool several = m_rowsSinceItems >= kUnreadableRows || m_bytesSinceItems >= kReadSize;
    if (several && now - m_lastItems >= limit) {
        const std::string shown = KMXLinkLog::Shown(m_episode.excerpt, kShownBytes).utf8_string();
        m_episode = KMXBlockParser::Skipped();
        m_owner.PostFetchEnded(END_UNREADABLE, shown);
        return true;
    }
    // Over once the run has measured again, without an unreadable row, for the same time.
    if (m_lastItems > m_lastUnreadable && now - m_lastUnreadable >= limit)
        TellEpisode();
    return false;
}

void WTFetch::TellEpisode()
{
    if (m_episode.bytes == 0)
        return;
    // A row cut off by the end of the run is a row as well.
    const uint64_t rows = m_episode.rows > 0 ? m_episode.rows : 1;
    const std::string shown = KMXLinkLog::Shown(m_episode.excerpt, kShownBytes).utf8_string();
    m_episode = KMXBlockParser::Skipped();
    m_owner.TellUnreadableRows(rows, shown);
}

void WTFetch::Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(g_idlePauseMs.load()));
}

// After a read that brought nothing: wait for the link's next bytes, at most the idle pause. A
// fixed pause would leave every cycle that arrives during it waiting in the line (with a fast
// instrument many of them, which the reader then hands on back to back, each waiting for the
// plug-ins to take the one before). A link that says it has bytes and then gives none, or that
// cannot wait at all, gets the plain pause, so an idle link is never polled at full speed.
void WTFetch::Idle()
{
    if (m_wokenByLink || !m_io) {
        m_wokenByLink = false;
        Pause();
        return;
    }
    const int rc = m_io->WaitForBytes(g_idlePauseMs.load());
    if (rc > 0)
        m_wokenByLink = true;
    else if (rc < 0)
        Pause();
}

void WTFetch::BlockLoop()
{
    using Clock = std::chrono::steady_clock;
    if (TestDestroy())
        return;
    if (!m_io) {
        m_owner.PostFetchEnded(END_READ_ERROR, "no link");
        return;
    }
    Clock::time_point lastData = Clock::now();
    m_lastItems = lastData;
    for (;;) {
        const int n = m_io->Read(m_buffer, kReadSize);
        if (n < 0) {
            m_owner.PostFetchEnded(END_READ_ERROR, m_io->GetLastError().utf8_string());
            return;
        }
        if (n > 0) {
            m_wokenByLink = false;
            lastData = Clock::now();
            const size_t first =
                m_parser.Parse(reinterpret_cast<const unsigned char*>(m_buffer), static_cast<size_t>(n));
            if (m_parser.IsError()) {
                const std::string text = m_parser.GetErrorText();
                m_parser.Reset();
                m_owner.PostFetchEnded(END_STREAM_ERROR, text);
                return;
            }
            const size_t count = m_parser.GetItemCount();
            if (first < count) {
                const uint32_t* items = m_parser.GetItems();
                m_items.fetch_add(count - first, std::memory_order_relaxed);
                if (!m_owner.ProcessValues(items + first, items + count))
                    return;
            }
            if (NoteUnreadable(first < count, lastData))
                return;
            // A read short of the buffer took all that was there: the next bytes are waited
            // for (the wait ends at once when some came meanwhile) rather than read for nothing.
            if (static_cast<size_t>(n) < kReadSize)
                Idle();
        } else {
            const Clock::time_point now = Clock::now();
            if (now - lastData >= std::chrono::milliseconds(g_silenceLimitMs.load())) {
                m_owner.PostFetchEnded(END_SILENT, std::string());
                return;
            }
            if (NoteUnreadable(false, now))
                return;
            Idle();
        }
        // Checked after every read, also while data keeps coming, so a stop never waits for
        // the instrument to fall silent.
        if (TestDestroy())
            return;
    }
}

void WTFetch::RawLoop()
{
    while (!TestDestroy()) {
        const int n = m_io ? m_io->Read(m_buffer, kReadSize) : -1;
        if (n > 0) {
            m_wokenByLink = false;
            m_owner.SendRawToExclusivePlugin(m_buffer, static_cast<size_t>(n));
        } else if (n < 0) {
            // A vanished instrument is reported at once, not polled at full speed.
            m_owner.PostFetchEnded(END_READ_ERROR, m_io ? m_io->GetLastError().utf8_string() : "no link");
            return;
        } else {
            Idle();
        }
    }
}

} // namespace ovk
