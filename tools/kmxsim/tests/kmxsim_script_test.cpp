// The user script as the instrument keeps it: the bytes of "FORM", "FORM?", "*TST? 5" and
// "*TST? 4" on the line.
#include "tools/kmxsim/KMXSimCore.h"

#include <gtest/gtest.h>

#include <string>

using ovk::KMXSimCore;

namespace {

// The answer line to `bytes` (answers are queued while the line is taken in).
std::string Answer(KMXSimCore& core, const std::string& bytes)
{
    core.Receive(bytes.data(), bytes.size());
    std::string out;
    char buf[4096];
    while (out.empty() || out.back() != '\n') {
        const size_t n = core.TakeOutput(buf, sizeof buf, 2000);
        if (n == 0)
            break;
        out.append(buf, n);
    }
    return out;
}

} // namespace

TEST(KMXSimScript, StoresASoundScriptAndReportsTheFirstFault)
{
    KMXSimCore core;
    core.Receive(":SYST:LANG OVK\n", 15);
    EXPECT_EQ(Answer(core, "FORM?\n"), "\"# user script\n$p = P(1)\n\"\n");
    EXPECT_EQ(Answer(core, "FORM \"if $a\n x\nfi\n\"\n*TST? 5;*TST? 4\n"), "-1;No error\n");
    EXPECT_EQ(core.GetScript(), "if $a\n x\nfi\n");
    EXPECT_EQ(Answer(core, "FORM?\n"), "\"if $a\n x\nfi\n\"\n");
    // Positions count bytes from the first one inside the quotes, line feeds once.
    EXPECT_EQ(Answer(core, "FORM \"a\nb\n)\n\"\n*TST? 5;*TST? 4\n"), "4;Unexpected )\n");
    EXPECT_EQ(Answer(core, "FORM \"# (\nif x\n\"\n*TST? 5;*TST? 4\n"), "4;Missing fi\n");
    EXPECT_EQ(Answer(core, "FORM \"a!\"\n*TST? 5;*TST? 4\n"), "1;Invalid character\n");
    // An "=" whose line ends before its value: the fault is that line's line feed.
    EXPECT_EQ(Answer(core, "FORM \"$a =  \nb\n\"\n*TST? 5;*TST? 4\n"), "6;Missing value\n");
    EXPECT_EQ(core.GetScript(), "if $a\n x\nfi\n") << "a refused script replaced the stored one";
    EXPECT_EQ(Answer(core, "ERRALL?\n"),
              "-102,\"Script error\",-102,\"Script error\",-102,\"Script error\",-102,\"Script error\"\n");
    // The unit of a variable is part of the language.
    EXPECT_EQ(Answer(core, "FORM \"$e = Eff.%\nif $e <= 1\n x\nfi\n\"\n*TST? 5;*TST? 4\n"), "-1;No error\n");
}

TEST(KMXSimScript, OnlyTheShortCommandSetKnowsTheScript)
{
    KMXSimCore core;
    // In the SCPI set "FORM" is the output format; a line feed ends its line as always.
    core.Receive("FORM \"a\n", 8);
    core.Receive("*IDN?\n", 6);
    char buf[256];
    const size_t n = core.TakeOutput(buf, sizeof buf, 2000);
    EXPECT_EQ(std::string(buf, n).substr(0, 4), "OVK,");
    core.Receive(":SYST:LANG OVK\n", 15);
    core.SetScript("x\n");
    EXPECT_EQ(Answer(core, "FORM?\n"), "\"x\n\"\n");
}
