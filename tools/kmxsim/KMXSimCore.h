#pragma once

#include "tools/kmxsim/KMXSimCatalogue.h"
#include "tools/kmxsim/KMXSimMenus.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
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
        HUGE_LENGTH, // block whose length field says 999999999 (the real data follows)
        NO_LINE_END, // the line's answer without its "\n"
        STRAY_BYTE   // strayByte before the line's answer
    };
    Kind kind = NONE;
    int delayMs = 0;
    size_t keepBytes = 0;
    char strayByte = 'X';
    int times = -1; // how often it applies; -1 for ever
};

// The waveforms the sampling memory holds, the same on every model: per channel c a voltage
// u = U sin(wt), a current i = I_c (sin(wt - phi) + sum a_h sin(h wt - phi - p_h)) and the
// power p = u i, with t = sample index / the sampling rate in use ("GFRQ?").
struct KMXSimWave
{
    static constexpr double kFrequency = 50.0;        // Hz
    static constexpr double kVoltagePeak = 325.0;     // V
    static constexpr double kCurrentPeak = 10.0;      // A on channel 1; channel c: 10 (1 + (c - 1) / 10)
    static constexpr double kPhaseDegrees = 30.0;     // the current lags the voltage
    struct Harmonic
    {
        int order;
        double ratio;        // amplitude over the fundamental's
        double phaseDegrees; // further lag of the harmonic
    };
    static constexpr Harmonic kHarmonics[3] = {{3, 0.30, 0.0}, {5, 0.10, 45.0}, {7, 0.05, 90.0}};
    // kind: 4 current, 5 voltage, 6 power (the capture's codes).
    static double Value(int kind, int channel, long index, double sampleRate);
};

// A variable of the instrument's user script: "*TST? 10" lists the names (with the unit after
// a "."), "VAR? (i:i)" answers the value of the i-th. An empty name is an unused place.
struct KMXSimScriptVariable
{
    std::string name;
    std::string unit;
    double value = 0;
};

struct KMXSimTranscriptEntry
{
    bool sent; // false: received from the host
    std::string bytes;
    // Cycles sent while streaming ("CONT ON"), not the answer to a command.
    bool streamed = false;
    // Streamed bytes left out before `bytes` (only the stream's latest bytes are kept).
    uint64_t omitted = 0;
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
        // The cycle time the instrument starts with; "CYCL" changes it, and it streams at the
        // time it holds.
        int cycleMs = 100;
        // Measured values of a plausible load (KMXSimPhysics) where it has them; false: every
        // measured value is the deterministic swing of Waveform, which tests compare with.
        bool physical = false;
        std::string cataloguePath; // empty: built-in table only
    };
    // Output beyond this stays unsent: an instrument whose host does not read drops cycles.
    static constexpr size_t kMaxQueuedOutput = 1u << 20;
    // The transcript keeps every command and its answer; of the streamed cycles it keeps only
    // the latest bytes, so that together with the commands it stays within this bound (and
    // the stream's tail keeps at least an eighth of it however many commands came).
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
    // The cycle time the instrument holds from now on (and after SetModel), as "CYCL" would set it.
    void SetCyclePeriodMs(int ms);
    // Microseconds of local time; the default is the machine's clock.
    void SetClock(std::function<int64_t()> microseconds);
    // A fixed answer value for a measured-value query (its header, e.g. "UTRMS1?").
    void SetValue(const std::string& header, double value);
    // What a measured value answers when no fixed value is set: a base per command (short
    // name, any case) and channel, swinging by 5 % over 20 cycles; `step` is the cycle number
    // plus the list index (0 for a plain value).
    static float Waveform(const std::string& shortname, int suffix, long step);

    // The model's sampling memory and fitted hardware; SetModel restores the model's defaults.
    void SetMemorySize(long values);              // "GMEM?"
    void SetFittedChannels(std::vector<int> list); // KMX8 "IDNI<n>?"; the others have all
    void SetOptionBits(uint32_t bits);            // "OPTN?"
    // Seconds on the clock the sampling memory records by; the default is the steady clock.
    void SetSamplingClock(std::function<double()> seconds);
    bool IsFrozen() const;
    long GetRecordedCount() const; // values per channel in the memory now (at most its capacity)
    long GetTotalSamples() const;  // sample numbers given out since the recording started
    double GetSampleRate() const;  // "GFRQ?"
    // Channels whose inputs carry no signal: their waveforms are 0 and "FREQ<n>?" answers
    // NaN (no frequency measured). SetModel gives every channel its signal again.
    void SetSilentChannels(std::vector<int> channels);

    // The user script's variables; SetModel restores the default two.
    void SetScriptVariables(std::vector<KMXSimScriptVariable> variables);
    // The user script "FORM?" answers (without its quotes); "FORM" replaces it when sound.
    void SetScript(const std::string& script);
    std::string GetScript() const;
    // The interval measurement ("START", "STOP", "RESET"): 0 reset, 1 running, 2 stopped.
    int GetIntervalState() const;

    // Settings (KMXSimSettings.cpp): a writable setting's current text, set as if the front
    // panel had changed it; a setting the instrument refuses whatever the value.
    void SetSetting(const std::string& name, const std::string& value);
    std::string GetSetting(const std::string& name) const;
    void RefuseSetting(const std::string& name);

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

    // The setup menus: a setting changed at the instrument's own keys (short header with its
    // channel, e.g. "UAM1", and the value as a command would carry it), which latches a changed
    // menu when the setting shapes a page; the latch as the host would read it.
    void ChangeOnPanel(const std::string& header, const std::string& value);
    bool IsMenuChanged() const;
    // The Ranges page names each range with its unit ("600 V") instead of by its number alone;
    // the range commands and their answers stay plain numbers.
    void SetRangeLabelsWithUnit(bool on);

    // What a test inspects.
    std::vector<KMXSimTranscriptEntry> GetTranscript() const;
    std::string GetReceived() const;
    std::string GetSent() const;
    void ClearTranscript();
    // Tests shorten the transcript's bound; 0 restores kMaxTranscript.
    void SetTranscriptLimit(size_t bytes);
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
        bool ended = false; // carries its own end: no line end follows
    };
    // What the Measure page's defaults button ("MDEF") sets the cycle time to.
    static constexpr float kFactoryCycleSeconds = 0.5f;
    static constexpr int kDefaultAveraging = 16;
    // The instrument's sampling memory and the settings that shape it.
    struct Sampling
    {
        long memory = 0;
        std::vector<int> fitted;
        uint32_t options = 0;
        bool frozen = false;
        double start = 0;      // sampling clock at the start of the recording
        long frozenTotal = 0;  // sample numbers given out when it froze
        long latchedFirst = 0, latchedLast = -1, latchedTime = 0;
        int ssam = 24;
        // The cycle time held ("CYCL"), which the stream keeps; set from Options::cycleMs.
        float cycle = kFactoryCycleSeconds;
        float multiplier = 1;
        float base = 0.002f;
        std::vector<int> filters; // per filter group
        std::vector<int> wiring;  // per wiring group
        std::vector<int> silent;  // channels without signal
    };
    struct Chunk
    {
        std::chrono::steady_clock::time_point release;
        std::string bytes;
        bool streamed = false;
    };

    void ProcessLine(const std::string& line);
    std::vector<Item> Evaluate(const std::string& piece, std::string& headerKey, bool& answered);
    std::string Assemble(const std::vector<std::pair<std::string, std::vector<Item>>>& answers, int& delayMs);
    void Queue(const std::string& bytes, int delayMs, bool streamed = false);
    void Record(bool sent, const char* bytes, size_t length, bool streamed = false);
    // Drops the oldest streamed bytes once the transcript passes its bound.
    void TrimStreamed();
    void PushErrorLocked(int code, const std::string& text);
    Item Number(long value) const;
    Item Float(float value) const;
    Item FloatList(const std::vector<float>& values) const;
    Item Text(const std::string& text) const;
    float MeasuredValue(const std::string& header, const KMXSimCommand& command, int suffix, long index) const;
    int64_t NowMicros() const;
    KMXSimFault* ActiveFault(const std::string& key);
    void StreamLoop();
    // Every change of the cycle time held goes through here: a stream waiting out the old
    // time takes the new one at once.
    void SetCycleLocked(float seconds);
    void ResetModelLocked();
    bool EvaluateModel(const std::string& id, const KMXSimCommand& cmd, bool query, const std::string& args,
                       int suffix, std::vector<Item>& out);
    double SamplingNow() const;
    double SampleRateLocked() const;
    long CapacityLocked() const;
    long RecordedLocked() const;
    long TotalLocked() const;
    long TriggerSampleLocked() const;
    bool FilterExistsLocked(long index) const;
    std::vector<Item> ScriptListLocked() const;
    bool ContinuesScriptLine(const std::string& line);
    bool EvaluateScriptLocked(const std::string& header, const std::string& args, std::vector<Item>& out);
    std::vector<Item> ScriptValuesLocked(const std::string& args);
    void StartRecordingLocked();
    void FreezeLocked();
    Item SetupHeaderLocked() const;
    // Whether a writable setting takes the value; false: the error is in the error list.
    bool AcceptSettingLocked(const std::string& key, const KMXSimCommand& command, const std::string& value);
    bool WaveLocked(int channel, const std::string& args, std::vector<Item>& out);
    bool IsSilentLocked(int channel) const;
    double WaveValueLocked(int kind, int channel, long index, double rate) const;
    Item FrequencyLocked(int channel) const;
    // The remote setup menus (KMXSimMenus.cpp): page descriptions, the menu latch, and the
    // settings the pages write, refused with the instrument's reason when out of place.
    bool EvaluateMenu(const std::string& name, bool query, const std::string& args, std::vector<Item>& out);
    // What a fresh instrument holds of the settings its pages show ("*RST", SetModel).
    void DefaultSettingsLocked();
    std::string DefaultSyncLocked() const;
    std::string MenuSettingLocked(const std::string& key, const std::string& fallback) const;
    std::string MenuPageLocked(int page) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_outputCv;
    std::condition_variable m_streamCv;
    Options m_options;
    KMXSimCatalogue m_catalogue;
    std::string m_line;
    std::deque<Chunk> m_output;
    size_t m_queued = 0;
    std::vector<KMXSimTranscriptEntry> m_transcript;
    size_t m_transcriptBytes = 0; // of commands and their answers
    size_t m_streamedBytes = 0;   // of streamed cycles still kept
    size_t m_firstStreamed = 0;   // no streamed bytes are kept before this entry
    size_t m_transcriptLimit = kMaxTranscript;
    std::vector<std::pair<int, std::string>> m_errors;
    std::map<std::string, KMXSimFault> m_faults;
    std::map<std::string, double> m_values;
    std::map<std::string, std::string> m_settings;
    std::set<std::string> m_refusedSettings;
    std::vector<std::string> m_actions;
    std::function<int64_t()> m_clock;
    int64_t m_clockOffset = 0;
    int m_format = 0;
    bool m_shortLanguage = false;
    int m_mode = 0;
    bool m_local = false;
    bool m_fragmented = false;
    bool m_rangeUnits = false;
    std::mt19937 m_random;
    bool m_streaming = false;
    bool m_streamStop = false;
    unsigned m_cycleChanges = 0;
    long m_cycle = 0;
    Sampling m_sampling;
    std::vector<KMXSimScriptVariable> m_script;
    std::string m_scriptText = "# user script\n$p = P(1)\n";
    long m_scriptErrorPosition = -1;
    std::string m_scriptErrorText;
    int m_interval = 0;
    std::function<double()> m_samplingClock;
    std::thread m_streamThread;
    KMXSimMenuState m_menu;
};

} // namespace ovk
