#include "core/WTValueFormatter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

namespace ovk {

namespace {

// Truncation toward zero that stays defined for values no integer can hold.
int64_t TruncToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// printf's "%.*f" without the process locale.
std::string Fixed(double v, int decimals)
{
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return std::string();
    return std::string(buf, res.ptr);
}

} // namespace

WTValueFormatter::WTValueFormatter() = default;

WTValueFormatter::WTValueFormatter(int digits, char separator, int datatype,
                                   const wxString& unit, bool gmt)
    : m_digits(digits)
    , m_separator(separator)
    , m_datatype(datatype)
    , m_unit(unit)
    , m_withUnit(false)
    , m_gmt(gmt)
{
}

const wxString& WTValueFormatter::Format(double value)
{
    if (std::isnan(value)) {
        m_result = "----";
        return m_result;
    }
    if (m_datatype < 1 || m_datatype > 8) {
        m_result = wxString::Format("DATATYPE: %i", m_datatype);
        return m_result;
    }
    char buf[64];
    switch (m_datatype) {
    case 2:
        return FormatFloat(value);
    case 3:
    case 6: {
        const time_t t = static_cast<time_t>(TruncToInt64(value));
        tm lt{};
        if (!localtime_r(&t, &lt)) {
            m_result = "----";
            return m_result;
        }
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                      lt.tm_mday);
        m_result = buf;
        return m_result;
    }
    case 5:
    case 7: {
        const uint32_t t = static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(value)));
        const unsigned ms = t % 1000;
        int hour = 0, minute = 0, second = 0;
        if (m_gmt) {
            // The stamp's own time of day, whatever zone the computer is in. Shifting by the
            // zone's offset and converting back gives the same only where the offset of
            // today equals that of 1970.
            const uint32_t s = (t / 1000) % 86400;
            hour = int(s / 3600);
            minute = int(s / 60 % 60);
            second = int(s % 60);
        } else {
            const time_t secs = static_cast<time_t>(t / 1000);
            tm lt{};
            localtime_r(&secs, &lt);
            hour = lt.tm_hour;
            minute = lt.tm_min;
            second = lt.tm_sec;
        }
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03u", hour, minute, second, ms);
        m_result = buf;
        return m_result;
    }
    case 8:
        return FormatBits(static_cast<int>(static_cast<int32_t>(TruncToInt64(value))));
    default: // 1 and 4: integers
        m_result = Fixed(value, 0);
        return m_result;
    }
}

const wxString& WTValueFormatter::FormatFloat(double v)
{
    std::string text;
    if (v == 0.0) {
        text = "0.0";
    } else {
        const double a = std::fabs(v);
        int e;
        if (a < 1e-12)
            e = -15;
        else if (a < 1e-9)
            e = -12;
        else if (a < 1e-6)
            e = -9;
        else if (a < 1e-3)
            e = -6;
        else if (a < 1)
            e = -3;
        else if (a < 1e3)
            e = 0;
        else if (a < 1e6)
            e = 3;
        else if (a < 1e9)
            e = 6;
        else if (a < 1e12)
            e = 9;
        else if (a < 1e15)
            e = 12;
        else
            e = 15;
        // Powers of ten up to 1e22 are exact, so one multiplication or division rounds once.
        double r = e < 0 ? v * std::pow(10.0, -e) : v / std::pow(10.0, e);
        const double ar = std::fabs(r);
        const int intDigits = ar < 10 ? 1 : ar < 100 ? 2 : 3;
        // Fewer digits than integer digits would ask for negative decimals: show none.
        int n = m_digits - intDigits;
        if (n < 0)
            n = 0;
        if (std::isfinite(r)) {
            const double scale = std::pow(10.0, n);
            r = std::floor(r * scale + 0.5) / scale;
        }
        text = Fixed(r, n);
        if (e != 0)
            text += "E" + std::to_string(e);
    }
    // Zero is written before the pattern with the unit is chosen, so it never carries one.
    const bool withUnit = m_withUnit && v != 0.0;
    if (m_separator != '.') {
        for (char& c : text)
            if (c == '.')
                c = m_separator;
    }
    // The separator is a Latin-1 character like every single-byte text of the system.
    m_result.clear();
    for (char c : text)
        m_result += wxUniChar(wxUint32(static_cast<unsigned char>(c)));
    if (withUnit)
        m_result += m_unit;
    return m_result;
}

const wxString& WTValueFormatter::FormatBits(int value)
{
    const int n = m_digits > 0 ? m_digits : 0;
    std::string bits(size_t(n), '0');
    const uint32_t b = static_cast<uint32_t>(value);
    for (int p = 0; p < n; ++p)
        if (b >> (p % 32) & 1u)
            bits[size_t(p)] = '1';
    m_result = wxString::FromAscii(bits.c_str());
    return m_result;
}

} // namespace ovk
