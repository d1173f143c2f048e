#include "core/WTValueFormatter.h"

#include "core/KMXDatatype.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// printf's "%.*f" without the process locale, into buf; nothing when it does not fit.
size_t Fixed(double v, int decimals, char* buf, size_t size)
{
    auto res = std::to_chars(buf, buf + size, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return 0;
    return size_t(res.ptr - buf);
}

// 10^n: the literals are the exact powers up to 1e22; beyond, pow as before.
double PowerOfTen(int n)
{
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (n >= 0 && n <= 22)
        return kExact[n];
    return std::pow(10.0, n);
}

char* TwoDigits(char* p, unsigned v)
{
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}

// A Latin-1 byte as UTF-8.
void AppendLatin1(std::string& out, unsigned char c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

constexpr size_t kFloatBuffer = 600;

// Up to this many decimals the text of k / 10^n is the digits of k with the point set in:
// the quotient is the double nearest to k / 10^n, and for a value below 1000 that lies within 2^-44 of it,
// and 10^n times that is far from the half unit that could change a printed digit.
constexpr int kExactDecimals = 12;

// "%.*f" of k / 10^n for an integral k below 2^53 in magnitude, without the general
// conversion.
size_t RoundedChars(double k, int n, bool negative, char* buf)
{
    // The decimal digits of |k|, written from the right end of the buffer.
    char text[24];
    char* const end = text + sizeof text;
    char* digits = end;
    uint64_t magnitude = static_cast<uint64_t>(std::fabs(k));
    do {
        *--digits = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const size_t count = size_t(end - digits);
    char* p = buf;
    if (negative)
        *p++ = '-';
    const size_t decimals = size_t(n);
    if (count <= decimals) {
        *p++ = '0';
        *p++ = '.';
        for (size_t i = count; i < decimals; ++i)
            *p++ = '0';
        std::memcpy(p, digits, count);
        p += count;
    } else {
        const size_t whole = count - decimals;
        std::memcpy(p, digits, whole);
        p += whole;
        if (decimals > 0) {
            *p++ = '.';
            std::memcpy(p, digits + whole, decimals);
            p += decimals;
        }
    }
    return size_t(p - buf);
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

size_t WTValueFormatter::FloatChars(double v, char* buf) const
{
    if (v == 0.0) {
        std::memcpy(buf, "0.0", 3);
        return 3;
    }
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
    // Always a multiplication, also by the inexact 1e-3, 1e-6, ...: dividing by the exact 1e3
    // lands some halves one bit below the edge, and -116680.5 at six digits would round to
    // -116.680E3 while +116680.5 gives 116.681E3.
    double r = v * PowerOfTen(-e);
    double ar = std::fabs(r);
    int intDigits = ar < 10 ? 1 : ar < 100 ? 2 : 3;
    // Fewer digits than integer digits would ask for negative decimals: show none.
    int n = m_digits - intDigits;
    if (n < 0)
        n = 0;
    size_t len = 0;
    if (std::isfinite(r)) {
        double scale = PowerOfTen(n);
        double k = std::floor(r * scale + 0.5);
        // Rounding up can reach the next power of ten (99.996 to 100.00, 999.96 to 1000.0):
        // the text would then hold one digit more than asked. The same number with one
        // decimal fewer, or 1 in the next exponent class, has the digits again. The largest
        // class has no next one; its numbers keep the digits they have.
        if (std::fabs(k) >= PowerOfTen(intDigits + n)) {
            if (intDigits < 3 && n > 0) {
                ++intDigits;
                --n;
            } else if (intDigits == 3 && e < 15) {
                e += 3;
                r = std::signbit(r) ? -1.0 : 1.0;
                ar = 1.0;
                intDigits = 1;
                n = std::max(m_digits - 1, 0);
            }
            scale = PowerOfTen(n);
            k = std::floor(r * scale + 0.5);
        }
        // k / scale has the sign of k, so the short path needs no division.
        if (ar < 1000.0 && n <= kExactDecimals)
            len = RoundedChars(k, n, std::signbit(k), buf);
        else
            len = Fixed(k / scale, n, buf, 512);
    } else {
        len = Fixed(r, n, buf, 512);
    }
    if (e != 0) {
        buf[len++] = 'E';
        len = size_t(std::to_chars(buf + len, buf + kFloatBuffer, e).ptr - buf);
    }
    return len;
}

const wxString& WTValueFormatter::Format(double value)
{
    if (std::isnan(value)) {
        m_result = "----";
        return m_result;
    }
    if (m_datatype < KMX_DT_LONG || m_datatype > KMX_DT_BITFIELD) {
        m_result = wxString::Format("DATATYPE: %i", m_datatype);
        return m_result;
    }
    if (m_datatype == KMX_DT_FLOAT)
        return FormatFloat(value);
    if (m_datatype == KMX_DT_BITFIELD)
        return FormatBits(static_cast<int>(static_cast<int32_t>(TruncToInt64(value))));
    char buf[512];
    const size_t n = PlainChars(value, buf);
    if (n == size_t(-1))
        m_result = "----";
    else
        m_result = wxString::FromAscii(buf, n);
    return m_result;
}

size_t WTValueFormatter::PlainChars(double value, char* buf) const
{
    switch (m_datatype) {
    case 3:
    case 6: {
        const time_t t = static_cast<time_t>(TruncToInt64(value));
        tm lt{};
        if (!localtime_r(&t, &lt))
            return size_t(-1);
        const int n = std::snprintf(buf, 512, "%04d/%02d/%02d", lt.tm_year + 1900,
                                    lt.tm_mon + 1, lt.tm_mday);
        return n > 0 ? size_t(n) : 0;
    }
    case 5:
    case 7: {
        const uint32_t t = static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(value)));
        const unsigned ms = t % 1000;
        unsigned hour = 0, minute = 0, second = 0;
        if (m_gmt) {
            // The stamp's own time of day, whatever zone the computer is in. Shifting by the
            // zone's offset and converting back gives the same only where the offset of
            // today equals that of 1970.
            const uint32_t s = (t / 1000) % 86400;
            hour = s / 3600;
            minute = s / 60 % 60;
            second = s % 60;
        } else {
            const time_t secs = static_cast<time_t>(t / 1000);
            tm lt{};
            localtime_r(&secs, &lt);
            hour = unsigned(lt.tm_hour);
            minute = unsigned(lt.tm_min);
            second = unsigned(lt.tm_sec);
        }
        // "%02d:%02d:%02d.%03u": every field is below 100 (below 1000 for the milliseconds).
        char* p = TwoDigits(buf, hour);
        *p++ = ':';
        p = TwoDigits(p, minute);
        *p++ = ':';
        p = TwoDigits(p, second);
        *p++ = '.';
        *p++ = char('0' + ms / 100);
        p = TwoDigits(p, ms % 100);
        return size_t(p - buf);
    }
    default: // 1 and 4: integers
        return Fixed(value, 0, buf, 512);
    }
}

const wxString& WTValueFormatter::FormatFloat(double v)
{
    char buf[kFloatBuffer];
    const size_t n = FloatChars(v, buf);
    // Zero is written before the pattern with the unit is chosen, so it never carries one.
    const bool withUnit = m_withUnit && v != 0.0;
    // The separator is a Latin-1 character like every single-byte text of the system.
    m_result.clear();
    const wxUniChar separator(wxUint32(static_cast<unsigned char>(m_separator)));
    for (size_t i = 0; i < n; ++i)
        m_result += buf[i] == '.' ? separator : wxUniChar(wxUint32(static_cast<unsigned char>(buf[i])));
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

void WTValueFormatter::AppendUtf8(double value, std::string& out)
{
    if (std::isnan(value)) {
        out += "----";
        return;
    }
    if (m_datatype < KMX_DT_LONG || m_datatype > KMX_DT_BITFIELD) {
        out += "DATATYPE: ";
        char buf[16];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, m_datatype).ptr);
        return;
    }
    if (m_datatype == KMX_DT_FLOAT) {
        char buf[kFloatBuffer];
        const size_t n = FloatChars(value, buf);
        const auto separator = static_cast<unsigned char>(m_separator);
        const size_t at = out.size();
        out.append(buf, n);
        if (separator != '.') {
            if (separator < 0x80) {
                for (size_t i = at; i < out.size(); ++i)
                    if (out[i] == '.')
                        out[i] = char(separator);
            } else {
                out.resize(at);
                for (size_t i = 0; i < n; ++i)
                    AppendLatin1(out, buf[i] == '.' ? separator : static_cast<unsigned char>(buf[i]));
            }
        }
        if (m_withUnit && value != 0.0 && !m_unit.empty()) {
            const wxScopedCharBuffer unit = m_unit.utf8_str();
            out.append(unit.data(), unit.length());
        }
        return;
    }
    if (m_datatype == KMX_DT_BITFIELD) {
        const int n = m_digits > 0 ? m_digits : 0;
        const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(TruncToInt64(value)));
        for (int p = 0; p < n; ++p)
            out.push_back(b >> (p % 32) & 1u ? '1' : '0');
        return;
    }
    if (m_datatype == KMX_DT_TIME_T || m_datatype == KMX_DT_DATE_MS) {
        // The local-time conversion is the costly part, and a long export repeats each date
        // second many times: the text of the last second asked is kept.
        const int64_t second = TruncToInt64(value);
        if (!m_dateValid || second != m_dateSecond) {
            char buf[512];
            const size_t n = PlainChars(value, buf);
            if (n == size_t(-1))
                m_dateText = "----";
            else
                m_dateText.assign(buf, n);
            m_dateSecond = second;
            m_dateValid = true;
        }
        out += m_dateText;
        return;
    }
    char buf[512];
    const size_t n = PlainChars(value, buf);
    if (n == size_t(-1))
        out += "----";
    else
        out.append(buf, n);
}

} // namespace ovk
