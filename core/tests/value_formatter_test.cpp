#include "core/WTValueFormatter.h"

#include "tests/support/WTTimeZoneScope.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>
#include <charconv>

#include <gtest/gtest.h>

using wttest::TimeZoneScope;

using ovk::WTValueFormatter;

namespace {

struct FloatCase
{
    double value;
    const char* text;
};

const FloatCase kFloatCases[] = {
    {230.456789, "230.457"},
    {0.012345678, "12.3457E-3"},
    {1234567, "1.23457E6"},
    {50, "50.0000"},
    {-0.5, "-500.000E-3"},
    {-1234567, "-1.23457E6"},
    // Rounded up to the next power of 1000: the next exponent, the digits as asked.
    {999999.7, "1.00000E6"},
    {0.0009999999, "1.00000E-3"},
    {-0.9999996, "-1.00000"},
    // Rounded up to the next power of ten within the class: one decimal fewer.
    {99.99996, "100.000"},
    {0.0099999996, "10.0000E-3"},
    // Class bounds belong to the upper class.
    {1000, "1.00000E3"},
    {0.001, "1.00000E-3"},
    {1e-7, "100.000E-9"},
    {1e-13, "100.000E-15"},
    {1e-20, "0.00001E-15"},
    {2e15, "2.00000E15"},
    {0, "0.0"},
    // On the rounding edge: scaled by a multiplication with 1e-3, the value lands just beyond
    // the half (a division by 1e3 would land on it and round towards zero).
    {-116680.5, "-116.681E3"},
    {116680.5, "116.681E3"},
    {-2.5e-3, "-2.50000E-3"},
};

void CheckFloatTable()
{
    WTValueFormatter f(6, '.', 2, "", true);
    for (const FloatCase& c : kFloatCases)
        EXPECT_EQ(f.Format(c.value), c.text) << "value " << c.value;
}

} // namespace

TEST(WTValueFormatter, FloatTable)
{
    CheckFloatTable();
}

// Number texts go into files and exports; a German locale must not turn "." into ",".
TEST(WTValueFormatter, FloatTableUnderGermanLocale)
{
    const char* was = std::setlocale(LC_ALL, nullptr);
    const std::string saved = was ? was : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    std::locale::global(std::locale("de_DE.UTF-8"));
    CheckFloatTable();
    WTValueFormatter i(6, '.', 1, "", true);
    EXPECT_EQ(i.Format(1234.0), "1234");
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(WTValueFormatter, SeparatorUnitAndDigits)
{
    WTValueFormatter f(6, ',', 2, "V", true);
    EXPECT_EQ(f.Format(230.456789), "230,457");
    f.SetWithUnit(true);
    EXPECT_EQ(f.Format(230.456789), "230,457V");
    EXPECT_EQ(f.Format(1234567), "1,23457E6V");
    // Zero is written before any pattern, so it carries the separator but no unit.
    EXPECT_EQ(f.Format(0), "0,0");
    f.SetDigits(3);
    EXPECT_EQ(f.Format(230.456789), "230V");
    // Fewer digits than integer digits: no decimals rather than a broken pattern.
    f.SetDigits(2);
    EXPECT_EQ(f.Format(230.456789), "230V");
    WTValueFormatter d;
    EXPECT_EQ(d.GetDigits(), 6);
    EXPECT_EQ(d.GetSeparator(), '.');
    EXPECT_EQ(d.GetDatatype(), 2);
    EXPECT_FALSE(d.GetWithUnit());
    EXPECT_TRUE(d.GetGMT());
}

namespace {

// The significant digits of a float text: the mantissa's digits from the first that is not 0.
int SignificantDigits(const std::string& text)
{
    const std::string mantissa = text.substr(0, text.find('E'));
    int count = 0;
    bool started = false;
    for (char c : mantissa) {
        if (c < '0' || c > '9')
            continue;
        started = started || c != '0';
        count += started ? 1 : 0;
    }
    return count;
}

} // namespace

// The View page's digit setting (3 to 6) is the number of significant digits every text
// shows, also where rounding reaches the next power of ten (99.996 must not read 100.00 at
// four digits, five digits).
TEST(WTValueFormatter, EveryDigitSettingShowsExactlyThatManyDigits)
{
    struct Row
    {
        double value;
        const char* text[4]; // at 3, 4, 5 and 6 digits
    } rows[] = {
        {0.1, {"100E-3", "100.0E-3", "100.00E-3", "100.000E-3"}},
        {0.09999, {"100E-3", "99.99E-3", "99.990E-3", "99.9900E-3"}},
        {0.099999, {"100E-3", "100.0E-3", "99.999E-3", "99.9990E-3"}},
        {999.95, {"1.00E3", "1.000E3", "999.95", "999.950"}},
        {1e-9, {"1.00E-9", "1.000E-9", "1.0000E-9", "1.00000E-9"}},
        {-99.9996, {"-100", "-100.0", "-100.00", "-99.9996"}},
        {-0.5, {"-500E-3", "-500.0E-3", "-500.00E-3", "-500.000E-3"}},
        {9.9996, {"10.0", "10.00", "9.9996", "9.99960"}},
        {999999.7, {"1.00E6", "1.000E6", "1.0000E6", "1.00000E6"}},
        {0, {"0.0", "0.0", "0.0", "0.0"}},
    };
    for (const Row& row : rows)
        for (int digits = 3; digits <= 6; ++digits) {
            WTValueFormatter f(digits, '.', 2, "", true);
            EXPECT_EQ(f.Format(row.value), row.text[digits - 3]) << row.value << " at " << digits;
        }

    // Across the magnitudes the exponent classes cover, and on each side of every rounding
    // edge: never a digit more or fewer.
    std::vector<double> values;
    for (int p = -15; p <= 17; ++p)
        for (double m : {1.0, 1.5, 9.99949, 9.9995, 9.99951, 9.999996, 9.9999996, 99.95, 99.9996, 999.5,
                         999.9996, 999.99996})
            // The largest class has no next one to round up into.
            if (m * std::pow(10.0, p) < 999e15)
                values.push_back(m * std::pow(10.0, p));
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> exponent(-15.0, 17.9);
    for (int i = 0; i < 3000; ++i)
        values.push_back(std::pow(10.0, exponent(rng)));
    for (int digits = 3; digits <= 6; ++digits) {
        WTValueFormatter f(digits, ',', 2, "V", true);
        for (double v : values)
            for (double signed_ : {v, -v}) {
                const std::string text = f.Format(signed_).utf8_string();
                ASSERT_EQ(SignificantDigits(text), digits) << signed_ << " at " << digits << ": " << text;
            }
    }
}

TEST(WTValueFormatter, NaNAndUnknownTypes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int type = -1; type <= 13; ++type) {
        WTValueFormatter f(6, '.', type, "", true);
        EXPECT_EQ(f.Format(nan), "----") << "type " << type;
    }
    WTValueFormatter f(6, '.', 9, "", true);
    EXPECT_EQ(f.Format(1.0), "DATATYPE: 9");
    f = WTValueFormatter(6, '.', 0, "", true);
    EXPECT_EQ(f.Format(1.0), "DATATYPE: 0");
}

TEST(WTValueFormatter, IntegersAndBits)
{
    WTValueFormatter i(6, '.', 1, "V", true);
    i.SetWithUnit(true);
    EXPECT_EQ(i.Format(1234.0), "1234");
    EXPECT_EQ(i.Format(-7.0), "-7");
    WTValueFormatter b(6, '.', 8, "", true);
    EXPECT_EQ(b.Format(5), "101000");
    EXPECT_EQ(b.Format(0), "000000");
    b.SetDigits(34);
    // Positions beyond bit 31 repeat the low bits.
    EXPECT_EQ(b.Format(1), "1000000000000000000000000000000010");
    b.SetDigits(0);
    EXPECT_EQ(b.Format(5), "");
}

TEST(WTValueFormatter, DatesInZonesWestAndEast)
{
    const time_t t = TimeZoneScope::Utc(2008, 1, 10, 21, 20, 0);
    for (const char* zone : {"UTC0", "Etc/GMT+12", "Etc/GMT-2", "Europe/Berlin", "America/New_York"}) {
        TimeZoneScope tz(zone);
        WTValueFormatter f(6, '.', 6, "", true);
        EXPECT_EQ(f.Format(double(t)), "2008/01/10") << zone;
        f.SetDatatype(3);
        EXPECT_EQ(f.Format(double(t) + 0.9), "2008/01/10") << zone;
    }
}

TEST(WTValueFormatter, TimeOfDayWithGMTInEveryZone)
{
    const double ms = (21 * 3600 + 20 * 60) * 1000.0 + 123;
    // London kept GMT+1 all year in 1970, so shifting by today's offset showed 22:20.
    for (const char* zone : {"UTC0", "Europe/London", "Europe/Berlin", "Asia/Kolkata",
                             "America/Los_Angeles"}) {
        TimeZoneScope tz(zone);
        WTValueFormatter f(6, '.', 7, "", true);
        EXPECT_EQ(f.Format(ms), "21:20:00.123") << zone;
        f.SetDatatype(5);
        EXPECT_EQ(f.Format(ms), "21:20:00.123") << zone;
    }
    TimeZoneScope tz("Etc/GMT-2");
    WTValueFormatter local(6, '.', 7, "", false);
    EXPECT_EQ(local.Format(ms), "23:20:00.123");
}

namespace {

// The formatter as it was before exports got their own path: wxString built character by
// character, pow for every power of ten. Kept here as the reference the fast paths answer to.
std::string ReferenceFloat(double v, int digits, char separator)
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
        double r = v * std::pow(10.0, -e);
        const double ar = std::fabs(r);
        const int intDigits = ar < 10 ? 1 : ar < 100 ? 2 : 3;
        int n = digits - intDigits;
        if (n < 0)
            n = 0;
        if (std::isfinite(r)) {
            double rounded = std::floor(r * std::pow(10.0, n) + 0.5) / std::pow(10.0, n);
            // Rounded up to the next power of ten: one decimal fewer, or 1 in the next class.
            if (std::fabs(rounded) >= std::pow(10.0, intDigits)) {
                if (intDigits < 3 && n > 0) {
                    --n;
                } else if (intDigits == 3 && e < 15) {
                    e += 3;
                    r = r < 0 ? -1.0 : 1.0;
                    n = std::max(digits - 1, 0);
                }
                rounded = std::floor(r * std::pow(10.0, n) + 0.5) / std::pow(10.0, n);
            }
            r = rounded;
        }
        char buf[512];
        auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, n);
        text = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
        if (e != 0)
            text += "E" + std::to_string(e);
    }
    wxString out;
    for (char c : text)
        out += c == '.' ? wxUniChar(wxUint32(static_cast<unsigned char>(separator)))
                        : wxUniChar(wxUint32(static_cast<unsigned char>(c)));
    const wxScopedCharBuffer b = out.utf8_str();
    return std::string(b.data(), b.length());
}

std::string Utf8(const wxString& s)
{
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

} // namespace

// Exports append each cell's text straight into their line; those bytes must be what the
// formatter's text gives, and the float text what it always was.
TEST(WTValueFormatter, AppendedTextEqualsTheFormattedText)
{
    std::mt19937_64 rng(1124);
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 999.9995, 999999.7, 0.0009999999, 1e-20,
                                  1e300, -1e300, 2147483647.0, -2147483648.0, 4294967296.5,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(), 1.5e9, 1.2e18, -7.25};
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-18, 18);
    for (int i = 0; i < 4000; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    std::uniform_int_distribution<int64_t> stamp(-86400LL * 400, 4102444800LL);
    for (int i = 0; i < 500; ++i)
        values.push_back(double(stamp(rng)) + 0.25 * (i % 4));

    TimeZoneScope tz("Europe/Berlin");
    const char separators[] = {'.', ',', ';', static_cast<char>(0xE9)};
    for (int type = 0; type <= 9; ++type)
        for (char separator : separators)
            for (int digits : {0, 1, 3, 6, 9, 12, 13, 14, 15, 17, 40}) {
                for (bool gmt : {true, false}) {
                    if (!gmt && type != 5 && type != 7)
                        continue;
                    WTValueFormatter plain(digits, separator, type, "\xC2\xB5V", gmt);
                    WTValueFormatter fast(digits, separator, type, "\xC2\xB5V", gmt);
                    plain.SetUnit(wxString::FromUTF8("\xC2\xB5V"));
                    fast.SetUnit(wxString::FromUTF8("\xC2\xB5V"));
                    plain.SetWithUnit(digits % 2 == 1);
                    fast.SetWithUnit(digits % 2 == 1);
                    std::string cell;
                    for (double v : values) {
                        cell.assign("x;");
                        fast.AppendUtf8(v, cell);
                        const std::string want = "x;" + Utf8(plain.Format(v));
                        ASSERT_EQ(cell, want) << "type " << type << " digits " << digits << " value " << v;
                        if (type == 2 && !std::isnan(v)) {
                            const std::string unit = plain.GetWithUnit() && v != 0.0 ? "\xC2\xB5V" : "";
                            ASSERT_EQ(Utf8(plain.Format(v)), ReferenceFloat(v, digits, separator) + unit)
                                << "digits " << digits << " value " << v;
                        }
                    }
                }
            }
}

// The date text kept between calls belongs to one second and to the zone it was made in.
TEST(WTValueFormatter, KeptDateTextFollowsSecondsAndZone)
{
    const time_t t = TimeZoneScope::Utc(2008, 1, 10, 23, 59, 59);
    WTValueFormatter f(6, '.', 6, "", true);
    std::string cell;
    {
        TimeZoneScope tz("UTC0");
        f.AppendUtf8(double(t), cell);
        f.AppendUtf8(double(t) + 0.5, cell);
        f.AppendUtf8(double(t) + 1, cell);
    }
    EXPECT_EQ(cell, "2008/01/102008/01/102008/01/11");
    TimeZoneScope tz("America/New_York");
    f.ForgetCachedDate();
    cell.clear();
    f.AppendUtf8(double(t) + 1, cell);
    EXPECT_EQ(cell, "2008/01/10");
}
