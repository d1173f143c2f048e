/*
 * Checks the query and configuration calls of the drivers against scripted answers, byte for byte.
 * A test stores the answer to a query text in the io, calls the driver and compares the return
 * code, the output argument and sometimes the transcript of what was sent. Answers stay in force
 * until they are replaced or silenced, so the steps within a test build on each other. Transcripts
 * are cleared just before the calls whose traffic is to be counted.
 */
#include "instrument/tests/DriverFixture.h"

#include <gtest/gtest.h>

using wttest::ScriptedDriver;
using wttest::ScriptedIO;

namespace {

std::vector<std::string> Strings(const wxArrayString& list)
{
    std::vector<std::string> out;
    for (const wxString& s : list)
        out.push_back(s.ToStdString());
    return out;
}

// Puts the block header before a body: "#", the digit count 3, three length digits and a line
// feed. Adding 1000 and dropping the first character keeps the leading zeros, so 22 bytes give
// 1022 and then "022". This holds for bodies up to 999 bytes.
std::string Header(const std::string& body) { return "#3" + std::to_string(1000 + body.size()).substr(1) + "\n" + body; }

} // namespace

TEST(DriverQueries, BinaryQueriesAndPlainWrites)
{
    ScriptedDriver d("KMX6");
    int value = 17;
    // A block of two bytes is no integer: the query fails and the caller's 17 must survive.
    d.io.Answer("MODE?", "#12ab\n");
    EXPECT_EQ(d->QueryInt("MODE?", value), -1);
    EXPECT_EQ(value, 17);
    d.io.Answer("MODE?", ScriptedIO::Int(-3));
    EXPECT_EQ(d->QueryInt("MODE?", value), 0);
    EXPECT_EQ(value, -3);

    ovk::KMXMeasuringMode mode;
    // A mode number that is not valid still counts as a successful query, so callers have to test
    // IsValid as well as the return value.
    d.io.Answer("MODE?", ScriptedIO::Int(7));
    EXPECT_TRUE(d->QueryMode(mode));
    EXPECT_FALSE(mode.IsValid());
    d.io.Answer("MODE?", ScriptedIO::Int(3));
    EXPECT_TRUE(d->QueryMode(mode));
    EXPECT_EQ(mode.GetNumber(), 3);

    float f = 0;
    d.io.Answer("GFRQ?", ScriptedIO::Float(1234.5f));
    EXPECT_EQ(d->QueryFloat("GFRQ?", f), 0);
    EXPECT_FLOAT_EQ(f, 1234.5f);

    char byte = 0;
    d.io.Answer("*OPC?", "#11\x01\n");
    EXPECT_EQ(d->QueryByte("*OPC?", byte), 0);
    EXPECT_EQ(byte, 1);

    d.io.ClearTranscript();
    // Two blocks in one answer, five bytes and then one, are joined without a separator: "a;b;c"
    // and "d" become "a;b;cd".
    d.io.Answer("*TST? 10", "#15a;b;c#11d\n");
    wxString text;
    EXPECT_TRUE(d->QueryBlock("*TST? 10", text));
    EXPECT_EQ(text, "a;b;cd");
    // A line feed already in the query is not doubled; both calls send the same line.
    EXPECT_TRUE(d->QueryBlock("*TST? 10\n", text));
    EXPECT_EQ(d.io.Written(), "*TST? 10\n*TST? 10\n");

    d.io.ClearTranscript();
    EXPECT_TRUE(d->Write("START\n", -1));
    EXPECT_TRUE(d->Write("STOPPED", 4));
    EXPECT_EQ(d.io.Written(), "START\nSTOP");
    d->Close();
    d.io.Close();
    d.io.ClearTranscript();
    EXPECT_FALSE(d->Write("START\n", -1));
    EXPECT_EQ(d.io.Written(), "");
}

TEST(ConfigDevice, SetupHeader)
{
    const std::string body = "DATE\nTIME\n\n\nMODE\nFILT\n";
    struct Case
    {
        std::string answer;
        // -1 stands for a missing "#" or no answer, -2 for an unusable length, -3 for a block that
        // ends early and -4 for a block without a final line feed. With "#3020", the 20 bytes
        // counted end at the L of "FILTX", hence -4.
        int rc;
        std::vector<std::string> commands;
    } cases[] = {
        {Header(body), 0, {"DATE", "TIME", "MODE", "FILT"}},
        {"#3 22\n" + body, -2, {}},        // a blank inside the length
        {"#3022\n" + body + "x", 0, {"DATE", "TIME", "MODE", "FILT"}}, // trailing byte is the next answer's
        {"X3022\n" + body, -1, {}},
        {"#0\n", -2, {}},
        {"#3020\nDATE\nTIME\n\n\nMODE\nFILTX", -4, {}},
        {"#3000\n", -4, {}},               // an empty block has no line end
        {"#3021\nDATE\n", -3, {}},         // the block stops arriving
        {"#9999999999\n", -2, {}},         // a length we refuse to wait for
    };
    for (const Case& c : cases) {
        ScriptedDriver d("KMX8");
        d.io.Answer("shead? 1", c.answer);
        wxArrayString commands;
        // An entry put in beforehand shows both rules: success replaces the whole list, and
        // failure leaves it as it was.
        commands.Add("kept on failure");
        EXPECT_EQ(d->ReadSetupHeader(commands), c.rc) << c.answer;
        if (c.rc == 0)
            EXPECT_EQ(Strings(commands), c.commands) << c.answer;
        else
            EXPECT_EQ(Strings(commands), std::vector<std::string>({"kept on failure"})) << c.answer;
    }
    ScriptedDriver silent("KMX6");
    wxArrayString none;
    EXPECT_EQ(silent->ReadSetupHeader(none), -1);
}

TEST(ConfigDevice, FittedOptions)
{
    ScriptedDriver k6("KMX6");
    k6.io.Answer("OPTN?", ScriptedIO::Text("3"));
    std::vector<std::string> options = Strings(k6->GetOptions());
    // Labels and answers alternate, so labels have even indices and answers odd ones.
    ASSERT_EQ(options.size(), 2u * 17); // seventeen labelled options exist on this model
    EXPECT_EQ(options[0], "Interface COM A: ");
    EXPECT_EQ(options[1], "yes");
    EXPECT_EQ(options[2], "Interface COM B: ");
    EXPECT_EQ(options[3], "yes");
    for (size_t i = 5; i < options.size(); i += 2)
        EXPECT_EQ(options[i], "no") << options[i - 1];

    ScriptedDriver k8("KMX8");
    // Bits 24 and 25 make 1 + 2 = 3 power channels, and bit 29 makes one DSP board. The carriage
    // return at the end must not spoil the number.
    k8.io.Answer("OPTN?", ScriptedIO::Text(std::to_string((1u << 24) + (1u << 25) + (1u << 29)) + "\r"));
    options = Strings(k8->GetOptions());
    ASSERT_GE(options.size(), 4u);
    EXPECT_EQ(options[options.size() - 4], "Number of power channels: ");
    EXPECT_EQ(options[options.size() - 3], "3");
    EXPECT_EQ(options[options.size() - 2], "Number of DSP-Boards: ");
    EXPECT_EQ(options[options.size() - 1], "1");

    EXPECT_FALSE(k8->ModelHasOption(18));
    EXPECT_FALSE(k8->ModelHasOption(32));
    EXPECT_TRUE(k8->ModelHasOption(17));
    EXPECT_FALSE(k6->ModelHasOption(17));

    ScriptedDriver silent("KMX2");
    // Without an answer the list is empty, not a row of "no" entries that would look like a real
    // result.
    EXPECT_TRUE(silent->GetOptions().IsEmpty());
}

TEST(ConfigDevice, UnknownModelHasNoOptions)
{
    // Declared before the device, which is given its address, so that it is destroyed after it.
    wttest::ScriptedIO io;
    ovk::KMXConfigDevice d(ovk::DeviceData("OVK,DMM7,1,1.0", wxString(), -1, ovk::KMX_IF_EXTERNAL));
    d.SetExternalIO(&io);
    d.Open();
    io.Answer("OPTN?", ScriptedIO::Text("4294967295"));
    EXPECT_TRUE(d.GetOptions().IsEmpty());
    EXPECT_TRUE(d.GetPowerChannels().empty());
    EXPECT_TRUE(d.GetChannels().empty());
}

TEST(ConfigDevice, ChannelLayout)
{
    ScriptedDriver k8("KMX8");
    for (int n = 1; n <= 8; ++n)
        k8.io.Answer("IDNI" + std::to_string(n) + "?", ScriptedIO::Text(n <= 4 ? "Channel" : "Channel not available"));
    k8.io.Answer("WIRE? 0", ScriptedIO::Text("2"));
    k8.io.Answer("WIRE? 1", ScriptedIO::Text("-1"));
    EXPECT_EQ(k8->GetChannels(), std::vector<int>({1, 2, 3, 4, 9, 10, 15, 16}));
    k8.io.ClearTranscript();
    EXPECT_EQ(k8->GetChannelCount(), 8);
    EXPECT_TRUE(k8.io.Lines().empty()); // cached
    EXPECT_EQ(k8->GetPowerChannels(), std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(k8->GetCalculatedChannels(), std::vector<int>({9, 10}));

    k8.io.Answer("WIRE? 0", ScriptedIO::Text("3"));
    k8.io.Answer("WIRE? 1", ScriptedIO::Text("0"));
    // The wiring is asked again on each call, unlike the channel list: code 3 counts 2 and code 0
    // counts 1.
    EXPECT_EQ(k8->GetWiringGroupCount(), 3);
    k8.io.Answer("WIRE? 0", ScriptedIO::Text("-1"));
    k8.io.Answer("WIRE? 1", ScriptedIO::Text("-1"));
    EXPECT_EQ(k8->GetWiringGroupCount(), 0);
    k8.io.Silence("WIRE? 1");
    // One silent group fails the whole count; -1 keeps that apart from 0, which means nothing is
    // wired.
    EXPECT_EQ(k8->GetWiringGroupCount(), -1);

    ScriptedDriver four("KMX8");
    for (int n = 1; n <= 8; ++n)
        four.io.Answer("IDNI" + std::to_string(n) + "?", ScriptedIO::Text(n <= 7 ? "Channel" : "Channel not available"));
    four.io.Answer("WIRE? 0", ScriptedIO::Text("1"));
    four.io.Answer("WIRE? 1", ScriptedIO::Text("1"));
    // Channel 8 is not fitted here. The order is part of the result, so a sorted list would fail.
    EXPECT_EQ(four->GetGroupChannels(), std::vector<int>({1, 7, 5, 4}));

    ScriptedDriver k6("KMX6");
    k6.io.Answer("WIRE?", ScriptedIO::Text("6"));
    EXPECT_EQ(k6->GetCalculatedChannels(), std::vector<int>({5, 6, 7, 8, 9, 10, 11, 12}));
    k6.io.Answer("WIRE? 0", ScriptedIO::Text("1"));
    EXPECT_EQ(k6->GetGroupChannels(), std::vector<int>({1, 4}));

    ScriptedDriver k2("KMX2");
    EXPECT_EQ(k2->GetWiringGroupCount(), 1);
    EXPECT_EQ(k2->GetChannels(), std::vector<int>({1}));
    EXPECT_TRUE(k2->GetCalculatedChannels().empty());
    // The KMX2 layout is fixed: none of the three calls above may send a query.
    EXPECT_TRUE(k2.io.Lines().empty());
}
