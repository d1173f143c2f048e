// The model-specific part of the simulated instrument: its sampling memory (a ring recording
// at the sampling rate in use, frozen and latched on command), filters, wiring, fitted
// channels and options, the setup header, the sampled waveforms and the user script's
// variables.
#include "tools/kmxsim/KMXSimCore.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ovk {

namespace {

// Limits the values of one wave answer. WaveLocked refuses when last - first reaches this number,
// so "(0:99999)" with its 100000 values still passes and "(0:100000)" does not.
constexpr long kMaxWaveValues = 100000;

// Puts the lowest byte first by shifting, so the result does not depend on the host's byte order:
// the single 1.0, bits 0x3f800000, becomes the bytes 00 00 80 3f.
std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// Prefixes the data with "#", the number of length digits and the length itself: "abc" becomes
// "#13abc", and 12 bytes of data start with "#212". Empty data gives "#10".
std::string Block(const std::string& data)
{
    std::string len = std::to_string(data.size());
    return "#" + std::to_string(len.size()) + len + data;
}

// What differs between the models' sampling and filter hardware.
struct ModelTraits
{
    // The two group counts size the tables behind "FILT" and "WIRE" in ResetModelLocked, and so
    // decide which group numbers those commands accept.
    int filterGroups;
    int maxFilter;
    int wiringGroups;
    long memory;    // default "GMEM?"
    // SampleRateLocked divides this by a whole decimation factor. For the KMX8 it returns earlier
    // with a rate taken from "GBAS" and does not look at this field.
    double topRate; // KMX6/KMX2: the undecimated sampling rate
    uint32_t options;
};

ModelTraits Traits(const std::string& model)
{
    // Options: COM A, COM B, IEEE488.2, Flicker, Harmonic 100 on all, plus per model.
    constexpr uint32_t common = 1u | 2u | 8u | (1u << 8) | (1u << 9);
    if (model == "KMX8")
        return {4, 26, 2, 32000000, 3000000.0, common | (1u << 10) | (1u << 16) | (1u << 17)};
    if (model == "KMX6")
        return {2, 13, 1, 3000000, 49342.105469, common | (1u << 5) | (1u << 11) | (1u << 16)};
    // Any model name other than the two tested above ends up with this row.
    return {1, 13, 0, 1000000, 99378.882813, common | (1u << 4) | (1u << 20)};
}

// Splits at spaces, tabs and commas. A run of separators counts as one and no empty token is
// produced, so "3, 1" and "3 1" both give "3" and "1", and blank arguments give an empty list,
// which the callers report as a missing parameter.
std::vector<std::string> Tokens(const std::string& args)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : args) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// Accepts a number only when it uses up the whole string: "12x" fails. strtol reports an overflow
// through errno, which it does not reset on success, hence the clearing before the call. The
// output may be written even when the result is false.
bool ParseLong(const std::string& s, long& value)
{
    if (s.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// The finite test is needed because strtod also reads "inf" and "nan" and turns an overflowing
// "1e999" into infinity; range checks further on can then rely on ordinary numbers.
bool ParseFloat(const std::string& s, double& value)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

// "k,(a:b)" with signed indices.
bool ParseWaveArgs(const std::string& args, long& kind, long& first, long& last)
{
    // Each search starts at the previous hit, so the three marks must come in this order. A failed
    // search lets the next one start at 0 instead of npos, and the joint test below then rejects
    // the string. "4,(-10:20)" gives kind 4, first -10 and last 20.
    size_t open = args.find('(');
    size_t colon = args.find(':', open == std::string::npos ? 0 : open);
    size_t close = args.find(')', colon == std::string::npos ? 0 : colon);
    if (open == std::string::npos || colon == std::string::npos || close == std::string::npos)
        return false;
    std::vector<std::string> head = Tokens(args.substr(0, open));
    return head.size() == 1 && ParseLong(head[0], kind) &&
           ParseLong(args.substr(open + 1, colon - open - 1), first) &&
           ParseLong(args.substr(colon + 1, close - colon - 1), last);
}

} // namespace

// Computes one sample from its number alone, without stored data, so the same arguments give the
// same value and negative numbers lie before time zero. Kind 4 is the current, 5 the voltage and 6
// their product. A rate of zero or less is replaced by 1 to keep the division defined.
double KMXSimWave::Value(int kind, int channel, long index, double sampleRate)
{
    const double w = 2.0 * M_PI * kFrequency;
    const double t = static_cast<double>(index) / (sampleRate > 0 ? sampleRate : 1.0);
    const double phi = kPhaseDegrees * M_PI / 180.0;
    const double u = kVoltagePeak * std::sin(w * t);
    double i = std::sin(w * t - phi);
    for (const Harmonic& h : kHarmonics)
        i += h.ratio * std::sin(h.order * w * t - phi - h.phaseDegrees * M_PI / 180.0);
    // Makes the channels distinguishable: the amplitude grows by a tenth per channel, factor 1.0
    // on channel 1 and 1.2 on channel 3. The voltage is the same on all of them.
    i *= kCurrentPeak * (1.0 + (channel - 1) / 10.0);
    switch (kind) {
    case 4:
        return i;
    case 5:
        return u;
    case 6:
        return u * i;
    default:
        return 0.0;
    }
}

// Seconds from a replaceable clock. The origin does not matter, since TotalLocked uses only the
// difference to the recording's start, but both readings must come from the same clock.
double KMXSimCore::SamplingNow() const
{
    if (m_samplingClock)
        return m_samplingClock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Brings the sampling state, script variables, interval and settings back to the model's defaults.
// The new Sampling object has to come first, as it discards whatever was set in the old one.
void KMXSimCore::ResetModelLocked()
{
    const ModelTraits traits = Traits(m_options.model);
    m_sampling = Sampling();
    // A negative cycle time counts as 0; 500 ms becomes 0.5 s.
    SetCycleLocked(static_cast<float>(std::max(0, m_options.cycleMs)) / 1000.0f);
    m_sampling.memory = traits.memory;
    m_sampling.options = traits.options;
    if (m_options.model == "KMX8")
        m_sampling.fitted = {1, 2, 3, 4, 5, 6, 7, 8};
    else if (m_options.model == "KMX6")
        m_sampling.fitted = {1, 2, 3, 4};
    else
        m_sampling.fitted = {1};
    if (m_options.model == "KMX8") // power channels 8 (bit 27), DSP count 4 = two boards (bit 30)
        m_sampling.options |= (8u << 24) | (4u << 28);
    m_sampling.filters.assign(static_cast<size_t>(traits.filterGroups), 0);
    // At least one entry is kept even for a model with no wiring groups, so "WIRE" without a
    // group, which means group 0, still has a place to read and write.
    m_sampling.wiring.assign(static_cast<size_t>(std::max(1, traits.wiringGroups)), 0);
    m_sampling.start = SamplingNow();
    m_script = {{"Ptot", "W", 1234.5}, {"Eff", "%", 96.25}};
    m_interval = 0;
    DefaultSettingsLocked();
}

void KMXSimCore::SetScriptVariables(std::vector<KMXSimScriptVariable> variables)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::move(variables);
}

int KMXSimCore::GetIntervalState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_interval;
}

std::vector<KMXSimCore::Item> KMXSimCore::ScriptListLocked() const
{
    // "name.unit" pieces in double quotes, joined by ","; one text block in binary format.
    std::string text;
    for (size_t i = 0; i < m_script.size(); ++i) {
        const KMXSimScriptVariable& v = m_script[i];
        // A variable without a name still yields an empty quoted piece, so a piece's position in
        // the list stays equal to the index that ScriptValuesLocked takes. The default variables
        // give "Ptot.W","Eff.%".
        std::string piece = v.name.empty() ? std::string() : v.name + (v.unit.empty() ? "" : "." + v.unit);
        text += (i ? ",\"" : "\"") + piece + "\"";
    }
    return {m_format == 1 ? Item{true, Block(text)} : Text(text)};
}

// Indices count from 0 and both ends are included: with the default variables "(0:1)" answers
// 1234.5,96.25 in text format. Putting "0," in front supplies the kind that ParseWaveArgs insists
// on. No arguments is error -109, a malformed or outlying range -222; with no variables every
// range is refused.
std::vector<KMXSimCore::Item> KMXSimCore::ScriptValuesLocked(const std::string& args)
{
    long kind = 0, first = 0, last = 0;
    if (Tokens(args).empty()) {
        PushErrorLocked(-109, "Missing parameter");
        return {};
    }
    // "(a:b)": the same form as a wave query's range, without its kind.
    if (!ParseWaveArgs("0," + args, kind, first, last) || first < 0 || last < first ||
        last >= static_cast<long>(m_script.size())) {
        PushErrorLocked(-222, "Data out of range");
        return {};
    }
    std::vector<float> values;
    for (long i = first; i <= last; ++i)
        values.push_back(static_cast<float>(m_script[static_cast<size_t>(i)].value));
    return {FloatList(values)};
}

KMXSimCore::Item KMXSimCore::FloatList(const std::vector<float>& values) const
{
    // One block of little-endian singles, or the values "%.7g" joined by ",".
    std::string data, text;
    for (const float v : values) {
        if (m_format == 1) {
            uint32_t bits;
            // Copying the bytes gives the single's bit pattern without reading it through a
            // pointer of another type, which the language does not allow.
            std::memcpy(&bits, &v, 4);
            data += Le32(bits);
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
            text += (text.empty() ? "" : ",") + std::string(buf);
        }
    }
    return m_format == 1 ? Item{true, Block(data)} : Text(text);
}

void KMXSimCore::SetMemorySize(long values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative size is stored as 0. The capacity is then 0 as well, so nothing counts as
    // recorded.
    m_sampling.memory = std::max(0L, values);
}

void KMXSimCore::SetFittedChannels(std::vector<int> list)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sorted order is also the order in which the Measure page offers the channels.
    std::sort(list.begin(), list.end());
    m_sampling.fitted = list;
    if (m_options.model == "KMX8") {
        // The Measure page offers the fitted channels to synchronise to.
        m_menu.changed = true;
        // Bits 24 to 27 hold the number of power channels. They are cleared first because the OR
        // below can only add bits: going from 8 channels to 3 would otherwise leave 11.
        m_sampling.options &= ~(15u << 24);
        m_sampling.options |= (static_cast<uint32_t>(list.size()) & 15u) << 24;
    }
}

void KMXSimCore::SetOptionBits(uint32_t bits)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sampling.options = bits;
}

void KMXSimCore::SetSamplingClock(std::function<double()> seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The count must be read while the old clock is still in place. The start is then placed
    // backwards on the new clock: 5000 samples at 1000 per second put it 5 seconds before the
    // present reading.
    const long total = TotalLocked();
    m_samplingClock = std::move(seconds);
    // The memory keeps what it holds; the new clock continues from here.
    const double rate = SampleRateLocked();
    m_sampling.start = SamplingNow() - (rate > 0 ? static_cast<double>(total) / rate : 0.0);
}

bool KMXSimCore::IsFrozen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sampling.frozen;
}

long KMXSimCore::GetRecordedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return RecordedLocked();
}

long KMXSimCore::GetTotalSamples() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return TotalLocked();
}

double KMXSimCore::GetSampleRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return SampleRateLocked();
}

// Sample numbers the memory can hold per channel, worked out anew on each call from the memory
// size and the channels or the "SSAM" selection.
long KMXSimCore::CapacityLocked() const
{
    const long memory = m_sampling.memory;
    if (m_options.model == "KMX8") {
        long low = 0, high = 0;
        for (int ch : m_sampling.fitted)
            (ch <= 4 ? low : high)++;
        // Channels 1 to 4 and those above form two groups, and the fuller one sets the limit. With
        // 32000000 values and all eight channels this is 32000000 / 8 / 4 = 1000000; with channels
        // 1, 2 and 5 it is 2000000. No fitted channel gives 0 instead of a division by zero.
        const long r = std::max(low, high);
        return r > 0 ? memory / 8 / r : 0;
    }
    // Each selected "SSAM" bit takes a share of the memory, and no selection counts as one. On a
    // KMX6 with 3000000 values, "SSAM 24" has two bits set, giving 3000000 / (3 * 2) = 500000.
    const long k = std::max(1, std::popcount(static_cast<unsigned>(m_sampling.ssam)));
    return memory / ((m_options.model == "KMX6" ? 3 : 1) * k);
}

double KMXSimCore::SampleRateLocked() const
{
    if (m_options.model == "KMX8")
        return m_sampling.base > 0 ? 200.0 / m_sampling.base : 0.0;
    // The decimation that records "GMUL" cycles of "CYCL" seconds into the memory.
    const double top = Traits(m_options.model).topRate;
    const long capacity = CapacityLocked();
    if (capacity <= 0)
        return 0.0;
    const double span = static_cast<double>(m_sampling.multiplier) * m_sampling.cycle;
    // Rounding up and adding one keeps the span within the capacity. On a KMX6 with capacity
    // 1000000, 100 cycles of 0.5 s need 50 * 49342.1 / 1000000 = 2.47, so the factor is 3 + 1 = 4
    // and the rate about 12335.5. A span of 0 gives factor 1, the undecimated rate.
    const double decimation =
        std::max(1.0, std::ceil(span * top / static_cast<double>(capacity)) + 1.0);
    return top / decimation;
}

// No thread counts samples: the total follows from the time since the start and the present rate,
// 2.5 s at 1000 per second being 2500. A clock reading before the start counts as no time passed.
long KMXSimCore::TotalLocked() const
{
    if (m_sampling.frozen)
        return m_sampling.frozenTotal;
    const double elapsed = std::max(0.0, SamplingNow() - m_sampling.start);
    // Sample numbers are the instrument's 32-bit counts.
    return static_cast<long>(std::min(std::floor(elapsed * SampleRateLocked()), 2147483647.0));
}

long KMXSimCore::RecordedLocked() const
{
    // A ring: once full, every new sample overwrites the oldest.
    return std::min(TotalLocked(), CapacityLocked());
}

long KMXSimCore::TriggerSampleLocked() const
{
    // The KMX8 numbers its samples from its trigger point, the ones before it negative; the
    // simulator has no trigger condition and puts that point half a memory into the
    // recording. The other models number from the recording's first sample.
    return m_options.model == "KMX8" ? CapacityLocked() / 2 : 0;
}

// Index 0 and the range 1 to the model's highest filter exist, less the gaps of the KMX8: 13 is a
// filter on the KMX6 but not on the KMX8.
bool KMXSimCore::FilterExistsLocked(long index) const
{
    if (index == 0) // no filter
        return true;
    if (m_options.model == "KMX8") {
        for (long gap : {8L, 13L, 15L, 18L, 19L, 21L})
            if (index == gap)
                return false;
    }
    return index > 0 && index <= Traits(m_options.model).maxFilter;
}

// Begins an empty recording, with sample numbers from 0 again. The pointers latched by "SACT" are
// left as they are until the next "SACT".
void KMXSimCore::StartRecordingLocked()
{
    m_sampling.frozen = false;
    m_sampling.frozenTotal = 0;
    m_sampling.start = SamplingNow();
}

void KMXSimCore::FreezeLocked()
{
    if (m_sampling.frozen)
        return;
    // The total has to be taken before the flag is set, because TotalLocked returns the stored
    // count as soon as the memory is frozen.
    m_sampling.frozenTotal = TotalLocked();
    m_sampling.frozen = true;
}

KMXSimCore::Item KMXSimCore::SetupHeaderLocked() const
{
    // One line per command the firmware has, as a block whose header stands on its own line;
    // the block's last line feed ends the answer.
    const double firmware = std::strtod(m_options.firmware.c_str(), nullptr);
    std::string data;
    for (const std::string& name : m_catalogue.GetNamesUpTo(firmware))
        data += name + "\n";
    // The length covers only the data, not the line feed after the header: the names "AB" and "CD"
    // give "#16", a line feed and then the six bytes of the two lines.
    std::string len = std::to_string(data.size());
    return {true, "#" + std::to_string(len.size()) + len + "\n" + data, true};
}

// Returns true for a refused range too, since the query has been dealt with and the error is
// queued. The range is not compared with the recorded samples; values are computed for any sample
// number asked for.
bool KMXSimCore::WaveLocked(int channel, const std::string& args, std::vector<Item>& out)
{
    long kind = 0, first = 0, last = 0;
    if (!ParseWaveArgs(args, kind, first, last) || kind < 4 || kind > 6 || last < first ||
        last - first >= kMaxWaveValues) {
        PushErrorLocked(-222, "Data out of range");
        return true;
    }
    const double rate = SampleRateLocked();
    std::vector<float> values;
    values.reserve(static_cast<size_t>(last - first + 1));
    for (long n = first; n <= last; ++n)
        values.push_back(static_cast<float>(WaveValueLocked(static_cast<int>(kind), channel, n, rate)));
    out.push_back(FloatList(values));
    return true;
}

// Handles the model's queries first, then its setting commands. True means the header was dealt
// with, including by a queued error; false means it is not handled here. It works on m_sampling
// without locking, and the public getters must not be called from it under m_mutex, as that mutex
// cannot be locked twice by one thread.
bool KMXSimCore::EvaluateModel(const std::string& id, const KMXSimCommand& cmd, bool query,
                               const std::string& args, int suffix, std::vector<Item>& out)
{
    (void)cmd;
    const std::string& model = m_options.model;
    const ModelTraits traits = Traits(model);
    const std::string argsU = KMXSimUpper(args);
    const std::vector<std::string> tokens = Tokens(args);
    // This and the next helper return true, so that a branch can queue its error and leave as
    // handled in one statement.
    auto refuse = [this] {
        PushErrorLocked(-222, "Data out of range");
        return true;
    };
    auto missing = [this] {
        PushErrorLocked(-109, "Missing parameter");
        return true;
    };

    if (query) {
        // The comma expression adds the answer and then yields true; the queries below use the
        // same form.
        if (id == "GMEM")
            return out.push_back(Number(m_sampling.memory)), true;
        if (id == "FRZ")
            return out.push_back(Number(m_sampling.frozen ? 1 : 0)), true;
        if (id == "TSTA")
            return out.push_back(Number(m_sampling.frozen ? 2 : 1)), true;
        if (id == "SBTR") // the KMX8 counts the values before the trigger, the others give the index
            return out.push_back(Number(model == "KMX8" ? -m_sampling.latchedFirst
                                                        : m_sampling.latchedFirst)),
                   true;
        if (id == "SATR")
            return out.push_back(Number(m_sampling.latchedLast)), true;
        if (id == "SCTT")
            return out.push_back(Number(m_sampling.latchedTime)), true;
        if (id == "GFRQ")
            return out.push_back(Float(static_cast<float>(SampleRateLocked()))), true;
        if (id == "GBAS")
            return out.push_back(Float(m_sampling.base)), true;
        if (id == "GMUL")
            return out.push_back(Float(m_sampling.multiplier)), true;
        if (id == "CYCL")
            return out.push_back(Float(m_sampling.cycle)), true;
        if (id == "SSAM")
            return out.push_back(Number(m_sampling.ssam)), true;
        if (id == "OPTN")
            return out.push_back(Number(static_cast<long>(m_sampling.options))), true;
        // A value stored under a key such as "FREQ1?" takes precedence: the test then fails and
        // the method ends the query with false.
        if (id == "FREQ" && !m_values.count(KMXSimUpper("FREQ" + std::to_string(suffix) + "?")))
            return out.push_back(FrequencyLocked(suffix)), true;
        if (id == "IDNI") {
            const bool fitted = std::find(m_sampling.fitted.begin(), m_sampling.fitted.end(),
                                          suffix) != m_sampling.fitted.end();
            return out.push_back(Text(fitted ? "Power channel " + std::to_string(suffix)
                                             : "Channel not available")),
                   true;
        }
        if (id == "IDNU") {
            const bool fitted = std::find(m_sampling.fitted.begin(), m_sampling.fitted.end(),
                                          suffix) != m_sampling.fitted.end();
            return out.push_back(Text(fitted ? "\"Voltage input " + std::to_string(suffix) + "\""
                                             : "Channel not available")),
                   true;
        }
        if (id == "SHEAD")
            return out.push_back(SetupHeaderLocked()), true;
        if (id == "WAVE")
            return WaveLocked(suffix, args, out);
        if (id == "FILT" || id == "WIRE") {
            std::vector<int>& table = id == "FILT" ? m_sampling.filters : m_sampling.wiring;
            long group = 0;
            // The group may be left out and is then 0. ParseLong runs only when there is one
            // token, and the bounds test protects the table access below.
            if (tokens.size() > 1 || (tokens.size() == 1 && !ParseLong(tokens[0], group)) ||
                group < 0 || group >= static_cast<long>(table.size()))
                return refuse();
            return out.push_back(Number(table[static_cast<size_t>(group)])), true;
        }
        return false;
    }

    if (id == "FRZ") {
        if (argsU.empty())
            return missing();
        // "FRZ OFF" starts a new recording even when the memory was not frozen, whereas "TCTL 1"
        // further down leaves a running recording alone.
        if (argsU == "ON" || argsU == "1")
            FreezeLocked();
        else if (argsU == "OFF" || argsU == "0")
            StartRecordingLocked();
        else
            return refuse();
        return true;
    }
    if (id == "TCTL") {
        if (argsU.empty())
            return missing();
        if (argsU == "1") {
            if (m_sampling.frozen)
                StartRecordingLocked();
        } else if (argsU == "0") {
            FreezeLocked();
        } else {
            return refuse();
        }
        return true;
    }
    if (id == "SACT") {
        // Latch the memory pointers the queries then report: the sample numbers the ring
        // holds, counted from the trigger point.
        const long total = TotalLocked();
        const long count = RecordedLocked();
        const long trigger = TriggerSampleLocked();
        const double rate = SampleRateLocked();
        // On a KMX8 with capacity 1000000 the trigger is sample 500000. After 800000 samples,
        // first is 800000 - 800000 - 500000 = -500000 and last is 299999, so last - first + 1 is
        // the count, and "SBTR?" answers 500000. With nothing recorded, last lies one below first.
        m_sampling.latchedFirst = total - count - trigger;
        m_sampling.latchedLast = total - 1 - trigger;
        // The recorded duration in whole milliseconds: 800000 samples at 1000000 per second give
        // 800.
        m_sampling.latchedTime =
            rate > 0 ? std::lround(static_cast<double>(count) * 1000.0 / rate) : 0;
        return true;
    }
    if (id == "INIM")
        return true;
    if (id == "GBAS" || id == "GMUL" || id == "CYCL") {
        double v = 0;
        if (tokens.empty())
            return missing();
        if (tokens.size() != 1 || !ParseFloat(tokens[0], v))
            return refuse();
        // A value outside its range is refused and the old one stays. "GMUL" takes whole numbers
        // only, and 0 is allowed; "GBAS" must be above 0, as the KMX8 rate is 200 divided by it.
        if (id == "GBAS" && v > 0 && v <= 1000)
            m_sampling.base = static_cast<float>(v);
        else if (id == "GMUL" && v >= 0 && v <= 1000 && v == std::floor(v))
            m_sampling.multiplier = static_cast<float>(v);
        else if (id == "CYCL" && v > 0 && v <= 3600)
            SetCycleLocked(static_cast<float>(v));
        else
            return refuse();
        return true;
    }
    if (id == "SSAM") {
        long v = 0;
        if (tokens.empty())
            return missing();
        // Only the bits 8, 16 and 32 may be set, together 56: 24 passes, 4 and 64 are refused.
        // CapacityLocked counts these bits.
        if (tokens.size() != 1 || !ParseLong(tokens[0], v) || v < 0 || (v & ~56L) != 0)
            return refuse();
        m_sampling.ssam = static_cast<int>(v);
        return true;
    }
    if (id == "FILT" || id == "WIRE") {
        // "FILT value" or "FILT value group" (the value first).
        std::vector<int>& table = id == "FILT" ? m_sampling.filters : m_sampling.wiring;
        const long low = id == "FILT" ? 0 : -1;
        const long high = id == "FILT" ? traits.maxFilter : 15;
        long v = 0, group = 0;
        if (tokens.empty())
            return missing();
        // "FILT 5" sets group 0 and "FILT 5 1" group 1, which a model with a single filter group
        // refuses. All checks come before the table is changed.
        if (tokens.size() > 2 || !ParseLong(tokens[0], v) ||
            (tokens.size() == 2 && !ParseLong(tokens[1], group)) || v < low || v > high ||
            group < 0 || group >= static_cast<long>(table.size()))
            return refuse();
        // The range test above lets the gaps through: "FILT 13" on a KMX8 lies within 0 to 26 and
        // is turned down only here.
        if (id == "FILT" && !FilterExistsLocked(v)) // an index the model's filter table lacks
            return refuse();
        table[static_cast<size_t>(group)] = static_cast<int>(v);
        return true;
    }
    return false;
}

} // namespace ovk
