// The instrument's remote setup menus: "*TST? 13" to "*TST? 16" describe the four pages
// Measure, Ranges, Misc. and IO Settings as their content stands in the instrument's present
// state; "*TST? 12" reports whether remote menus are supported and whether the menu's
// structure changed since the last look. The texts are this simulator's own.
#include "tools/kmxsim/KMXSimCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ovk {

namespace {

std::string Strip(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// A whole decimal number (a sign allowed); false for anything else.
bool WholeNumber(const std::string& s, long& out)
{
    const std::string t = Strip(s);
    if (t.empty())
        return false;
    char* end = nullptr;
    out = std::strtol(t.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

// A text value of a description, in single quotes with doubled quotes inside.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '"')
            continue; // the description travels inside double quotes
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Settings whose value changes what a page shows.
bool ShapesMenu(const std::string& key)
{
    return key == "MODE" || key == "UAM1" || key == "IAM1";
}

constexpr long kBaudRates[] = {9600, 19200, 38400, 115200};

// A per-channel setting's header: its name and the channel after it ("URNG3": "URNG", 3).
bool SplitChannel(const std::string& key, const char* name, int& channel)
{
    const std::string n = name;
    long c = 0;
    if (key.size() <= n.size() || key.compare(0, n.size(), n) != 0 || !WholeNumber(key.substr(n.size()), c) ||
        c < 1)
        return false;
    channel = static_cast<int>(c);
    return true;
}

// Power channels of the model, as the command table numbers them.
int ChannelCount(const std::string& model)
{
    return model == "KMX8" ? 8 : model == "KMX6" ? 4 : 1;
}

constexpr long kVoltageRanges[] = {150, 300, 600, 1000};
constexpr long kCurrentRanges[] = {1, 5, 10, 32};
template <size_t N> int IndexOf(const long (&list)[N], long value)
{
    for (size_t i = 0; i < N; ++i)
        if (list[i] == value)
            return static_cast<int>(i);
    return -1;
}

} // namespace

void KMXSimCore::DefaultSettingsLocked()
{
    // One state for the pages, the queries and the settings transfer: what a fresh instrument
    // holds. The KMX8 synchronises to a channel ("SYNC" twice the channel), the others to the
    // line frequency or not.
    m_settings["AVER"] = std::to_string(kDefaultAveraging);
    m_settings["HORD"] = "40";
    m_settings["FLKI"] = "10";
    m_settings["SYNC"] = DefaultSyncLocked();
    for (int c = 1; c <= ChannelCount(m_options.model); ++c) {
        const std::string n = std::to_string(c);
        m_settings["UAM" + n] = "0";
        m_settings["IAM" + n] = "0";
        m_settings["URNG" + n] = std::to_string(kVoltageRanges[1]);
        m_settings["IRNG" + n] = std::to_string(kCurrentRanges[1]);
        m_settings["USCA" + n] = "1";
        m_settings["ISCA" + n] = "1";
    }
    m_settings["BRIG"] = "5";
    m_settings["GADR"] = "13";
    m_settings["ECHO"] = "0";
    m_settings["BAUD"] = "38400";
    m_settings["UTXT"] = "";
}

std::string KMXSimCore::DefaultSyncLocked() const
{
    // Not synchronised: on the KMX8 no channel, on the others not to the line frequency.
    return "0";
}

std::string KMXSimCore::MenuSettingLocked(const std::string& key, const std::string& fallback) const
{
    // The cycle time belongs to the sampling model, which "CYCL" sets and "CYCL?" answers: the
    // page shows the same value.
    if (key == "CYCL") {
        char text[32];
        std::snprintf(text, sizeof text, "%.7g", static_cast<double>(m_sampling.cycle));
        return text;
    }
    const auto it = m_settings.find(key);
    return it == m_settings.end() ? fallback : it->second;
}

std::string KMXSimCore::MenuPageLocked(int page) const
{
    std::string d;
    auto setting = [this](const char* key, const char* fallback) { return MenuSettingLocked(key, fallback); };
    if (page == 13) {
        const int mode = m_mode;
        d += "# Measure: the second setting follows the measuring mode.\n";
        // The KMX8 synchronises to one of its channels (a choice in the grid), the others
        // to the line frequency (a check box below it).
        const bool channels = m_options.model == "KMX8";
        d += std::string("BOXSIZER ORIENT=1 ID=1 CHILDREN=") + (channels ? "2" : "3") + "\n";
        d += std::string("  GRIDSIZER ID=2 COLS=2 GROWCOLS=1 W=1 CHILDREN=") + (channels ? "8" : "6") + "\n";
        d += "    TEXT LABEL='Measuring mode'\n";
        d += "    CHOICE ID=10 ACTIVE=" + std::to_string(mode) + " CHILDREN=5\n";
        const char* modes[] = {"Normal", "CE harmonics", "Flicker", "Harmonics", "Transients"};
        for (int i = 0; i < 5; ++i)
            d += std::string("      OPTION LABEL='") + modes[i] + "' IFACE='MODE " + std::to_string(i) + "'\n";
        d += "    TEXT LABEL='Cycle time / s'\n";
        d += "    INPUT ID=11 VALUE=" + Quoted(setting("CYCL", "0.5")) + " IFACE='CYCL @'\n";
        if (mode == 3) {
            d += "    TEXT LABEL='Highest harmonic order'\n";
            d += "    SPIN ID=15 VALUE=" + setting("HORD", "40") + " MIN=1 MAX=100 IFACE='HORD @'\n";
        } else if (mode == 2) {
            d += "    TEXT LABEL='Flicker interval / min'\n";
            d += "    SPIN ID=16 VALUE=" + setting("FLKI", "10") + " MIN=1 MAX=120 IFACE='FLKI @'\n";
        } else {
            d += "    TEXT LABEL='Averaging / cycles'\n";
            d += "    SPIN ID=12 VALUE=" + setting("AVER", "16") + " MIN=1 MAX=64 IFACE='AVER @'\n";
        }
        long sync = 0;
        WholeNumber(setting("SYNC", DefaultSyncLocked().c_str()), sync);
        if (channels) {
            // "off", then the fitted channels; "SYNC?" / 2 is the channel shown.
            int active = sync / 2 == 0 ? 0 : -1;
            std::string options = "      OPTION LABEL='off' IFACE='SYNC 0'\n";
            for (size_t i = 0; i < m_sampling.fitted.size(); ++i) {
                const int c = m_sampling.fitted[i];
                if (sync / 2 == c)
                    active = static_cast<int>(i) + 1;
                options += "      OPTION LABEL='Channel " + std::to_string(c) + "' IFACE='SYNC " +
                           std::to_string(2 * c) + "'\n";
            }
            d += "    TEXT LABEL='Synchronisation channel'\n";
            d += "    CHOICE ID=13 ACTIVE=" + std::to_string(active) +
                 " CHILDREN=" + std::to_string(m_sampling.fitted.size() + 1) + "\n" + options;
        } else {
            d += "  CHECK ID=13 LABEL='Synchronise to the line frequency' VALUE=" + std::to_string(sync) +
                 " IFACE='SYNC@'\n";
        }
        d += "  BUTTON ID=14 LABEL='Measuring defaults' IFACE='!MDEF'  # the menu changes behind it\n";
    } else if (page == 14) {
        d += "# Ranges: a range is chosen only while the automatic choice is off.\n";
        d += "BOXSIZER ORIENT=1 ID=100 CHILDREN=1\n";
        d += "  NOTEBOOK ID=101 ACTIVE=0 W=1 H=1 CHILDREN=2\n";
        struct Quantity
        {
            const char* label;
            const char* letter;
            const long* ranges;
            const char* unit;
            int base; // the page's own elements
            int page; // its notebook page and grid
        };
        const Quantity quantities[] = {{"Voltage", "U", kVoltageRanges, "V", 110, 102},
                                       {"Current", "I", kCurrentRanges, "A", 120, 104}};
        for (const Quantity& q : quantities) {
            const std::string l = q.letter;
            const bool automatic = setting((l + "AM1").c_str(), "0") == "1";
            long range = 0;
            WholeNumber(setting((l + "RNG1").c_str(), std::to_string(q.ranges[1]).c_str()), range);
            int active = -1;
            for (int i = 0; i < 4; ++i)
                if (q.ranges[i] == range)
                    active = i;
            const std::string b = std::to_string(q.base);
            d += std::string("    NBPAGE ID=") + std::to_string(q.page) + " LABEL='" + q.label + "' CHILDREN=1\n";
            d += "      GRIDSIZER ID=" + std::to_string(q.page + 1) + " COLS=2 GROWCOLS=1 CHILDREN=6\n";
            d += "        TEXT LABEL='Automatic range'\n";
            d += "        CHECK ID=" + b + " LABEL='on' VALUE=" + (automatic ? "1" : "0") + " IFACE='" + l + "AM1@'\n";
            d += "        TEXT LABEL='Range " + l + " / " + q.unit + "'\n";
            if (automatic) {
                d += "        TEXT ID=" + std::to_string(q.base + 1) + " LABEL='chosen by the instrument'\n";
            } else {
                d += "        CHOICE ID=" + std::to_string(q.base + 2) + " ACTIVE=" + std::to_string(active) +
                     " CHILDREN=4\n";
                for (int i = 0; i < 4; ++i)
                    d += "          OPTION LABEL='" + std::to_string(q.ranges[i]) +
                         (m_rangeUnits ? std::string(" ") + q.unit : std::string()) + "' IFACE='" + l + "RNG1 " +
                         std::to_string(q.ranges[i]) + "'\n";
            }
            d += "        TEXT LABEL='Scaling'\n";
            d += "        INPUT ID=" + std::to_string(q.base + 3) + " VALUE=" +
                 Quoted(setting((l + "SCA1").c_str(), "1")) + " IFACE='" + l + "SCA1 @'\n";
        }
    } else if (page == 15) {
        const std::time_t secs = static_cast<std::time_t>(NowMicros() / 1000000);
        struct tm t;
        gmtime_r(&secs, &t);
        char date[48], time[48];
        std::snprintf(date, sizeof date, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
        d += "# Misc.: clock, display and the user's text.\n";
        d += "BOXSIZER ORIENT=1 ID=200 CHILDREN=3\n";
        d += "  GRIDSIZER ID=201 COLS=2 GROWCOLS=1 CHILDREN=6\n";
        d += "    TEXT LABEL='Date (day.month.year)'\n";
        d += std::string("    DATE ID=210 VALUE=") + date + " IFACE='DATE @'\n";
        d += "    TEXT LABEL='Time'\n";
        d += std::string("    TIME ID=211 VALUE=") + time + " IFACE='TIME @'\n";
        d += "    TEXT LABEL='Display brightness'\n";
        d += "    SPIN ID=212 VALUE=" + setting("BRIG", "5") + " MIN=0 MAX=9 IFACE='BRIG @'\n";
        d += "  TEXT LABEL='User text'\n";
        d += "  INPUT ID=213 VALUE=" + Quoted(setting("UTXT", "")) + " IFACE='UTXT @@' H=1\n";
    } else if (page == 16) {
        long baud = 38400;
        WholeNumber(setting("BAUD", "38400"), baud);
        d += "# IO Settings: the instrument's interfaces.\n";
        d += "BOXSIZER ORIENT=1 ID=300 CHILDREN=2\n";
        d += "  GRIDSIZER ID=301 COLS=2 GROWCOLS=1 CHILDREN=6\n";
        d += "    TEXT LABEL='Baud rate'\n";
        d += "    CHOICE ID=310 ACTIVE=" + std::to_string(IndexOf(kBaudRates, baud)) + " CHILDREN=4\n";
        for (long rate : kBaudRates)
            d += "      OPTION LABEL='" + std::to_string(rate) + "' IFACE='BAUD " + std::to_string(rate) + "'\n";
        d += "    TEXT LABEL='GPIB address'\n";
        d += "    SPIN ID=311 VALUE=" + setting("GADR", "13") + " MIN=0 MAX=30 IFACE='GADR @'\n";
        d += "    TEXT LABEL='Echo'\n";
        d += "    CHECK ID=312 LABEL='on' VALUE=" + setting("ECHO", "0") + " IFACE='ECHO@'\n";
        d += "  BUTTON ID=313 LABEL='Apply the interface settings' IFACE='IFAP' W=1\n";
    }
    return d;
}

bool KMXSimCore::EvaluateMenu(const std::string& name, bool query, const std::string& args, std::vector<Item>& out)
{
    out.clear();
    const std::string a = Strip(args);
    // The menus speak the short command set; name is the header as sent, in upper case.
    const std::string& id = name;
    if (id == "*TST" && query) {
        if (a == "12") {
            // "1" in the middle: the menu changed since the last look; reading clears it.
            std::string state = std::string("0") + (m_menu.changed ? "1" : "0") + "0";
            m_menu.changed = false;
            out.push_back(Text(state));
            return true;
        }
        if (a == "13" || a == "14" || a == "15" || a == "16") {
            out.push_back(Text("\"" + MenuPageLocked(std::atoi(a.c_str())) + "\""));
            return true;
        }
        return false;
    }
    // The pages' own settings, which the command table does not hold, answer here; the
    // others answer through the table.
    if (query) {
        if (id == "UTXT" && a.empty()) {
            out.push_back(Text("\"" + MenuSettingLocked(id, "") + "\""));
            return true;
        }
        if ((id == "BRIG" || id == "GADR" || id == "ECHO" || id == "BAUD") && a.empty()) {
            long value = 0;
            WholeNumber(MenuSettingLocked(id, "0"), value);
            out.push_back(Number(value));
            return true;
        }
        return false;
    }
    const std::string& key = name;
    auto refuse = [this](int code, const std::string& reason) {
        PushErrorLocked(code, reason);
        return true;
    };
    auto take = [this, &key](const std::string& value) {
        m_settings[key] = value;
        return true;
    };
    long n = 0;
    // Settings of the catalogue keep their own handling (the sampling model, the settings
    // transfer): here they only latch a changed menu, or are refused where the menu's state
    // forbids them. Returning false hands them on.
    if (key == "MODE") {
        if (WholeNumber(a, n) && n >= 0 && n <= 4 && n != m_mode)
            m_menu.changed = true;
        return false;
    }
    int channel = 0;
    if (SplitChannel(key, "UAM", channel) || SplitChannel(key, "IAM", channel)) {
        if (!WholeNumber(a, n) || n < 0 || n > 1)
            return refuse(-222, "The automatic range is on (1) or off (0)");
        if (channel == 1 && MenuSettingLocked(key, "0") != std::to_string(n))
            m_menu.changed = true;
        return false;
    }
    if (key == "CYCL" && m_mode == 1)
        return refuse(-221, "The cycle time is fixed by the standard in CE harmonics mode");
    const bool voltage = SplitChannel(key, "URNG", channel);
    if (voltage || SplitChannel(key, "IRNG", channel)) {
        if (MenuSettingLocked((voltage ? "UAM" : "IAM") + std::to_string(channel), "0") == "1")
            return refuse(-221, "The range is chosen automatically; switch the automatic range off first");
        if (!WholeNumber(a, n) || (voltage ? IndexOf(kVoltageRanges, n) : IndexOf(kCurrentRanges, n)) < 0)
            return refuse(-224, "Range not offered");
        if (voltage && n == 1000)
            return refuse(-224, "The 1000 V range needs the high-voltage inputs, which are not fitted");
        return false;
    }
    if (SplitChannel(key, "USCA", channel) || SplitChannel(key, "ISCA", channel)) {
        char* end = nullptr;
        const double v = std::strtod(a.c_str(), &end);
        if (a.empty() || *end != '\0' || !(v > 0 && v <= 10000))
            return refuse(-222, "Scaling must lie above 0 and up to 10000");
        return false;
    }
    if (key == "SYNC") {
        // The KMX8: twice the channel (the low bit is not looked at), 0 for none; the
        // others: on or off.
        const bool channels = m_options.model == "KMX8";
        const auto& fitted = m_sampling.fitted;
        if (!WholeNumber(a, n) || n < 0 || (!channels && n > 1))
            return refuse(-222, channels ? "Synchronisation channel not offered" : "Synchronisation is on (1) or off (0)");
        if (channels && n / 2 != 0 && std::find(fitted.begin(), fitted.end(), n / 2) == fitted.end())
            return refuse(-224, "Synchronisation channel not fitted");
        return false;
    }
    struct Bounded
    {
        const char* key;
        long lo, hi;
        const char* reason;
        bool table; // a setting of the command table, which stores it
    };
    static const Bounded bounded[] = {{"BRIG", 0, 9, "Brightness must lie between 0 and 9", false},
                                      {"GADR", 0, 30, "GPIB address must lie between 0 and 30", false},
                                      {"ECHO", 0, 1, "Echo is on (1) or off (0)", false},
                                      {"AVER", 1, 64, "Averaging must lie between 1 and 64 cycles", true},
                                      {"HORD", 1, 100, "The highest harmonic order lies between 1 and 100", true},
                                      {"FLKI", 1, 120, "The flicker interval lies between 1 and 120 minutes", true}};
    for (const Bounded& b : bounded) {
        if (key != b.key)
            continue;
        if (!WholeNumber(a, n) || n < b.lo || n > b.hi)
            return refuse(-222, b.reason);
        return b.table ? false : take(std::to_string(n));
    }
    if (id == "BAUD") {
        if (!WholeNumber(a, n) || IndexOf(kBaudRates, n) < 0)
            return refuse(-224, "Baud rate not offered");
        return take(std::to_string(n));
    }
    if (id == "UTXT") {
        if (a.size() < 2 || a.front() != '"' || a.back() != '"')
            return refuse(-151, "The user text must stand in double quotes");
        if (a.size() - 2 > 40)
            return refuse(-223, "The user text holds at most 40 characters");
        // The page carries the text inside the double quotes of its description.
        if (a.find('"', 1) != a.size() - 1)
            return refuse(-151, "The user text cannot hold a double quote");
        return take(a.substr(1, a.size() - 2));
    }
    if (id == "MDEF") {
        m_mode = 0;
        SetCycleLocked(kFactoryCycleSeconds);
        m_settings["AVER"] = std::to_string(kDefaultAveraging);
        m_settings["SYNC"] = DefaultSyncLocked();
        m_menu.changed = true;
        return true;
    }
    if (id == "IFAP")
        return true;
    return false;
}

void KMXSimCore::ChangeOnPanel(const std::string& header, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (header == "MODE") {
        const int mode = std::atoi(value.c_str());
        if (mode != m_mode)
            m_menu.changed = true;
        m_mode = mode;
        return;
    }
    if (ShapesMenu(header) && MenuSettingLocked(header, "") != value)
        m_menu.changed = true;
    if (header == "CYCL") {
        const float cycle = std::strtof(value.c_str(), nullptr);
        if (cycle > 0)
            SetCycleLocked(cycle);
        return;
    }
    m_settings[header] = value;
}

bool KMXSimCore::IsMenuChanged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_menu.changed;
}

void KMXSimCore::SetRangeLabelsWithUnit(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rangeUnits = on;
}

} // namespace ovk
