// The plug-in configuration document, the command line and the adaptive pauses.
#include "plugin/framework/WTPlugArgs.h"
#include "plugin/framework/WTPlugConfig.h"
#include "plugin/framework/WTPlugLimits.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace ovk;
using ovk::test::WTScriptedController;

// Sends values through the plug-in's configuration, command-line and pause helpers and compares
// the results with fixed expectations. A geometry and a request are written into a document,
// printed, parsed into a second document and read back, so the writer and the reader are held to
// the same format. The tables that follow feed in incomplete XML and argument lists, where a
// missing or unusable part must leave a default or an absence instead of a half-read value. The
// last test steps the refresh pause by hand and changes a process-wide setting, which it puts
// back.
TEST(PlugConfig, WritesGeometryAndRequestsAndReadsThemBack)
{
    TiXmlDocument doc;
    const WTRequest r = WTScriptedController::MakeRequest("Urms", 2, -1, -1, "V");
    TiXmlElement* config = WTPlugConfig::Write(doc, {100, 50, 640, 480}, {r});
    ASSERT_NE(config, nullptr);
    const std::string text = WTPlugConfig::Print(doc);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: nothing may come before the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"iso8859-1\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<geometry x=\"100\" y=\"50\" w=\"640\" h=\"480\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<request value=\"Urms\""), std::string::npos) << text;

    TiXmlDocument back;
    ASSERT_TRUE(WTPlugConfig::Parse(back, text));
    const WTPlugConfig::Content c = WTPlugConfig::Read(back);
    // Stops the test here if the geometry is absent, since the lines below dereference it.
    ASSERT_TRUE(c.config && c.geometry);
    EXPECT_EQ(c.geometry->w, 640);
    EXPECT_EQ(c.geometry->y, 50);
    ASSERT_EQ(c.requests.size(), 1u);
    EXPECT_TRUE(c.requests[0] == r);
    // The unit is compared on its own, so losing it shows even if request equality does not look
    // at it.
    EXPECT_EQ(c.requests[0].GetUnit(), "V");
}

TEST(PlugConfig, IncompletePartsAreSkipped)
{
    struct Case
    {
        const char* text;
        bool config, geometry;
        size_t requests;
        // Expected width where a geometry is read: an element with only x still counts as a
        // geometry, and its missing w reads as -1.
        int w;
    } cases[] = {
        {"<?xml version=\"1.0\" ?><other />", false, false, 0, -1},
        {"<config><request value=\"U\" /></config>", true, false, 0, -1},
        {"<config><geometry x=\"5\" /><request value=\"U\" request_string=\"U\" modes=\"31\" "
         "datatype=\"2\" unit=\"V\" channel=\"1\" minlist=\"-1\" /></config>",
         true, true, 0, -1},
        {"<config><geometry w=\"300\" h=\"200\" /><request value=\"U\" request_string=\"U\" "
         "modes=\"31\" datatype=\"2\" unit=\"V\" channel=\"1\" minlist=\"-1\" maxlist=\"-1\" /></config>",
         true, true, 1, 300},
    };
    for (const Case& c : cases) {
        TiXmlDocument doc;
        // Parsing must succeed for each row, even with a foreign root element; what is missing
        // shows only in the content that Read returns.
        ASSERT_TRUE(WTPlugConfig::Parse(doc, c.text)) << c.text;
        const WTPlugConfig::Content content = WTPlugConfig::Read(doc);
        EXPECT_EQ(content.config != nullptr, c.config) << c.text;
        EXPECT_EQ(content.geometry.has_value(), c.geometry) << c.text;
        EXPECT_EQ(content.requests.size(), c.requests) << c.text;
        if (content.geometry) {
            EXPECT_EQ(content.geometry->w, c.w);
        }
    }
    TiXmlDocument broken;
    EXPECT_FALSE(WTPlugConfig::Parse(broken, "<config><geometry"));
}

TEST(PlugArgs, PortAndSlots)
{
    struct Case
    {
        std::vector<std::string> args;
        // 4141 is what remains when no usable port is given: a trailing -p, the text x, or 70000,
        // which is above the highest TCP port, 65535. Of two valid ports the later one wins.
        int port;
        // A slot may be negative: in "-c", "-1" the second argument is taken as the value, not as
        // another option. A trailing -c adds no slot.
        std::vector<int> slots;
    } cases[] = {
        {{"/x/plugin_grid"}, 4141, {}},
        {{"/x/plugin_grid", "-p4200"}, 4200, {}},
        {{"/x/plugin_grid", "-p", "4200"}, 4200, {}},
        {{"/x/plugin_grid", "-p", "4200", "-p4300"}, 4300, {}},
        {{"/x/plugin_grid", "-c", "3", "-p", "4150"}, 4150, {3}},
        {{"/x/plugin_grid", "-c", "-1", "-p", "4150"}, 4150, {-1}},
        {{"/x/plugin_grid", "-c7", "-p"}, 4141, {7}},
        {{"/x/plugin_grid", "-p", "x", "-c"}, 4141, {}},
        {{"/x/plugin_grid", "-p", "70000"}, 4141, {}},
    };
    for (const Case& c : cases) {
        const WTPlugArgs args(c.args);
        EXPECT_EQ(args.GetPort(), c.port);
        EXPECT_EQ(args.GetSlots(), c.slots);
    }
}

TEST(PlugArgs, ExecutablePathIsMadeAbsoluteWhenItCanBe)
{
    EXPECT_EQ(WTPlugArgs({"/opt/w/plugins/plugin_grid"}).GetExecutablePath(), "/opt/w/plugins/plugin_grid");
    EXPECT_EQ(WTPlugArgs({"/opt/w/plugins/plugin_grid"}).GetExecutableDir(), "/opt/w/plugins");
    // A bare name that cannot be resolved is kept as given, and its directory is then empty.
    EXPECT_EQ(WTPlugArgs({"no-such-program"}).GetExecutablePath(), "no-such-program");
    EXPECT_EQ(WTPlugArgs({"no-such-program"}).GetExecutableDir(), "");
}

TEST(PlugLimits, TheRefreshPauseBacksOffAndComesBack)
{
    using L = WTPlugLimits;
    int interval = L::kRefreshMinMs;
    std::vector<int> seen;
    // One new item at the minimum leaves the pause at 30. Each empty round then adds 50 until 230,
    // where the fifth one changes nothing.
    interval = WTAdaptInterval(interval, 1, L::kRefreshMinMs, L::kRefreshMaxMs, L::kRefreshStepMs);
    seen.push_back(interval);
    for (int i = 0; i < 5; ++i) {
        interval = WTAdaptInterval(interval, 0, L::kRefreshMinMs, L::kRefreshMaxMs, L::kRefreshStepMs);
        seen.push_back(interval);
    }
    // New items bring the pause from 230 to 30 in one call, not step by step.
    interval = WTAdaptInterval(interval, 4, L::kRefreshMinMs, L::kRefreshMaxMs, L::kRefreshStepMs);
    seen.push_back(interval);
    EXPECT_EQ(seen, (std::vector<int>{30, 80, 130, 180, 230, 230, 30}));

    L::SetCloseHandshakeMs(250);
    EXPECT_EQ(L::CloseHandshakeMs(), 250);
    // Zero restores the built-in default. The value is static, so ending on it also keeps 250 from
    // reaching later tests in the same process.
    L::SetCloseHandshakeMs(0);
    EXPECT_EQ(L::CloseHandshakeMs(), L::kCloseHandshakeMs);
}
