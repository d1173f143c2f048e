#pragma once

#include "tools/kmxsim/KMXSimCatalogue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ovk {

// A fault a test switches on for one command (its header as sent, upper case, with "?"
// and number, e.g. "*IDN?" or "UTRMS1?").
struct KMXSimFault
{
    enum Kind
    {
        NONE,
        DELAY,       // the line's answer leaves after delayMs
        SILENCE,     // no answer for this command
        PARTIAL,     // only the first keepBytes bytes of the line's answer
        NO_HASH,     // block without "#"
        DIGIT_ZERO,  // block "#0..."
        BAD_LENGTH,  // block whose length field is not a number
        SHORT_DATA,  // block with fewer data bytes than its length
        LONG_DATA,   // block with more data bytes than its length
        NO_LINE_END, // the line's answer without its "\n"
        STRAY_BYTE   // strayByte before the line's answer
    };
    Kind kind = NONE;
    int delayMs = 0;
    size_t keepBytes = 0;
    char strayByte = 'X';
    int times = -1; // how often it applies; -1 for ever
};

struct KMXSimTranscriptEntry
{
    bool sent; // false: received from the host
    std::string bytes;
};

// The simulated instrument without its transport: bytes in, bytes out. Thread-safe; the
// pseudo-terminal and the GPIB stand-in drive it from their own threads.
class KMXSimCore
{
public:
    struct Options
    {
        std::string manufacturer = "OVK";
        std::string model = "KMX8";
        std::string serial = "12345";
        std::string firmware = "4.066";
        int cycleMs = 100;
        std::string cataloguePath; // empty: built-in table only
    };
    // Output beyond this stays unsent: an instrument whose host does not read drops cycles.
    static constexpr size_t kMaxQueuedOutput = 1u << 20;
    static constexpr size_t kMaxTranscript = 8u << 20;

    KMXSimCore();
    explicit KMXSimCore(const Options& options);
    ~KMXSimCore();
    KMXSimCore(const KMXSimCore&) = delete;
    KMXSimCore& operator=(const KMXSimCore&) = delete;

    // The catalogue of the current model; false with the reason when the file does not
    // serve (the built-in table stays).
    bool LoadCatalogue(const std::string& path, std::string* error = nullptr);
    void SetIdentity(const std::string& manufacturer, const std::string& model, const std::string& serial,
                     const std::string& firmware);
    void SetModel(const std::string& model);
    std::string GetModel() const;
    void SetCyclePeriodMs(int ms);
    // Microseconds of local time; the default is the machine's clock.
    void SetClock(std::function<int64_t()> microseconds);
    // A fixed answer value for a measured-value query (its header, e.g. "UTRMS1?").
    void SetValue(const std::string& header, double value);

    void SetFault(const std::string& header, const KMXSimFault& fault);
    void ClearFaults();
    void PushError(int code, const std::string& text);
    // Bytes put into the output stream now (a stray byte between answers).
    void InjectOutput(const std::string& bytes);
    // Output handed out in random small fragments.
    void SetFragmentedOutput(bool on, unsigned seed = 1);

    // The host side.
    void Receive(const char* bytes, size_t length);
    size_t TakeOutput(char* buffer, size_t max, int timeoutMs);
    void ClearDevice();
    void GoLocal();

    // What a test inspects.
    std::vector<KMXSimTranscriptEntry> GetTranscript() const;
    std::string GetReceived() const;
    std::string GetSent() const;
    void ClearTranscript();
    std::vector<std::string> GetErrors() const;
    int GetFormat() const;
    bool IsShortLanguage() const;
    bool IsStreaming() const;
    bool IsLocal() const;
    std::vector<std::string> GetActionList() const;
    long GetCycleCount() const;
    const KMXSimCatalogue& GetCatalogue() const { return m_catalogue; }

private:
    struct Item
    {
        bool block = false;
        std::string bytes;
    };
    struct Chunk
    {
        std::chrono::steady_clock::time_point release;
        std::string bytes;
    };

    void ProcessLine(const std::string& line);
    std::vector<Item> Evaluate(const std::string& piece, std::string& headerKey, bool& answered);
    std::string Assemble(const std::vector<std::pair<std::string, std::vector<Item>>>& answers, int& delayMs);
    void Queue(const std::string& bytes, int delayMs);
    void Record(bool sent, const char* bytes, size_t length);
    void PushErrorLocked(int code, const std::string& text);
    Item Number(long value) const;
    Item Float(float value) const;
    Item Text(const std::string& text) const;
    float MeasuredValue(const std::string& header, const KMXSimCommand& command, int suffix, long index) const;
    int64_t NowMicros() const;
    KMXSimFault* ActiveFault(const std::string& header);
    void StreamLoop();

    mutable std::mutex m_mutex;
    std::condition_variable m_outputCv;
    std::condition_variable m_streamCv;
    Options m_options;
    KMXSimCatalogue m_catalogue;
    std::string m_line;
    std::deque<Chunk> m_output;
    size_t m_queued = 0;
    std::vector<KMXSimTranscriptEntry> m_transcript;
    size_t m_transcriptBytes = 0;
    std::vector<std::pair<int, std::string>> m_errors;
    std::map<std::string, KMXSimFault> m_faults;
    std::map<std::string, double> m_values;
    std::map<std::string, std::string> m_settings;
    std::vector<std::string> m_actions;
    std::function<int64_t()> m_clock;
    int64_t m_clockOffset = 0;
    int m_format = 0;
    bool m_shortLanguage = false;
    int m_mode = 0;
    bool m_local = false;
    bool m_fragmented = false;
    std::mt19937 m_random;
    bool m_streaming = false;
    bool m_streamStop = false;
    long m_cycle = 0;
    std::thread m_streamThread;
};

} // namespace ovk
