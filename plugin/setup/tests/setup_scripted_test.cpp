// The real plugin_setup under Xvfb against a controller played by the test, byte by byte:
// the exclusive request (an empty message 2) and the status query, the grant (message 9),
// the instrument commands as message 18 (text and NUL), the instrument's answers as raw
// message 2 bytes, in whatever pieces they come.
#include "tests/support/WTPluginTestSteps.h"

#include <gtest/gtest.h>

#include <string>

using namespace ovk;
using namespace ovk::test;

namespace {

class SetupScripted : public WTPluginTest
{
protected:
    SetupScripted() : WTPluginTest("plugin_setup") {}

    // The plug-in asks for the instrument; the controller takes the request with `status`.
    void Asked(int status)
    {
        Start();
        // The request leaves as the program starts, before the greeting's answer.
        ASSERT_TRUE(c.SendHello(1001, 0));
        ASSERT_TRUE(c.SendType(WTPROTOCOL_IDLE));
        bool request = false, query = false, hello = false;
        while (!(request && query && hello)) {
            auto m = c.Receive();
            ASSERT_TRUE(m) << p->Stderr();
            if (m->GetType() == WTPROTOCOL_EXCLUSIVE) {
                EXPECT_EQ(m->GetLength(), 0);
                request = true;
            }
            if (m->GetType() == WTPROTOCOL_STATUS) {
                // The program waits for this answer before it answers the greeting.
                ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, status));
                query = true;
            }
            hello |= m->GetType() == WTPROTOCOL_HELLO;
        }
    }

    // The next device command, without its NUL (which must be there).
    std::string Command()
    {
        auto m = c.Expect(WTPROTOCOL_COMMAND);
        if (!m) {
            ADD_FAILURE() << "no device command; the program said:\n" << p->Stderr();
            return "<none>";
        }
        const std::string bytes(reinterpret_cast<const char*>(m->GetData()), static_cast<size_t>(m->GetLength()));
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.back(), '\0');
        return bytes.empty() ? bytes : bytes.substr(0, bytes.size() - 1);
    }

    void Raw(const std::string& bytes) { ASSERT_TRUE(c.Send(WTMessage(WTPROTOCOL_EXCLUSIVE, bytes.data(), bytes.size()))); }
};

TEST_F(SetupScripted, GrantedItTalksToTheInstrumentThroughTheController)
{
    Asked(0);
    // Nothing goes to the instrument before the grant: the controller would refuse it. The
    // hook's answer comes from the event loop, after all the start sent, which is therefore
    // here already when the answer is.
    p->Ask("setup");
    while (auto m = c.Receive(50))
        EXPECT_NE(m->GetType(), WTPROTOCOL_COMMAND) << "a command before the grant";
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1001));
    EXPECT_EQ(Command(), "FRMT 0\n");
    EXPECT_EQ(Command(), ":SYST:LANG OVK\n");
    EXPECT_EQ(Command(), "*CLS;FRMT 0\n");
    EXPECT_EQ(Command(), "*tst? 12\n");
    Raw("00");
    Raw("0\n");
    const char* pages[] = {"*tst? 13\n", "*tst? 14\n", "*tst? 15\n", "*tst? 16\n"};
    for (const char* q : pages) {
        EXPECT_EQ(Command(), q);
        Raw("\"BOXSIZER ORIENT=1 CHILDREN=1\n");
        Raw("  CHOICE ID=7 ACTIVE=0 CHILDREN=2\n    OPTION LABEL=a IFACE='A 1'\n    OPTION LABEL=b IFACE='A 2'\n\"\n");
    }
    EXPECT_EQ(Command(), "*tst? 12;errall?\n");
    Raw("000;0,\"No error\"\n");
    const auto report = p->AskUntil("setup", "", [](const WTPluginProcess::Report& r) {
        return WTPluginProcess::Number(r, "supported") == 1;
    });
    EXPECT_EQ(WTPluginProcess::Number(report, "polling"), 1);
    EXPECT_EQ(report.count("page"), 4u);

    p->Command("setupchoose 1 7 1");
    std::string command;
    do
        command = Command(); // polls may come first
    while (command == "*tst? 12;errall?\n");
    EXPECT_EQ(command, "A 2\n");
    CloseFromController();
}

TEST_F(SetupScripted, RefusedItSaysSoAndWaits)
{
    Asked(4); // a recording runs
    const auto report = p->AskUntil("setup", "", [](const WTPluginProcess::Report& r) {
        auto it = r.find("waiting");
        return it != r.end() && !it->second.empty() && it->second[0].find("did not give") != std::string::npos;
    });
    ASSERT_NE(report.find("waiting"), report.end());
    CloseFromController();
}

TEST_F(SetupScripted, TheInstrumentGivenToAnotherPluginClosesIt)
{
    Asked(0);
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1002));
    // The window goes; the program ends through the close handshake, having sent the
    // instrument nothing.
    std::vector<WTMessage> before;
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSE, WTScriptedController::kWaitMs, &before)) << p->Stderr();
    for (const WTMessage& m : before)
        EXPECT_NE(m.GetType(), WTPROTOCOL_COMMAND);
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
    EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
}

} // namespace
