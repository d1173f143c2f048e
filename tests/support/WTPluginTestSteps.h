#pragma once
// The steps every scripted plug-in test takes with the controller played by the test: start
// the program, greet it with a value source, give it values, stream cycles through the shared
// memory, close it, and take a screenshot for a person to look at.
#include "core/WTMessage.h"
#include "core/WTRequest.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ovk::test {

inline std::string TextOf(const WTMessage& m, size_t& offset)
{
    std::string text;
    EXPECT_TRUE(m.ReadText(offset, text));
    return text;
}

inline int IntOf(const WTMessage& m, size_t offset = 0)
{
    int32_t v = -999;
    EXPECT_TRUE(m.ReadInt32(offset, v));
    return v;
}

// A plug-in configuration as the controller stores it: geometry, requests, then `extra`
// (the plug-in's own elements, as XML text).
inline std::string ConfigText(const std::vector<WTRequest>& requests, const std::string& extra = "",
                              int w = 600, int h = 400)
{
    TiXmlDocument doc;
    doc.InsertEndChild(TiXmlDeclaration("1.0", "iso8859-1", ""));
    TiXmlElement config("config");
    TiXmlElement g("geometry");
    g.SetAttribute("x", 10);
    g.SetAttribute("y", 10);
    g.SetAttribute("w", w);
    g.SetAttribute("h", h);
    config.InsertEndChild(g);
    for (const WTRequest& r : requests) {
        TiXmlElement e("request");
        r.WriteXml(&e);
        config.InsertEndChild(e);
    }
    if (!extra.empty()) {
        TiXmlDocument more;
        more.Parse(("<x>" + extra + "</x>").c_str());
        for (const TiXmlElement* e = more.RootElement() ? more.RootElement()->FirstChildElement() : nullptr; e;
             e = e->NextSiblingElement())
            config.InsertEndChild(*e);
    }
    doc.InsertEndChild(config);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

// The names of the elements inside a configuration's root, in document order.
inline std::vector<std::string> ChildNames(const TiXmlDocument& doc)
{
    std::vector<std::string> names;
    if (const TiXmlElement* root = doc.RootElement())
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
            names.push_back(e->Value());
    return names;
}

class WTPluginTest : public ::testing::Test
{
protected:
    explicit WTPluginTest(std::string program) : m_program(std::move(program)) {}

    void SetUp() override { ASSERT_TRUE(c.Listen()); }

    void Start(std::vector<std::string> args = {})
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        args.push_back("-p");
        args.push_back(std::to_string(c.GetPort()));
        // Every test program shares one display; under load it now and then refuses a new
        // client, and the toolkit ends the program before it connects. Such a start is tried
        // again; any other failure to connect is the test's.
        for (int attempt = 1;; ++attempt) {
            p = std::make_unique<WTPluginProcess>(m_program + "-" + name + "-" + std::to_string(++m_runs));
            for (const auto& [k, v] : m_env)
                p->SetEnv(k, v);
            if (!m_answers.empty()) {
                // The program works in a folder of its own below the hooks.
                const std::string own = p->Hooks() + "/" + m_program;
                std::filesystem::create_directories(own);
                std::ofstream(own + "/answers") << m_answers;
            }
            p->Start(m_program, args);
            if (c.Accept())
                return;
            if (attempt < 3 && p->Stderr().find("Unable to initialize GTK+") != std::string::npos)
                continue;
            FAIL() << "the plug-in did not connect: " << p->Stderr();
        }
    }

    void Greet(int32_t sourceType, const std::string& path = "")
    {
        ASSERT_TRUE(c.SendHello(1001, 0));
        if (path.empty())
            ASSERT_TRUE(c.SendType(sourceType));
        else
            ASSERT_TRUE(c.SendText(sourceType, path));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_HELLO)) << p->Stderr();
    }

    // Started with "-c -1": the configuration the program asks for.
    void GiveConfig(const std::string& xml)
    {
        ASSERT_TRUE(c.Expect(WTPROTOCOL_CONFIGREQUEST)) << p->Stderr();
        ASSERT_TRUE(c.SendText(WTPROTOCOL_CONFIG, xml));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_ADDVALUES)) << p->Stderr();
    }

    // The configuration the program gives back when the controller saves the project.
    std::string SavedConfig()
    {
        EXPECT_TRUE(c.SendType(WTPROTOCOL_CONFIGREQUEST));
        const auto config = c.Expect(WTPROTOCOL_CONFIG);
        if (!config) {
            ADD_FAILURE() << p->Stderr();
            return {};
        }
        size_t at = 0;
        TextOf(*config, at);
        return TextOf(*config, at);
    }

    // Live values: the list (each request `values` wide in every cycle), the layout behind
    // the date and time columns, a fresh semaphore pair, start.
    void StartLive(const std::vector<WTRequest>& list, int32_t flag = 0)
    {
        ASSERT_TRUE(c.CreateBlock()) << c.GetShm().GetLastError();
        ASSERT_TRUE(c.SendValuesAdded(flag, list, list));
        int n = 0;
        for (const WTRequest& r : list)
            n += r.GetValueCount();
        const int pair = c.CreatePairs(1);
        ASSERT_GE(pair, 0);
        ASSERT_TRUE(c.GetShm().InitBlocks(2 + n));
        ASSERT_TRUE(c.SendLayout({{2, n}}));
        ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, pair));
        ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    }

    // One cycle with the date and time columns before `values`.
    void Publish(int cycle, const std::vector<double>& values)
    {
        std::vector<double> all{1.7e9, 3.6e7};
        all.insert(all.end(), values.begin(), values.end());
        ASSERT_TRUE(c.PublishCycle(WTScriptedController::kFirstStamp + cycle * 100, all)) << "cycle " << cycle;
    }

    void Stop()
    {
        ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    }

    void CloseFromController()
    {
        ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSE));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSEACK)) << p->Stderr();
        ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
        EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
    }

    // With WT_SCREENSHOT_DIR set, a picture of the window goes there (run once with
    // GTK_THEME=Adwaita:dark as well); `report` is a command the program answers after it.
    void SaveScreenshot(const std::string& name, const std::string& report)
    {
        const char* dir = std::getenv("WT_SCREENSHOT_DIR");
        if (!dir)
            return;
        const std::string path = std::string(dir) + "/" + name;
        std::remove(path.c_str());
        p->Command("screenshot " + path);
        p->Ask(report);
    }

    static std::string TmpPath(const std::string& name)
    {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/" + name;
    }

    WTScriptedController c;
    std::unique_ptr<WTPluginProcess> p;
    std::string m_answers; // the hooks' "answers" file, for file dialogs and boxes
    std::vector<std::pair<std::string, std::string>> m_env;
    std::string m_program;
    int m_runs = 0;
};

} // namespace ovk::test
