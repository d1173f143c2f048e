#include "core/WTValueFormatter.h"

#include "core/tests/time_zone_scope.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include <gtest/gtest.h>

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
    // The exponent is chosen before rounding, so these keep four integer digits.
    {999999.7, "1000.000E3"},
    {0.0009999999, "1000.000E-6"},
    // Class bounds belong to the upper class.
    {1000, "1.00000E3"},
    {0.001, "1.00000E-3"},
    {1e-7, "100.000E-9"},
    {1e-13, "100.000E-15"},
    {1e-20, "0.00001E-15"},
    {2e15, "2.00000E15"},
    {0, "0.0"},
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
