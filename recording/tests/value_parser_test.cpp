// The threshold parser of the measured-value trigger page.
#include "recording/triggers/WTValueWithUnit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

namespace {

using ovk::WTValueWithUnit;

struct Case
{
    const wchar_t* text;
    double value; // NAN: refused
    const wchar_t* unit;
};

const Case kCases[] = {
    {L"230", 230, L""},
    {L"230V", 230, L"V"},
    {L"1,5k", 1500, L""},
    {L"1.5kV", 1500, L"V"},
    {L"500mA", 0.5, L"A"},
    {L"2 M", 2e6, L""},
    {L" 1 2 . 5 % ", 12.5, L"%"},
    {L"12.5 %", 12.5, L"%"},
    {L"5mm", 5e-3, L"m"},        // the first m is the prefix
    {L"5p", 5, L"p"},            // p is no prefix
    {L"3n", 3e-9, L""},
    {L"4u", 4e-6, L""},
    {L"7G", 7e9, L""},
    {L"2T", 2e12, L""},
    {L".5", 0.5, L""},
    {L"5.", 5, L""},
    {L"20\u00b0C", 20, L"\u00b0C"},
    {L"0", 0, L""},
    {L"1e3", NAN, L""},           // no digit may follow the unit
    {L"-5", NAN, L""},            // no sign
    {L"+5", NAN, L""},
    {L"k", NAN, L""},             // a lone prefix
    {L"V", NAN, L"V"},
    {L"", NAN, L""},
    {L".", NAN, L""},
    {L"1.2.3", NAN, L""},
    {L"1,5,0", NAN, L""},
    {L"5 V 2", NAN, L""},
    {L"5\u00b5A", NAN, L""},      // the micro sign is not the prefix u
    {L"12V/m", NAN, L""},
};

TEST(ValueWithUnit, Table)
{
    for (const Case& c : kCases) {
        const WTValueWithUnit v{wxString(c.text)};
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v.GetValue())) << wxString(c.text) << " gave " << v.GetValue();
            EXPECT_FALSE(v.IsValid());
        } else {
            EXPECT_DOUBLE_EQ(v.GetValue(), c.value) << wxString(c.text);
            EXPECT_TRUE(v.IsValid());
        }
        EXPECT_EQ(v.GetUnit(), wxString(c.unit)) << wxString(c.text);
    }
}

TEST(ValueWithUnit, GermanLocaleChangesNothing)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    std::locale::global(std::locale("de_DE.UTF-8"));
    EXPECT_DOUBLE_EQ(WTValueWithUnit("1,5k").GetValue(), 1500);
    EXPECT_DOUBLE_EQ(WTValueWithUnit("1.5k").GetValue(), 1500);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

} // namespace
