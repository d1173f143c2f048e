/*
 * Checks how an identification answer becomes a DeviceData, and the text and number helpers beside
 * it. ParseIdn's result and IsValid have to agree, but the fields may change even when parsing
 * fails, so the tests look at all of them. The last test changes the locale of the whole process
 * and has to put it back.
 */
#include "instrument/io/DeviceData.h"
#include "instrument/TextUtil.h"

#include <gtest/gtest.h>

#include <clocale>

using ovk::DeviceData;

TEST(DeviceData, IdentificationVariants)
{
    struct Case
    {
        const char* answer;
        int result;
        const char* model;  // model text afterwards
        const char* serial; // serial text afterwards
    };
    // Starting from a parsed "OLD,KMX2,1,1.0": a wrong field count keeps the old texts.
    const Case cases[] = {
        {"M,KMX8,12345,4.066", 0, "KMX8", "12345"},
        {"M,KMX8,12345", -1, "KMX2", "1"},
        {"M,KMX8,1,2,3", -1, "KMX2", "1"},
        {"M,KMX8,SN12,4.066", -1, "KMX8", "SN12"},
        {"M,KMX8,12345,4.066 ", -1, "KMX8", "12345"},
        {"M,KMX8,12345,4.066,", 0, "KMX8", "12345"},
        {"M,,12345,4.066", 0, "", "12345"},
        {"M,DMM7,1,1.0", 0, "DMM7", "1"},
        {"", -1, "KMX2", "1"},
    };
    // Fields are stored before they are checked: "SN12" is refused as a serial number, yet model
    // and serial already hold the new texts. Only a wrong field count leaves the old ones. One
    // comma at the end is tolerated, a fifth field with text is not.
    for (const Case& c : cases) {
        DeviceData d("OLD,KMX2,1,1.0");
        ASSERT_TRUE(d.IsValid());
        EXPECT_EQ(d.ParseIdn(c.answer), c.result) << c.answer;
        EXPECT_EQ(d.IsValid(), c.result == 0) << c.answer;
        EXPECT_EQ(d.GetModel(), c.model) << c.answer;
        EXPECT_EQ(d.GetSerialNumber(), c.serial) << c.answer;
    }
    EXPECT_FALSE(DeviceData("M,DMM7,1,1.0").IsSupportedModel());
    EXPECT_TRUE(DeviceData("M,KMX6,1,1.0").IsSupportedModel());
    EXPECT_FALSE(DeviceData::IsSupportedModel("kmx8"));
}

TEST(DeviceData, InterfaceParametersAndRoundTrip)
{
    DeviceData serial("M,KMX8,12345,4.066", "/dev/ttyS0", 38400, ovk::KMX_IF_SERIAL);
    EXPECT_EQ(serial.GetBaudRate(), 38400);
    // Baud rate and primary address share one parameter; the getter that does not fit the
    // interface type returns -1.
    EXPECT_EQ(serial.GetPrimaryAddress(), -1);
    DeviceData gpib(ovk::KMX_IF_GPIB_BUFFERED, "gpib0", 7);
    EXPECT_FALSE(gpib.IsValid());
    EXPECT_EQ(gpib.GetBaudRate(), -1);
    EXPECT_EQ(gpib.GetPrimaryAddress(), 7);

    DeviceData again(serial.GetIdnString(), serial.GetPort(), serial.GetParameter(), serial.GetInterfaceType());
    EXPECT_EQ(again, serial);
    // The text a person reads names the port and its setting, not the interface's number.
    EXPECT_EQ(serial.ToString(), "M, KMX8, 12345, 4.066 at /dev/ttyS0, 38400 baud");
    EXPECT_EQ(DeviceData("M,KMX6,7,1.0", "gpib0", 7, ovk::KMX_IF_GPIB_BUFFERED).ToString(),
              "M, KMX6, 7, 1.0 at gpib0, primary address 7");
    EXPECT_EQ(DeviceData("M,KMX2,7,1.0").ToString(), "M, KMX2, 7, 1.0");

    DeviceData copy = serial;
    copy = copy;
    EXPECT_EQ(copy, serial);
    copy.SetInterface(ovk::KMX_IF_GPIB, "gpib1", 3);
    // Validity belongs to the identification, so moving to another interface keeps it.
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetPrimaryAddress(), 3);
    copy.Invalidate();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.GetModel(), "KMX8");
}

TEST(TextUtil, SplitRoundAndConvert)
{
    auto p = ovk::SplitString("a;;b;", ";");
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], "a");
    EXPECT_EQ(p[1], "");
    EXPECT_EQ(p[2], "b");
    EXPECT_EQ(p[3], "");
    EXPECT_EQ(ovk::SplitString("", ";").size(), 1u);
    EXPECT_EQ(ovk::SplitString("x::y", "::").size(), 2u);

    EXPECT_EQ(ovk::RoundToInt(33.3f), 33);
    // Halves round up, and the negative input below gives 0, not -3.
    EXPECT_EQ(ovk::RoundToInt(2.5f), 3);
    EXPECT_EQ(ovk::RoundToInt(0.4f), 0);
    EXPECT_EQ(ovk::RoundToInt(-3.0f), 0);

    unsigned v = 0;
    EXPECT_TRUE(ovk::StringToUInt("38400", v));
    EXPECT_EQ(v, 38400u);
    // The last one is 2^32, one more than a 32-bit unsigned can hold.
    for (const char* bad : {"", "-1", "12a", " 1", "4294967296"})
        EXPECT_FALSE(ovk::StringToUInt(bad, v)) << bad;
    EXPECT_EQ(ovk::IntToString(-7), "-7");
    EXPECT_EQ(ovk::LongToString(123456789L), "123456789");
}

TEST(TextUtil, NumbersStayInTheCLocaleUnderAGermanLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the text setlocale returns may be overwritten by the next call.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    EXPECT_EQ(ovk::DoubleToString(1.5), "1.500000");
    DeviceData d;
    EXPECT_EQ(d.ParseIdn("M,KMX8,12345,4.066"), 0);
    // A decimal comma splits the firmware into two fields, which makes five, so it is refused
    // under this locale too.
    EXPECT_EQ(d.ParseIdn("M,KMX8,12345,4,066"), -1);
    // The checks above are EXPECTs, which do not leave the test, so this line is reached even
    // after a failure.
    std::setlocale(LC_ALL, saved.c_str());
}
