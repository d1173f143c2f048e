#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace ovk {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMaxErrors = 32;
constexpr size_t kMaxListValues = 100000;

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A line splits at ";" outside double quotes.
std::vector<std::string> SplitPieces(const std::string& line)
{
    std::vector<std::string> pieces;
    std::string cur;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            pieces.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    pieces.push_back(cur);
    return pieces;
}

std::string Block(const std::string& data)
{
    std::string len = std::to_string(data.size());
    return "#" + std::to_string(len.size()) + len + data;
}

std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

uint32_t Fnv(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

std::vector<long> Numbers(const std::string& s)
{
    std::vector<long> out;
    long cur = 0;
    bool in = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            cur = cur * 10 + (c - '0');
            in = true;
            if (cur > 100000000)
                return {};
        } else if (in) {
            out.push_back(cur);
            cur = 0;
            in = false;
        }
    }
    if (in)
        out.push_back(cur);
    return out;
}

bool ParseRange(const std::string& args, long& first, long& last)
{
    size_t open = args.find('(');
    size_t colon = args.find(':', open == std::string::npos ? 0 : open);
    size_t close = args.find(')', colon == std::string::npos ? 0 : colon);
    if (open == std::string::npos || colon == std::string::npos || close == std::string::npos)
        return false;
    try {
        first = std::stol(args.substr(open + 1, colon - open - 1));
        last = std::stol(args.substr(colon + 1, close - colon - 1));
    } catch (...) {
        return false;
    }
    return first >= 0 && last >= first && static_cast<size_t>(last - first) < kMaxListValues;
}

} // namespace

KMXSimCore::KMXSimCore() : KMXSimCore(Options()) {}

KMXSimCore::KMXSimCore(const Options& options) : m_options(options), m_random(1)
{
    if (!options.cataloguePath.empty())
        LoadCatalogue(options.cataloguePath, nullptr);
    ResetModelLocked();
    m_streamThread = std::thread(&KMXSimCore::StreamLoop, this);
}

KMXSimCore::~KMXSimCore()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_streamStop = true;
    }
    m_streamCv.notify_all();
    m_outputCv.notify_all();
    m_streamThread.join();
}

bool KMXSimCore::LoadCatalogue(const std::string& path, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    KMXSimCatalogue fresh;
    if (!fresh.Load(path, m_options.model, error))
        return false;
    m_catalogue = fresh;
    m_options.cataloguePath = path;
    return true;
}

void KMXSimCore::SetIdentity(const std::string& manufacturer, const std::string& model, const std::string& serial,
                             const std::string& firmware)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_options.manufacturer = manufacturer;
        m_options.serial = serial;
        m_options.firmware = firmware;
    }
    SetModel(model);
}

void KMXSimCore::SetModel(const std::string& model)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_options.model = model;
        path = m_options.cataloguePath;
        m_catalogue = KMXSimCatalogue();
        ResetModelLocked();
    }
    if (!path.empty())
        LoadCatalogue(path, nullptr);
}

std::string KMXSimCore::GetModel() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options.model;
}

void KMXSimCore::SetCyclePeriodMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.cycleMs = std::max(ms, 1);
    SetCycleLocked(static_cast<float>(m_options.cycleMs) / 1000.0f);
}

void KMXSimCore::SetCycleLocked(float seconds)
{
    m_sampling.cycle = seconds;
    ++m_cycleChanges;
    m_streamCv.notify_all();
}

void KMXSimCore::SetClock(std::function<int64_t()> microseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(microseconds);
}

void KMXSimCore::SetValue(const std::string& header, double value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[KMXSimUpper(header)] = value;
}

void KMXSimCore::SetFault(const std::string& header, const KMXSimFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fault.kind == KMXSimFault::NONE)
        m_faults.erase(KMXSimUpper(header));
    else
        m_faults[KMXSimUpper(header)] = fault;
}

void KMXSimCore::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
    m_fragmented = false;
}

void KMXSimCore::PushError(int code, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PushErrorLocked(code, text);
}

void KMXSimCore::PushErrorLocked(int code, const std::string& text)
{
    if (m_errors.size() < kMaxErrors)
        m_errors.emplace_back(code, text);
}

void KMXSimCore::InjectOutput(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Queue(bytes, 0);
}

void KMXSimCore::SetFragmentedOutput(bool on, unsigned seed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fragmented = on;
    m_random.seed(seed);
}

void KMXSimCore::SetTranscriptLimit(size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transcriptLimit = bytes ? bytes : kMaxTranscript;
}

void KMXSimCore::Record(bool sent, const char* bytes, size_t length, bool streamed)
{
    if (!length)
        return;
    if (!m_transcript.empty() && m_transcript.back().sent == sent && m_transcript.back().streamed == streamed)
        m_transcript.back().bytes.append(bytes, length);
    else
        m_transcript.push_back({sent, std::string(bytes, length), streamed});
    if (!streamed) {
        m_transcriptBytes += length;
        return;
    }
    m_streamedBytes += length;
    TrimStreamed();
}

void KMXSimCore::TrimStreamed()
{
    // Commands are never dropped: a test or a person reads what the host asked and what it
    // got. A stream is the same cycle again and again; its latest bytes say enough.
    const size_t room = std::max(m_transcriptLimit > m_transcriptBytes ? m_transcriptLimit - m_transcriptBytes : 0,
                                 m_transcriptLimit / 8);
    if (m_streamedBytes <= room)
        return;
    // Cut to half the room so that the cut is not repeated at every cycle.
    size_t drop = m_streamedBytes - room / 2;
    for (size_t i = m_firstStreamed; i < m_transcript.size() && drop > 0; ++i) {
        KMXSimTranscriptEntry& e = m_transcript[i];
        if (!e.streamed || e.bytes.empty())
            continue;
        const size_t n = std::min(drop, e.bytes.size());
        if (n == e.bytes.size())
            std::string().swap(e.bytes);
        else
            e.bytes.erase(0, n);
        e.omitted += n;
        m_streamedBytes -= n;
        drop -= n;
        m_firstStreamed = e.bytes.empty() ? i + 1 : i;
    }
}

void KMXSimCore::Queue(const std::string& bytes, int delayMs, bool streamed)
{
    if (bytes.empty() || m_queued + bytes.size() > kMaxQueuedOutput)
        return;
    auto release = Clock::now() + std::chrono::milliseconds(delayMs);
    // Output keeps its order: a delayed answer holds back what follows it.
    if (!m_output.empty())
        release = std::max(release, m_output.back().release);
    m_output.push_back({release, bytes, streamed});
    m_queued += bytes.size();
    m_outputCv.notify_all();
}

void KMXSimCore::Receive(const char* bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Record(false, bytes, length);
    for (size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == '\0') // plug-in commands arrive with one
            continue;
        if (c == '\n' && !ContinuesScriptLine(m_line)) {
            std::string line;
            line.swap(m_line);
            ProcessLine(line);
        } else if (m_line.size() < 65536) {
            m_line.push_back(c);
        }
    }
}

size_t KMXSimCore::TakeOutput(char* buffer, size_t max, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        auto now = Clock::now();
        if (!m_output.empty() && m_output.front().release <= now)
            break;
        if (now >= deadline || m_streamStop)
            return 0;
        auto until = deadline;
        if (!m_output.empty())
            until = std::min(until, m_output.front().release);
        m_outputCv.wait_until(lock, until);
    }
    if (m_fragmented && max > 1)
        max = std::uniform_int_distribution<size_t>(1, std::min<size_t>(max, 7))(m_random);
    size_t taken = 0;
    auto now = Clock::now();
    while (taken < max && !m_output.empty() && m_output.front().release <= now) {
        Chunk& c = m_output.front();
        size_t n = std::min(max - taken, c.bytes.size());
        std::memcpy(buffer + taken, c.bytes.data(), n);
        Record(true, buffer + taken, n, c.streamed);
        taken += n;
        c.bytes.erase(0, n);
        if (c.bytes.empty())
            m_output.pop_front();
    }
    m_queued -= taken;
    return taken;
}

void KMXSimCore::ClearDevice()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_line.clear();
    m_output.clear();
    m_queued = 0;
}

void KMXSimCore::GoLocal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_local = true;
}

int64_t KMXSimCore::NowMicros() const
{
    int64_t t;
    if (m_clock) {
        t = m_clock();
    } else {
        auto now = std::chrono::system_clock::now();
        t = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        std::time_t secs = static_cast<std::time_t>(t / 1000000);
        struct tm local;
        localtime_r(&secs, &local);
        t += static_cast<int64_t>(local.tm_gmtoff) * 1000000;
    }
    return t + m_clockOffset;
}

KMXSimCore::Item KMXSimCore::Number(long value) const
{
    if (m_format == 1)
        return {true, Block(Le32(static_cast<uint32_t>(value)))};
    return {false, std::to_string(value)};
}

KMXSimCore::Item KMXSimCore::Float(float value) const
{
    if (m_format == 1) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return {true, Block(Le32(bits))};
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    return {false, buf};
}

KMXSimCore::Item KMXSimCore::Text(const std::string& text) const
{
    return {false, text};
}

float KMXSimCore::MeasuredValue(const std::string& header, const KMXSimCommand& command, int suffix, long index) const
{
    auto fixed = m_values.find(header);
    if (fixed == m_values.end()) // set under the short form, asked in the SCPI form
        fixed = m_values.find(KMXSimUpper(command.shortname) + (suffix ? std::to_string(suffix) : "") + "?");
    if (fixed != m_values.end())
        return static_cast<float>(fixed->second);
    double physical = 0;
    if (m_options.physical && KMXSimPhysics::Value(KMXSimUpper(command.shortname), suffix, m_cycle, index,
                                                   static_cast<double>(m_sampling.cycle), physical))
        return static_cast<float>(physical);
    return Waveform(command.shortname, suffix, m_cycle + index);
}

float KMXSimCore::Waveform(const std::string& shortname, int suffix, long step)
{
    // Deterministic: a base per command and channel, a slow 5 % swing over 20 cycles.
    double base = 1.0 + (Fnv(KMXSimUpper(shortname)) % 2300) / 10.0 + suffix * 0.5;
    double swing = 0.05 * std::sin(2.0 * M_PI * static_cast<double>(step) / 20.0);
    return static_cast<float>(base * (1.0 + swing));
}

KMXSimFault* KMXSimCore::ActiveFault(const std::string& key)
{
    // A fault set for the header with its argument ("*TST? 14") before one for the header.
    auto it = m_faults.find(key);
    if ((it == m_faults.end() || it->second.times == 0) && key.find(' ') != std::string::npos)
        it = m_faults.find(key.substr(0, key.find(' ')));
    if (it == m_faults.end() || it->second.times == 0)
        return nullptr;
    return &it->second;
}

std::vector<KMXSimCore::Item> KMXSimCore::Evaluate(const std::string& rawPiece, std::string& headerKey,
                                                   bool& answered)
{
    answered = false;
    std::string piece = Trim(rawPiece);
    size_t space = piece.find_first_of(" \t");
    std::string header = KMXSimUpper(piece.substr(0, space));
    std::string args = space == std::string::npos ? std::string() : Trim(piece.substr(space));
    headerKey = args.empty() ? header : header + " " + args;
    bool query = !header.empty() && header.back() == '?';
    std::string name = query ? header.substr(0, header.size() - 1) : header;
    {
        std::vector<Item> script;
        if (EvaluateScriptLocked(header, args, script)) {
            answered = query;
            return script;
        }
        std::vector<Item> menu;
        if (EvaluateMenu(name, query, args, menu)) {
            answered = query;
            return menu;
        }
    }
    int suffix = 0;
    const KMXSimCommand* cmd = m_catalogue.Find(name, m_shortLanguage, suffix);
    if (!cmd) {
        PushErrorLocked(-113, "Undefined header");
        return {};
    }
    const std::string id = KMXSimUpper(cmd->shortname);
    std::string argsU = KMXSimUpper(args);
    answered = query;

    if (id == "*IDN" && query)
        return {Text(m_options.manufacturer + "," + m_options.model + "," + m_options.serial + "," +
                     m_options.firmware)};
    if (id == "*OPC" && query)
        return {Text("1")};
    if (id == "*CLS" && !query) {
        m_errors.clear();
        return {};
    }
    if (id == "*RST" && !query) {
        const std::string automatic = m_settings["UAM1"] + m_settings["IAM1"];
        if (m_mode != 0)
            m_menu.changed = true;
        m_settings.clear();
        DefaultSettingsLocked();
        m_mode = 0;
        if (m_settings["UAM1"] + m_settings["IAM1"] != automatic)
            m_menu.changed = true;
        return {};
    }
    if (id == "*TST" && query) {
        uint64_t us = static_cast<uint64_t>(NowMicros());
        if (argsU == "20")
            return {Number(static_cast<long>(static_cast<int32_t>(us >> 32)))};
        if (argsU == "21")
            return {Number(static_cast<long>(static_cast<int32_t>(us & 0xffffffffu)))};
        if (argsU == "10")
            return ScriptListLocked();
        return {Number(0)};
    }
    if (id == "VAR" && query)
        return ScriptValuesLocked(args);
    if (id == "ERRALL" && query) {
        std::string list;
        for (const auto& [code, text] : m_errors)
            list += (list.empty() ? "" : ",") + std::to_string(code) + ",\"" + text + "\"";
        m_errors.clear();
        return {Text(list.empty() ? "0,\"No error\"" : list)};
    }
    if ((id == "DATE" || id == "TIME") && query) {
        std::time_t secs = static_cast<std::time_t>(NowMicros() / 1000000);
        struct tm t;
        gmtime_r(&secs, &t);
        char buf[32];
        if (id == "DATE")
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        else
            std::snprintf(buf, sizeof buf, "%02d,%02d,%02d", t.tm_hour, t.tm_min, t.tm_sec);
        return {Text(buf)};
    }
    if ((id == "DATE" || id == "TIME") && !query) {
        std::vector<long> n = Numbers(args);
        int64_t now = NowMicros();
        std::time_t secs = static_cast<std::time_t>(now / 1000000);
        struct tm t;
        gmtime_r(&secs, &t);
        bool ok = n.size() == 3;
        if (ok && id == "DATE") {
            ok = n[0] >= 1970 && n[0] < 2100 && n[1] >= 1 && n[1] <= 12 && n[2] >= 1 && n[2] <= 31;
            t.tm_year = static_cast<int>(n[0]) - 1900, t.tm_mon = static_cast<int>(n[1]) - 1,
            t.tm_mday = static_cast<int>(n[2]);
        } else if (ok) {
            ok = n[0] < 24 && n[1] < 60 && n[2] < 60;
            t.tm_hour = static_cast<int>(n[0]), t.tm_min = static_cast<int>(n[1]), t.tm_sec = static_cast<int>(n[2]);
        }
        if (!ok) {
            PushErrorLocked(-222, "Data out of range");
            return {};
        }
        int64_t wanted = static_cast<int64_t>(timegm(&t)) * 1000000 + now % 1000000;
        m_clockOffset += wanted - now;
        return {};
    }
    if (id == "MODE") {
        if (query)
            return {Number(m_mode)};
        std::vector<long> n = Numbers(args);
        if (n.size() != 1 || n[0] > 4)
            PushErrorLocked(-222, "Data out of range");
        else
            m_mode = static_cast<int>(n[0]);
        return {};
    }
    if (id == "GTL" && !query) {
        m_local = true;
        return {};
    }
    if (id == "FRMT" && !query) {
        if (argsU == "0" || argsU == "1")
            m_format = argsU == "1";
        else
            PushErrorLocked(-222, "Data out of range");
        return {};
    }
    if (id == "LANG" && !query) {
        if (argsU == "OVK")
            m_shortLanguage = true;
        else if (argsU == "SCPI")
            m_shortLanguage = false;
        else
            PushErrorLocked(-222, "Data out of range");
        return {};
    }
    if (id == "CONT" && !query) {
        if (argsU == "ON") {
            if (!m_streaming) {
                m_streaming = true;
                m_streamCv.notify_all();
            }
        } else if (argsU == "OFF") {
            m_streaming = false;
            m_streamCv.notify_all();
        } else {
            PushErrorLocked(-222, "Data out of range");
        }
        return {};
    }
    {
        std::vector<Item> items;
        if (EvaluateModel(id, *cmd, query, args, suffix, items))
            return items;
    }
    // The interval measurement of the instrument's menu, on every model; the sampling memory
    // has commands of its own ("FRZ", "TCTL") and is not touched.
    if (id == "START" && !query) {
        m_interval = 1;
        return {};
    }
    if (id == "STOP" && !query) {
        if (m_interval == 1)
            m_interval = 2;
        return {};
    }
    if (id == "RESET" && !query) {
        m_interval = 0;
        return {};
    }
    if (id == "ACTN" && !query)
        return {};

    // Commands of the catalogue: measured values, readable and writable settings.
    const std::string& type = cmd->type;
    bool measured = type.find('m') != std::string::npos;
    bool readable = type.find('r') != std::string::npos || type.find('c') != std::string::npos;
    bool writable = type.find('w') != std::string::npos;
    const std::string& dt = cmd->datatype;
    if (query && measured) {
        long first = 0, last = 0;
        if (ParseRange(args, first, last)) {
            std::string data, text;
            for (long i = first; i <= last; ++i) {
                float v = MeasuredValue(header, *cmd, suffix, i);
                if (m_format == 1) {
                    uint32_t bits;
                    std::memcpy(&bits, &v, 4);
                    data += dt == "long" ? Le32(static_cast<uint32_t>(std::lround(v))) : Le32(bits);
                } else {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
                    text += (text.empty() ? "" : ",") + std::string(buf);
                }
            }
            return {m_format == 1 ? Item{true, Block(data)} : Text(text)};
        }
        float v = MeasuredValue(header, *cmd, suffix, 0);
        if (dt == "float" || dt.empty())
            return {Float(v)};
        if (dt == "string" || dt == "commaseparated" || dt == "date" || dt == "time")
            return {Text("\"" + std::to_string(std::lround(v)) + "\"")};
        return {Number(std::lround(v))};
    }
    std::string key = header;
    if (query)
        key.pop_back();
    if (query && readable) {
        auto it = m_settings.find(key);
        std::string value = it == m_settings.end() ? "0" : it->second;
        if (m_format == 1 && dt == "long")
            return {Number(std::strtol(value.c_str(), nullptr, 10))};
        if (m_format == 1 && dt == "float")
            return {Float(std::strtof(value.c_str(), nullptr))};
        return {Text(value)};
    }
    if (!query && writable) {
        if (args.empty())
            PushErrorLocked(-109, "Missing parameter");
        else if (AcceptSettingLocked(key, *cmd, args))
            m_settings[key] = args;
        return {};
    }
    answered = false;
    PushErrorLocked(-113, "Undefined header");
    return {};
}

std::string KMXSimCore::Assemble(const std::vector<std::pair<std::string, std::vector<Item>>>& answers, int& delayMs)
{
    std::string out, prefix;
    bool lastText = false, any = false, lineEnd = true;
    size_t keep = std::string::npos;
    delayMs = 0;
    for (const auto& [header, items] : answers) {
        KMXSimFault* f = ActiveFault(header);
        if (f && f->times > 0)
            --f->times;
        if (f && f->kind == KMXSimFault::SILENCE)
            continue;
        if (f && f->kind == KMXSimFault::DELAY)
            delayMs = std::max(delayMs, f->delayMs);
        if (f && f->kind == KMXSimFault::PARTIAL)
            keep = std::min(keep, f->keepBytes);
        if (f && f->kind == KMXSimFault::NO_LINE_END)
            lineEnd = false;
        if (f && f->kind == KMXSimFault::STRAY_BYTE)
            prefix.push_back(f->strayByte);
        for (Item item : items) {
            any = true;
            if (item.ended) {
                lineEnd = false;
                // A header block without its final line feed: the block is one byte shorter.
                size_t body = item.bytes.find('\n');
                if (f && f->kind == KMXSimFault::NO_LINE_END && body != std::string::npos &&
                    item.bytes.size() > body + 1 && item.bytes.back() == '\n') {
                    std::string data = item.bytes.substr(body + 1);
                    data.pop_back();
                    std::string len = std::to_string(data.size());
                    item.bytes = "#" + std::to_string(len.size()) + len + "\n" + data;
                }
            }
            if (item.block && f) {
                size_t digits = item.bytes.size() > 1 ? static_cast<size_t>(item.bytes[1] - '0') : 0;
                switch (f->kind) {
                case KMXSimFault::NO_HASH: item.bytes.erase(0, 1); break;
                case KMXSimFault::DIGIT_ZERO: item.bytes[1] = '0'; break;
                case KMXSimFault::BAD_LENGTH: item.bytes[2] = 'x'; break;
                case KMXSimFault::SHORT_DATA:
                    if (item.bytes.size() >= 2 + digits + 2)
                        item.bytes.resize(item.bytes.size() - 2);
                    break;
                case KMXSimFault::LONG_DATA: item.bytes += "\x01\x02"; break;
                case KMXSimFault::HUGE_LENGTH:
                    if (item.bytes.size() >= 2 + digits)
                        item.bytes.replace(1, 1 + digits, "9999999999");
                    break;
                default: break;
                }
            }
            if (!item.block && lastText)
                out += ";";
            out += item.bytes;
            lastText = !item.block;
        }
    }
    if (!any)
        return prefix;
    if (lineEnd)
        out += "\n";
    if (keep != std::string::npos)
        out.resize(std::min(keep, out.size()));
    return prefix + out;
}

void KMXSimCore::ProcessLine(const std::string& rawLine)
{
    std::string line = rawLine;
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> pieces = SplitPieces(line);
    std::vector<std::pair<std::string, std::vector<Item>>> answers;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string piece = Trim(pieces[i]);
        if (piece.empty())
            continue;
        if (KMXSimUpper(piece) == "ACTN" || KMXSimUpper(piece) == ":ACTN") {
            // The rest of the line is the query the instrument answers every cycle.
            m_actions.clear();
            for (size_t j = i + 1; j < pieces.size(); ++j) {
                std::string q = Trim(pieces[j]);
                if (!q.empty())
                    m_actions.push_back(q);
            }
            break;
        }
        std::string key;
        bool answered = false;
        std::vector<Item> items = Evaluate(piece, key, answered);
        if (answered)
            answers.emplace_back(key, std::move(items));
    }
    int delayMs = 0;
    std::string out = Assemble(answers, delayMs);
    Queue(out, delayMs);
}

void KMXSimCore::StreamLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The time the cycle before the next one was due (at first: "CONT ON").
    auto last = Clock::now();
    bool wasStreaming = false;
    while (!m_streamStop) {
        if (!m_streaming) {
            wasStreaming = false;
            m_streamCv.wait(lock, [this] { return m_streamStop || m_streaming; });
            continue;
        }
        if (!wasStreaming) {
            wasStreaming = true;
            last = Clock::now();
        }
        // The instrument measures at the cycle time it holds now: a change while waiting
        // counts from the last cycle with the new time.
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::max(0.0f, m_sampling.cycle)));
        const auto next = last + period;
        const unsigned changes = m_cycleChanges;
        const auto interrupted = [&] { return m_streamStop || !m_streaming || m_cycleChanges != changes; };
        if (m_streamCv.wait_until(lock, next, interrupted))
            continue;
        // Held up for longer than a cycle: the next one follows at once, but no burst makes
        // up for the ones missed.
        last = std::max(next, Clock::now() - period);
        std::vector<std::pair<std::string, std::vector<Item>>> answers;
        for (const std::string& q : m_actions) {
            std::string key;
            bool answered = false;
            std::vector<Item> items = Evaluate(q, key, answered);
            if (answered)
                answers.emplace_back(key, std::move(items));
        }
        int delayMs = 0;
        Queue(Assemble(answers, delayMs), delayMs, true);
        ++m_cycle;
    }
}

std::vector<KMXSimTranscriptEntry> KMXSimCore::GetTranscript() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transcript;
}

std::string KMXSimCore::GetReceived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string s;
    for (const auto& e : m_transcript)
        if (!e.sent)
            s += e.bytes;
    return s;
}

std::string KMXSimCore::GetSent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string s;
    for (const auto& e : m_transcript)
        if (e.sent)
            s += e.bytes;
    return s;
}

void KMXSimCore::ClearTranscript()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transcript.clear();
    m_transcriptBytes = 0;
    m_streamedBytes = 0;
    m_firstStreamed = 0;
}

std::vector<std::string> KMXSimCore::GetErrors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& [code, text] : m_errors)
        out.push_back(std::to_string(code) + ",\"" + text + "\"");
    return out;
}

int KMXSimCore::GetFormat() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_format;
}

bool KMXSimCore::IsShortLanguage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shortLanguage;
}

bool KMXSimCore::IsStreaming() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streaming;
}

bool KMXSimCore::IsLocal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_local;
}

std::vector<std::string> KMXSimCore::GetActionList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_actions;
}

long KMXSimCore::GetCycleCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cycle;
}

} // namespace ovk
