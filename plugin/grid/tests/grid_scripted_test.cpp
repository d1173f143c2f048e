// The real plugin_grid under Xvfb, driven by a scripted controller in this process: the real
// framing over a real socket, the real shared memory and semaphores. The table is read back
// through the program's test hooks.
#include "core/WTRecordFile.h"
#include "core/WTValueFormatter.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

using namespace ovk;
using ovk::test::WTPluginProcess;
using ovk::test::WTScriptedController;

namespace {

std::string TextOf(const WTMessage& m, size_t& offset)
{
    std::string text;
    EXPECT_TRUE(m.ReadText(offset, text));
    return text;
}

int IntOf(const WTMessage& m, size_t offset = 0)
{
    int32_t v = -999;
    EXPECT_TRUE(m.ReadInt32(offset, v));
    return v;
}

// What the table shows for a value of a float column.
std::string Shown(double v)
{
    WTValueFormatter f(6, ',', 2, "V", true);
    return f.Format(v).utf8_string();
}

std::string ConfigText(int x, int y, int w, int h, const std::vector<WTRequest>& requests)
{
    TiXmlDocument doc;
    doc.InsertEndChild(TiXmlDeclaration("1.0", "iso8859-1", ""));
    TiXmlElement config("config");
    TiXmlElement g("geometry");
    g.SetAttribute("x", x);
    g.SetAttribute("y", y);
    g.SetAttribute("w", w);
    g.SetAttribute("h", h);
    config.InsertEndChild(g);
    for (const WTRequest& r : requests) {
        TiXmlElement e("request");
        r.WriteXml(&e);
        config.InsertEndChild(e);
    }
    doc.InsertEndChild(config);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

std::vector<WTRequest> RecordsOf(const WTMessage& m, size_t offset)
{
    std::vector<WTRequest> out;
    for (size_t at = offset; at + WTRequestRecordSize <= size_t(m.GetLength()); at += WTRequestRecordSize) {
        WTRequest r;
        EXPECT_TRUE(m.ReadRecord(at, r));
        out.push_back(r);
    }
    return out;
}

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(c.Listen()); }

    void Start(std::vector<std::string> args = {})
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        p = std::make_unique<WTPluginProcess>("grid-" + name + "-" + std::to_string(++m_runs));
        for (const auto& [k, v] : m_env)
            p->SetEnv(k, v);
        if (!m_store.empty())
            std::ofstream(p->Root() + "/home/.Wattora") << m_store;
        args.push_back("-p");
        args.push_back(std::to_string(c.GetPort()));
        p->Start("plugin_grid", args);
        ASSERT_TRUE(c.Accept()) << p->Stderr();
    }

    // The greeting, the value-source message and the plug-in's answer with its name.
    void Greet(int32_t sourceType, const std::string& path = "", const std::string& name = "Table")
    {
        ASSERT_TRUE(c.SendHello(1001, 0));
        if (path.empty())
            ASSERT_TRUE(c.SendType(sourceType));
        else
            ASSERT_TRUE(c.SendText(sourceType, path));
        const auto hello = c.Expect(WTPROTOCOL_HELLO);
        ASSERT_TRUE(hello) << p->Stderr();
        size_t at = 0;
        EXPECT_EQ(TextOf(*hello, at), name);
        EXPECT_EQ(at, size_t(hello->GetLength()));
    }

    // Values added as the controller answers a message 4: stop, the new list, start.
    void GiveValues(const std::vector<WTRequest>& list, int32_t flag = 0, bool stopFirst = true)
    {
        if (stopFirst) {
            ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
            ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
        }
        ASSERT_TRUE(c.SendValuesAdded(flag, list, list));
    }

    // Live values from shared memory: a time of day and `values`, one block of them;
    // measuring has started.
    void StartTimedLive(const std::vector<WTRequest>& values)
    {
        WTRequest time;
        time.Set("TIME_MS", "*TST? 20", KMXModeSet(31), 7, "", -1, -1, -1);
        std::vector<WTRequest> list = {time};
        list.insert(list.end(), values.begin(), values.end());
        Start();
        Greet(WTPROTOCOL_SHAREDMEMORY);
        ASSERT_TRUE(c.CreateBlock()) << c.GetShm().GetLastError();
        GiveValues(list, 1, false);
        const int pair = c.CreatePairs(1);
        ASSERT_GE(pair, 0);
        ASSERT_TRUE(c.GetShm().InitBlocks(3 + int(values.size())));
        ASSERT_TRUE(c.SendLayout({{2, 1 + int(values.size())}}));
        ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, pair));
        ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    }

    void CloseFromController()
    {
        ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSE));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSEACK)) << p->Stderr();
        ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
        EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
    }

    // For a person looking at the table: with WT_SCREENSHOT_DIR set, a picture of the window
    // goes there (run once with GTK_THEME=Adwaita:dark as well).
    void SaveScreenshot(const std::string& name)
    {
        const char* dir = std::getenv("WT_SCREENSHOT_DIR");
        if (!dir)
            return;
        const std::string path = std::string(dir) + "/" + name;
        std::remove(path.c_str());
        p->Command("screenshot " + path);
        p->Ask("grid"); // commands run in order: the picture is there once this answers
    }

    std::string TmpPath(const std::string& name) const
    {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/" + name;
    }

    WTScriptedController c;
    std::unique_ptr<WTPluginProcess> p;
    std::vector<std::pair<std::string, std::string>> m_env;
    std::string m_store; // the configuration store's file, when a case needs one
    int m_runs = 0;
};

const std::vector<WTRequest> kThree = {WTScriptedController::MakeRequest("Urms", 1),
                                       WTScriptedController::MakeRequest("Irms", 1, -1, -1, "A"),
                                       WTScriptedController::MakeRequest("P", 1, -1, -1, "W")};

double CycleValue(int cycle, int index)
{
    return 230.0 + cycle * 0.125 + index * 1000.0;
}

} // namespace

TEST_F(GridTest, GreetingAndTheDefaultConfigurationOfSlotMinusOne)
{
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_NOSOURCE);
    const auto slot = c.Expect(WTPROTOCOL_CONFIGREQUEST);
    ASSERT_TRUE(slot);
    EXPECT_EQ(IntOf(*slot), -1);

    ASSERT_TRUE(c.SendText(WTPROTOCOL_CONFIG, ConfigText(30, 40, 640, 480, kThree)));
    const auto add = c.Expect(WTPROTOCOL_ADDVALUES);
    ASSERT_TRUE(add);
    EXPECT_EQ(IntOf(*add), 0);
    const std::vector<WTRequest> asked = RecordsOf(*add, 4);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(asked[2] == kThree[2]);

    const auto grid = p->Ask("grid");
    EXPECT_EQ(WTPluginProcess::First(grid, "title"), "Table (ID: 1001)");
    EXPECT_EQ(WTPluginProcess::Number(grid, "enabled"), 1);
    EXPECT_EQ(WTPluginProcess::Number(grid, "geometry", 2), 640);
    EXPECT_EQ(WTPluginProcess::Number(grid, "geometry", 3), 480);
    // No source: no rows, no columns; the table cannot be edited, its columns can be resized.
    EXPECT_EQ(WTPluginProcess::Number(grid, "rows"), 0);
    EXPECT_EQ(WTPluginProcess::Number(grid, "cols"), 0);
    EXPECT_EQ(WTPluginProcess::Number(grid, "editable"), 0);
    EXPECT_EQ(WTPluginProcess::Number(grid, "dragcols"), 1) << "columns can be widened by hand";
    // The shared frame's commands above Exit, the table's own View menu, ticked at start.
    const auto menus = grid.equal_range("menu");
    ASSERT_EQ(std::distance(menus.first, menus.second), 2);
    EXPECT_EQ(menus.first->second, (std::vector<std::string>{"File", "Request value|Remove value|-|Exit"}));
    EXPECT_EQ(std::next(menus.first)->second, (std::vector<std::string>{"View", "Follow last value*"}));
    EXPECT_EQ(WTPluginProcess::Number(grid, "followtool"), 1);
    CloseFromController();
}

// A stored request whose texts do not fit a record whole is not sent cut short (the
// controller would read another value's name, or none): the others go out as the bytes of
// their records, and the user is told which ones were left out.
TEST_F(GridTest, RequestsTooLongForARecordAreRefusedBeforeSending)
{
    const std::vector<WTRequest> stored = {
        kThree[0], WTScriptedController::MakeRequest("HARMONICDISTORT", 1),
        WTScriptedController::MakeRequest("ABCDEFGHIJKLMNOP", 1), kThree[2],
        WTScriptedController::MakeRequest("E", 1, -1, -1, "kWh-import")};
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_NOSOURCE);
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CONFIGREQUEST));
    ASSERT_TRUE(c.SendText(WTPROTOCOL_CONFIG, ConfigText(30, 40, 640, 480, stored)));
    const auto add = c.Expect(WTPROTOCOL_ADDVALUES);
    ASSERT_TRUE(add) << p->Stderr();
    // Flag, then 62-byte records: value name (16 bytes), request string (16), modes, data
    // type, unit (10), channel, first and last list element.
    ASSERT_EQ(add->GetLength(), 4 + 3 * 62);
    const auto* bytes = reinterpret_cast<const char*>(add->GetData());
    auto field = [&](int record, int offset, int size) { return std::string(bytes + 4 + record * 62 + offset, size); };
    EXPECT_EQ(field(0, 0, 16), std::string("Urms") + std::string(12, '\0'));
    EXPECT_EQ(field(1, 0, 16), std::string("HARMONICDISTORT") + '\0') << "15 characters fit";
    EXPECT_EQ(field(2, 0, 16), std::string("P") + std::string(15, '\0'));
    EXPECT_EQ(field(2, 40, 10), std::string("W") + std::string(9, '\0'));
    const std::string boxes = p->ReadHook("boxes");
    EXPECT_NE(boxes.find("cannot be sent"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("ABCDEFGHIJKLMNOP"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("E: "), std::string::npos) << "the unit too long for its field" << boxes;
    EXPECT_EQ(boxes.find("HARMONICDISTORT"), std::string::npos) << boxes;
    CloseFromController();
}

TEST_F(GridTest, LiveValuesFillTheTableAndARestartTakesTheNewLayout)
{
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    ASSERT_TRUE(c.CreateBlock()) << c.GetShm().GetLastError();

    // Cycle: date, time and the three values; the plug-in receives the three.
    GiveValues(kThree, 1, false);
    int pair = c.CreatePairs(1);
    ASSERT_GE(pair, 0);
    ASSERT_TRUE(c.GetShm().InitBlocks(5));
    ASSERT_TRUE(c.SendLayout({{2, 3}}));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, pair));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    const int cycles = 300;
    for (int i = 0; i < cycles; ++i) {
        std::vector<double> cycle{1.7e9, 3.6e7};
        for (int k = 0; k < 3; ++k)
            cycle.push_back(CycleValue(i, k));
        ASSERT_TRUE(c.PublishCycle(WTScriptedController::kFirstStamp + i * 100, cycle)) << "cycle " << i;
    }
    auto grid = p->AskUntil("grid", "0 150 last", [&](const auto& r) {
        return WTPluginProcess::Number(r, "rows") == cycles && WTPluginProcess::Number(r, "lastvisible") == 1;
    });
    ASSERT_EQ(WTPluginProcess::Number(grid, "rows"), cycles) << p->Stderr();
    ASSERT_EQ(WTPluginProcess::Number(grid, "cols"), 3);
    EXPECT_EQ(WTPluginProcess::Number(grid, "lastvisible"), 1) << "follows the newest row";
    std::vector<std::string> columnLabels;
    for (auto [it, end] = grid.equal_range("label"); it != end; ++it)
        columnLabels.push_back(it->second[1]);
    ASSERT_EQ(columnLabels.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(columnLabels[size_t(k)], kThree[size_t(k)].GetLabel(0).utf8_string());
        for (int row : {0, 150, cycles - 1})
            EXPECT_EQ(WTPluginProcess::Cell(grid, row, k), Shown(CycleValue(row, k))) << row << "," << k;
    }

    SaveScreenshot("grid_live.png");

    // Stop; a new list of four values, while the new layout still delivers three of them.
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    std::vector<WTRequest> four = kThree;
    four.push_back(WTScriptedController::MakeRequest("S", 1, -1, -1, "VA"));
    ASSERT_TRUE(c.SendValuesAdded(0, {four[3]}, four));
    pair = c.CreatePairs(1);
    ASSERT_TRUE(c.GetShm().InitBlocks(6));
    ASSERT_TRUE(c.SendLayout({{3, 3}}));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, pair));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    for (int i = 0; i < 40; ++i) {
        std::vector<double> cycle{1.7e9, 3.6e7};
        for (int k = 0; k < 4; ++k)
            cycle.push_back(CycleValue(i, k) + 7);
        ASSERT_TRUE(c.PublishCycle(WTScriptedController::kFirstStamp + i * 100, cycle));
    }
    grid = p->AskUntil("grid", "0 last", [&](const auto& r) { return WTPluginProcess::Number(r, "rows") == 40; });
    ASSERT_EQ(WTPluginProcess::Number(grid, "rows"), 40) << "the list change cleared the old records";
    ASSERT_EQ(WTPluginProcess::Number(grid, "cols"), 4);
    EXPECT_EQ(WTPluginProcess::Cell(grid, 39, 0), Shown(CycleValue(39, 1) + 7));
    EXPECT_EQ(WTPluginProcess::Cell(grid, 39, 2), Shown(CycleValue(39, 3) + 7));
    EXPECT_EQ(WTPluginProcess::Cell(grid, 39, 3), "") << "a value the record does not hold";
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));

    // A removal as the controller answers it: the old and new range of what went, and the
    // whole list that is left.
    ASSERT_TRUE(c.SendValuesChanged({four[1], WTRequest(), four[3], WTRequest()}, {four[0], four[2]}));
    grid = p->AskUntil("grid", "", [](const auto& r) { return WTPluginProcess::Number(r, "cols") == 2; });
    ASSERT_EQ(WTPluginProcess::Number(grid, "cols"), 2);
    EXPECT_EQ(WTPluginProcess::First(grid, "label", 1), four[0].GetLabel(0).utf8_string());
    const auto labels = grid.equal_range("label");
    EXPECT_EQ(std::next(labels.first)->second[1], four[2].GetLabel(0).utf8_string());
    EXPECT_EQ(WTPluginProcess::Number(grid, "rows"), 0) << "the live records went with the old list";

    // Request value and Remove value both open the controller's value selection.
    for (const char* id : {"6001", "6002"}) {
        p->Command(id);
        const auto select = c.Expect(WTPROTOCOL_SELECTVALUES);
        ASSERT_TRUE(select) << id;
        EXPECT_EQ(IntOf(*select), 0);
    }
    CloseFromController();
}

// Every cell shown whole: a time of day is wider than a column's default, and a value that
// comes later wider than those before it widens its column.
TEST_F(GridTest, ColumnsFitTheirWidestCellSoFar)
{
    StartTimedLive({kThree[0]});
    auto publish = [&](int from, int to, double value) {
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(c.PublishCycle(WTScriptedController::kFirstStamp + i * 100,
                                       {1.7e9, 3.6e7, 70333025.0 + i, value}));
    };
    auto fits = [](const WTPluginProcess::Report& grid) {
        int cells = 0;
        for (auto [it, end] = grid.equal_range("fit"); it != end; ++it, ++cells)
            EXPECT_LE(std::stol(it->second[2]), std::stol(it->second[3]))
                << "row " << it->second[0] << " column " << it->second[1] << " is cut";
        return cells;
    };
    publish(0, 20, 1.0);
    auto grid = p->AskUntil("grid", "0 last", [](const auto& r) { return WTPluginProcess::Number(r, "rows") == 20; });
    ASSERT_EQ(WTPluginProcess::Number(grid, "rows"), 20) << p->Stderr();
    EXPECT_EQ(WTPluginProcess::Cell(grid, 19, 0).size(), std::string("19:32:13.025").size())
        << WTPluginProcess::Cell(grid, 19, 0);
    EXPECT_EQ(fits(grid), 4);
    const long narrow = std::stol(std::prev(grid.equal_range("fit").second)->second[3]);

    publish(20, 40, -116680.5e3);
    grid = p->AskUntil("grid", "0 last", [](const auto& r) { return WTPluginProcess::Number(r, "rows") == 40; });
    ASSERT_EQ(WTPluginProcess::Number(grid, "rows"), 40);
    EXPECT_EQ(fits(grid), 4);
    EXPECT_GT(std::stol(std::prev(grid.equal_range("fit").second)->second[3]), narrow) << "the wider value widened it";
    SaveScreenshot("grid_fit.png");

    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    CloseFromController();
}

// Not following, with the view at the top, a wider value that comes in below the view has
// its column fit it once it is brought into view, by the keys or by following again.
TEST_F(GridTest, ColumnsFitWiderValuesBroughtIntoView)
{
    StartTimedLive({kThree[0], kThree[1]});
    auto publish = [&](int from, int to, double a, double b) {
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(c.PublishCycle(WTScriptedController::kFirstStamp + i * 100,
                                       {1.7e9, 3.6e7, 70333025.0 + i, a, b}));
    };
    auto rows = [](long n) { return [n](const auto& r) { return WTPluginProcess::Number(r, "rows") == n; }; };
    publish(0, 20, 1.0, 1.0);
    ASSERT_EQ(WTPluginProcess::Number(p->AskUntil("grid", "", rows(20)), "rows"), 20) << p->Stderr();
    p->Command("follow 0");
    p->Command("showrow 0");
    ASSERT_EQ(WTPluginProcess::Number(p->AskUntil("grid", "", [](const auto& r) {
        return WTPluginProcess::Number(r, "follow") == 0 && WTPluginProcess::Number(r, "firstvisible") == 0;
    }), "follow"), 0);
    publish(20, 200, 2.0, 2.0);
    publish(200, 220, -116.6805e-12, 3.0);
    publish(220, 240, 4.0, 4.0);
    publish(240, 260, 5.0, -116.6805e-12);
    auto grid = p->AskUntil("grid", "", rows(260));
    ASSERT_EQ(WTPluginProcess::Number(grid, "rows"), 260);
    ASSERT_EQ(WTPluginProcess::Number(grid, "firstvisible"), 0);
    // Every cell of `row` as wide as its column at most.
    auto fit = [&](const char* row) {
        return [row, rows](const WTPluginProcess::Report& r) {
            int cells = 0;
            for (auto [it, end] = r.equal_range("fit"); it != end; ++it, ++cells)
                if (it->second[0] != row || std::stol(it->second[2]) > std::stol(it->second[3]))
                    return false;
            return cells == 3 && rows(260)(r);
        };
    };
    p->Command("showrow 210");
    EXPECT_TRUE(fit("210")(p->AskUntil("grid", "210", fit("210")))) << "row 210, in view, fits";
    p->Command("follow 1");
    EXPECT_TRUE(fit("259")(p->AskUntil("grid", "259", fit("259")))) << "the last row, followed, fits";
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    CloseFromController();
}

// The status query waits for its own answer: a message that comes first is held and handled
// after it, and no answer at all gives 2 once the wait is over.
TEST_F(GridTest, StatusQueryTakesItsAnswerAndHoldsWhatCameBefore)
{
    m_env.emplace_back("WATTORA_PLUGIN_STATUS_WAIT_MS", "400");
    Start();
    Greet(WTPROTOCOL_NOSOURCE);
    auto answer = [&](const std::string& token) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            const std::string text = p->ReadHook("status");
            if (text.rfind("token\t" + token + "\n", 0) == 0)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::string("no answer");
    };
    p->Command("status 1");
    const auto query = c.Expect(WTPROTOCOL_STATUS);
    ASSERT_TRUE(query) << p->Stderr();
    EXPECT_EQ(query->GetLength(), 0) << "the query carries nothing";
    ASSERT_TRUE(c.SendValuesAdded(0, kThree, kThree));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, 0));
    EXPECT_EQ(answer("1"), "token\t1\ncode\t0\nvalues\t3\n");

    p->Command("status 2");
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STATUS));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, 1));
    EXPECT_EQ(answer("2"), "token\t2\ncode\t1\nvalues\t3\n");

    p->Command("status 3");
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STATUS));
    EXPECT_EQ(answer("3"), "token\t3\ncode\t2\nvalues\t3\n") << "no answer in time";
    CloseFromController();
}

TEST_F(GridTest, ThePluginClosesFirstAndWaitsForItsStop)
{
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    p->Command("quit");
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSE));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    EXPECT_TRUE(p->IsRunning()) << "still waiting for the acknowledgement";
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
    EXPECT_EQ(p->WaitExit(), 0);
}

TEST_F(GridTest, AControllerThatNeverAnswersDoesNotKeepThePluginAlive)
{
    m_env.emplace_back("WATTORA_PLUGIN_CLOSE_LIMIT_MS", "300");
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    p->Command("quit");
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSE));
    EXPECT_EQ(p->WaitExit(), 0);
}

TEST_F(GridTest, ALostControllerEndsThePlugin)
{
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    c.Disconnect();
    EXPECT_EQ(p->WaitExit(), 0);
}

TEST_F(GridTest, NoControllerGivesTheMessageAndEnds)
{
    int port = 0;
    {
        // A port that was just free and is closed again: nobody listens there.
        WTScriptedController gone;
        ASSERT_TRUE(gone.Listen());
        port = gone.GetPort();
    }
    p = std::make_unique<WTPluginProcess>("grid-noconnect");
    p->Start("plugin_grid", {"-p", std::to_string(port)});
    EXPECT_NE(p->WaitExit(), -1);
    EXPECT_NE(p->ReadHook("boxes").find("Cannot connect to Wattora. Please make sure that your "
                                        "firewall is not blocking Wattora"),
              std::string::npos);
}

TEST_F(GridTest, MalformedMessagesAreRefusedAndThePluginStaysUp)
{
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    ASSERT_TRUE(c.CreateBlock());
    const std::vector<WTRequest> two(kThree.begin(), kThree.begin() + 2);
    GiveValues(two, 0, false);

    std::vector<WTMessage> bad;
    auto words = [](int32_t type, std::initializer_list<int32_t> ints) {
        WTMessage m(type);
        for (int32_t v : ints)
            m.AppendInt32(v);
        return m;
    };
    bad.push_back(words(WTPROTOCOL_LAYOUT, {0, -2}));
    bad.push_back(words(WTPROTOCOL_LAYOUT, {32760, 100}));
    bad.push_back(words(WTPROTOCOL_LAYOUT, {0x7fffffff, 0x7fffffff}));
    bad.push_back(words(WTPROTOCOL_VALUESADDED, {1, 5}));        // five added, no records
    bad.push_back(words(WTPROTOCOL_VALUESADDED, {1}));           // no count
    bad.push_back(words(WTPROTOCOL_VALUESCHANGED, {3}));         // three pairs, no records
    bad.push_back(words(WTPROTOCOL_VALUESCHANGED, {-1}));
    WTMessage added(WTPROTOCOL_VALUESADDED);
    added.AppendInt32(0);
    added.AppendInt32(0);
    added.AppendRecord(WTScriptedController::MakeRequest("HU", 1, 0, 2000000000));
    bad.push_back(added);
    for (int32_t type : {WTPROTOCOL_VIEWFILE, WTPROTOCOL_RECORDFILE, WTPROTOCOL_CONFIG}) {
        WTMessage m(type);
        m.AppendBytes("/nowhere/without/end", 20);
        bad.push_back(m);
    }
    WTMessage shortInt(WTPROTOCOL_SEMAPHORE);
    shortInt.AppendBytes("\1\0", 2);
    bad.push_back(shortInt);
    bad.push_back(WTMessage(WTPROTOCOL_HELLO));
    bad.push_back(WTMessage(WTPROTOCOL_EXCLUSIVEOWNER));
    for (const WTMessage& m : bad)
        ASSERT_TRUE(c.Send(m));

    // Still up, still greeted, still the two values: the configuration answer says so.
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CONFIGREQUEST));
    const auto config = c.Expect(WTPROTOCOL_CONFIG);
    ASSERT_TRUE(config) << p->Stderr();
    size_t at = 0;
    TextOf(*config, at);
    const std::string xml = TextOf(*config, at);
    EXPECT_GT(std::count(xml.begin(), xml.end(), '\n'), 0) << "the configuration is indented text";
    size_t requests = 0;
    for (size_t pos = xml.find("<request "); pos != std::string::npos; pos = xml.find("<request ", pos + 1))
        ++requests;
    EXPECT_EQ(requests, 2u) << xml;

    // The refused layouts added nothing: a good one gives records of exactly two values.
    const int pair = c.CreatePairs(1);
    ASSERT_TRUE(c.GetShm().InitBlocks(4));
    ASSERT_TRUE(c.SendLayout({{2, 2}}));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, pair));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(c.PublishCycle(i, {1, 2, CycleValue(i, 0), CycleValue(i, 1)}));
    const auto grid = p->AskUntil("grid", "4", [](const auto& r) { return WTPluginProcess::Number(r, "rows") == 5; });
    EXPECT_EQ(WTPluginProcess::Number(grid, "cols"), 2);
    EXPECT_EQ(WTPluginProcess::Cell(grid, 4, 1), Shown(CycleValue(4, 1)));
    EXPECT_NE(p->Stderr().find("Refused controller message"), std::string::npos);
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    CloseFromController();
}

TEST_F(GridTest, AFinishedRecordingIsViewedWholeAndScrolledToItsEnd)
{
    const std::string path = TmpPath("view-10000.wtr");
    const std::vector<WTRequest> two(kThree.begin(), kThree.begin() + 2);
    ASSERT_TRUE(WTScriptedController::WriteRecording(path, two, 10000));
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_VIEWFILE, path);
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CONFIGREQUEST));
    ASSERT_TRUE(c.SendText(WTPROTOCOL_CONFIG, ConfigText(10, 10, 640, 480, two)));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_ADDVALUES));
    GiveValues(two);
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    const auto grid = p->AskUntil("grid", "0 last", [](const auto& r) {
        return WTPluginProcess::Number(r, "rows") == 10000 && WTPluginProcess::Number(r, "lastvisible") == 1;
    });
    ASSERT_EQ(WTPluginProcess::Number(grid, "rows"), 10000);
    SaveScreenshot("grid_view.png");
    EXPECT_EQ(WTPluginProcess::Number(grid, "lastvisible"), 1);
    EXPECT_EQ(WTPluginProcess::First(grid, "rowlabel", 1), "1");
    const auto last = grid.equal_range("rowlabel");
    EXPECT_EQ(std::prev(last.second)->second[1], "10000");
    // Recording columns: date, time, Urms1, Irms1 (floats).
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(WTPluginProcess::Cell(grid, 0, k), Shown(float(WTScriptedController::RecordedValue(0, 2 + k))));
        EXPECT_EQ(WTPluginProcess::Cell(grid, 9999, k), Shown(float(WTScriptedController::RecordedValue(9999, 2 + k))));
    }
    CloseFromController();
}

TEST_F(GridTest, AGrowingRecordingShowsNewRowsAndTheCountNeverGoesBack)
{
    const std::string path = TmpPath("growing.wtr");
    const std::vector<WTRequest> two(kThree.begin(), kThree.begin() + 2);
    std::unique_ptr<WTRecordFile> file;
    ASSERT_TRUE(WTScriptedController::WriteRecording(path, two, 0, &file));
    ASSERT_TRUE(c.CreateBlock());
    c.GetShm().AttachRecordCounter();
    c.GetShm().SetRecordCount(0);
    Start();
    Greet(WTPROTOCOL_RECORDFILE, path);
    GiveValues(two);
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));

    int written = 0;
    long seen = 0;
    for (int batch = 0; batch < 8; ++batch) {
        ASSERT_TRUE(WTScriptedController::AppendRecordedRows(*file, written, 60));
        written += 60;
        c.GetShm().SetRecordCount(uint32_t(written));
        const auto grid = p->AskUntil("grid", "last", [&](const auto& r) {
            const long rows = WTPluginProcess::Number(r, "rows");
            EXPECT_GE(rows, seen) << "the row count went back";
            seen = std::max(seen, rows);
            return rows == written;
        });
        ASSERT_EQ(WTPluginProcess::Number(grid, "rows"), written);
        EXPECT_EQ(WTPluginProcess::Cell(grid, written - 1, 1),
                  Shown(float(WTScriptedController::RecordedValue(written - 1, 3))));
        if (batch == 3) {
            // Following off: the view stays where it is while rows come in.
            p->Command("follow 0");
            const auto before = p->AskUntil("grid", "", [](const auto& r) { return WTPluginProcess::Number(r, "follow") == 0; });
            ASSERT_TRUE(WTScriptedController::AppendRecordedRows(*file, written, 60));
            written += 60;
            c.GetShm().SetRecordCount(uint32_t(written));
            const auto after = p->AskUntil("grid", "", [&](const auto& r) { return WTPluginProcess::Number(r, "rows") == written; });
            EXPECT_EQ(WTPluginProcess::Number(after, "firstvisible"), WTPluginProcess::Number(before, "firstvisible"));
            EXPECT_EQ(WTPluginProcess::Number(after, "lastvisible"), 0);
            p->Command("follow 1");
            const auto back = p->AskUntil("grid", "", [](const auto& r) { return WTPluginProcess::Number(r, "lastvisible") == 1; });
            EXPECT_EQ(WTPluginProcess::Number(back, "lastvisible"), 1) << "following again jumps to the end";
        }
    }
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    CloseFromController();
}

TEST_F(GridTest, TheConfigurationRoundTripsThroughASlot)
{
    const std::vector<WTRequest> two(kThree.begin() + 1, kThree.end());
    Start({"-c", "3"});
    Greet(WTPROTOCOL_SHAREDMEMORY);
    const auto slot = c.Expect(WTPROTOCOL_CONFIGREQUEST);
    ASSERT_TRUE(slot);
    EXPECT_EQ(IntOf(*slot), 3);
    ASSERT_TRUE(c.SendText(WTPROTOCOL_CONFIG, ConfigText(120, 80, 500, 350, two)));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_ADDVALUES));
    GiveValues(two);
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));

    ASSERT_TRUE(c.SendType(WTPROTOCOL_CONFIGREQUEST));
    const auto saved = c.Expect(WTPROTOCOL_CONFIG);
    ASSERT_TRUE(saved);
    size_t at = 0;
    const std::string program = TextOf(*saved, at);
    const std::string xml = TextOf(*saved, at);
    EXPECT_EQ(at, size_t(saved->GetLength()));
    EXPECT_EQ(program, WTPluginProcess::AppDir() + "/plugins/plugin_grid");
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    const TiXmlElement* g = doc.FirstChildElement("config") ? doc.FirstChildElement("config")->FirstChildElement("geometry") : nullptr;
    ASSERT_TRUE(g) << xml;
    EXPECT_STREQ(g->Attribute("w"), "500");
    EXPECT_STREQ(g->Attribute("h"), "350");
    CloseFromController();

    // A new start with the same slot gets the stored document back.
    Start({"-c", "3"});
    Greet(WTPROTOCOL_SHAREDMEMORY);
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CONFIGREQUEST));
    ASSERT_TRUE(c.SendText(WTPROTOCOL_CONFIG, xml));
    const auto add = c.Expect(WTPROTOCOL_ADDVALUES);
    ASSERT_TRUE(add);
    const std::vector<WTRequest> asked = RecordsOf(*add, 4);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0] == two[0] && asked[1] == two[1]);
    const auto grid = p->Ask("grid");
    EXPECT_EQ(WTPluginProcess::Number(grid, "geometry", 2), 500);
    EXPECT_EQ(WTPluginProcess::Number(grid, "geometry", 3), 350);

    // The same document from a file through the test hooks takes the same way.
    const std::string file = p->Root() + "/config.xml";
    std::ofstream(file) << xml;
    p->Command("loadconfig " + file);
    const auto again = c.Expect(WTPROTOCOL_ADDVALUES);
    ASSERT_TRUE(again);
    EXPECT_EQ(RecordsOf(*again, 4).size(), 2u);
    CloseFromController();
}

TEST_F(GridTest, WithoutABlockOrAPairNothingIsReadAndThePluginStaysUp)
{
    const std::vector<WTRequest> two(kThree.begin(), kThree.begin() + 2);
    // A pair that does not exist: no reader thread starts, stop and start still answer.
    ASSERT_TRUE(c.CreateBlock());
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    GiveValues(two, 0, false);
    ASSERT_TRUE(c.GetShm().InitBlocks(4));
    ASSERT_TRUE(c.SendLayout({{2, 2}}));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, 4242));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK)) << p->Stderr();
    EXPECT_EQ(WTPluginProcess::Number(p->Ask("grid"), "rows"), 0);
    EXPECT_NE(p->Stderr().find("cannot be opened"), std::string::npos) << p->Stderr();
    CloseFromController();
}

TEST_F(GridTest, AGrowingRecordingWithoutABlockShowsWhatItsHeaderSays)
{
    const std::string path = TmpPath("noblock.wtr");
    const std::vector<WTRequest> two(kThree.begin(), kThree.begin() + 2);
    ASSERT_TRUE(WTScriptedController::WriteRecording(path, two, 30));
    Start();
    Greet(WTPROTOCOL_RECORDFILE, path);
    GiveValues(two);
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    const auto grid = p->AskUntil("grid", "last", [](const auto& r) { return WTPluginProcess::Number(r, "rows") == 30; });
    EXPECT_EQ(WTPluginProcess::Number(grid, "rows"), 30);
    EXPECT_EQ(WTPluginProcess::Cell(grid, 29, 0), Shown(float(WTScriptedController::RecordedValue(29, 2))));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    CloseFromController();
}

TEST_F(GridTest, ALayoutWithoutSharedMemoryEndsThePluginWithItsMessage)
{
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    ASSERT_TRUE(c.SendLayout({{0, 2}}));
    // The plug-in leaves its main loop and says goodbye as a closing plug-in does.
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSE)) << p->Stderr();
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
    EXPECT_EQ(p->WaitExit(), 0);
    const std::string boxes = p->ReadHook("boxes");
    EXPECT_NE(boxes.find("Memory error\tFailed to connect to shared memory!"), std::string::npos) << boxes;
}

TEST_F(GridTest, TheStoredLanguageGivesTheGermanNameAndTitle)
{
    m_store = "[misc]\nlanguage=87\n";
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY, "", "Tabelle");
    const auto grid = p->Ask("grid");
    EXPECT_EQ(WTPluginProcess::First(grid, "title"), "Tabelle (ID: 1001)");
    SaveScreenshot("grid_german.png");
    CloseFromController();
}

TEST_F(GridTest, InExclusiveModeStopAndStartStillAnswerWithoutASource)
{
    Start();
    ASSERT_TRUE(c.SendHello(1001, 0));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1002));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_HELLO));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    const auto grid = p->Ask("grid");
    EXPECT_EQ(WTPluginProcess::Number(grid, "rows"), 0);
    EXPECT_EQ(WTPluginProcess::Number(grid, "cols"), 0);
    CloseFromController();
}

// Records never change once they are in the table: rows that come in below the view (following
// off) redraw nothing, rows that come in where they can be seen are drawn.
TEST_F(GridTest, OnlyNewRowsInViewAreRedrawn)
{
    // The scroll bar's catching up now and then repaints everything: not within this case.
    m_env.emplace_back("WATTORA_GRID_SCROLL_RANGE_MS", "600000");
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    ASSERT_TRUE(c.CreateBlock()) << c.GetShm().GetLastError();
    GiveValues(kThree, 1, false);
    const int pair = c.CreatePairs(1);
    ASSERT_GE(pair, 0);
    ASSERT_TRUE(c.GetShm().InitBlocks(5));
    ASSERT_TRUE(c.SendLayout({{2, 3}}));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, pair));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    auto publish = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(c.PublishCycle(WTScriptedController::kFirstStamp + i * 100,
                                       {1.7e9, 3.6e7, CycleValue(i, 0), CycleValue(i, 1), CycleValue(i, 2)}));
    };
    auto rows = [](long n) { return [n](const auto& r) { return WTPluginProcess::Number(r, "rows") == n; }; };
    // Away from the middle of the screen, where the windows of other cases run at the same
    // time on a shared display would cover it and have it repainted (scripts/test gives each
    // test program a display of its own).
    p->Command("size 400 300 870 700");
    // A report that shows the rows in comes after the tick that took them, and the table
    // finishes the paints that tick asked for before it counts them into a report.
    publish(0, 3);
    ASSERT_EQ(WTPluginProcess::Number(p->AskUntil("grid", "", rows(3)), "rows"), 3) << p->Stderr();
    const long before = WTPluginProcess::Number(p->Ask("grid"), "cellpaints");
    publish(3, 5);
    auto grid = p->AskUntil("grid", "4", [&](const auto& r) {
        return WTPluginProcess::Number(r, "rows") == 5 && WTPluginProcess::Number(r, "cellpaints") > before;
    });
    EXPECT_GT(WTPluginProcess::Number(grid, "cellpaints"), before) << "new rows in view are drawn";
    EXPECT_EQ(WTPluginProcess::Cell(grid, 4, 2), Shown(CycleValue(4, 2)));

    // Following off with the view at the top: the rows that fill it are drawn, the rest not.
    p->Command("follow 0");
    // Commands are taken in order: once a report says so, no tick follows the new rows.
    ASSERT_EQ(WTPluginProcess::Number(p->Ask("grid"), "follow"), 0);
    publish(5, 200);
    ASSERT_EQ(WTPluginProcess::Number(p->AskUntil("grid", "", rows(200)), "rows"), 200);
    const auto still = p->Ask("grid");
    ASSERT_EQ(WTPluginProcess::Number(still, "follow"), 0);
    ASSERT_EQ(WTPluginProcess::Number(still, "firstvisible"), 0);
    publish(200, 400);
    ASSERT_EQ(WTPluginProcess::Number(p->AskUntil("grid", "", rows(400)), "rows"), 400);
    grid = p->Ask("grid");
    EXPECT_EQ(WTPluginProcess::Number(grid, "cellpaints"), WTPluginProcess::Number(still, "cellpaints"))
        << "rows below the view redraw nothing";
    EXPECT_EQ(WTPluginProcess::Number(grid, "firstvisible"), 0);
    // Following again goes to the newest row, over the whole range.
    p->Command("follow 1");
    grid = p->AskUntil("grid", "", [](const auto& r) { return WTPluginProcess::Number(r, "lastvisible") == 1; });
    EXPECT_EQ(WTPluginProcess::Number(grid, "lastvisible"), 1);

    ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK));
    CloseFromController();
}

// The framework's own boxes for a fault in a controller's message (a recording that does not
// open, requests too long to send, a block that cannot be mapped) are the toolkit's real ones,
// left standing: while each stands the controller's messages are still answered well within a
// second (a stop, a configuration request, a new value list, the close), and a block that
// cannot be mapped ends the plug-in only once its box is read.
TEST_F(GridTest, TheFrameworksBoxesHoldUpNoControllerMessage)
{
    constexpr int kHoldMs = 4000;
    constexpr long kAnsweredMs = 1000;
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int32_t source;
        std::function<void()> fault;
        const char* told;
        bool ends; // the plug-in ends once the box is read
    };
    const std::string missing = TmpPath("grid-no-such-recording.wtr");
    std::remove(missing.c_str());
    const WTRequest tooLong = WTScriptedController::MakeRequest("ABCDEFGHIJKLMNOP", 1);
    const std::vector<Case> cases = {
        {"a recording that does not open", {}, WTPROTOCOL_NOSOURCE,
         [&] { ASSERT_TRUE(c.SendText(WTPROTOCOL_VIEWFILE, missing)); }, "Error connecting to the recording file!",
         false},
        {"a request too long to send", {"-c", "-1"}, WTPROTOCOL_NOSOURCE,
         [&] {
             ASSERT_TRUE(c.Expect(WTPROTOCOL_CONFIGREQUEST));
             ASSERT_TRUE(c.SendText(WTPROTOCOL_CONFIG, ConfigText(30, 40, 640, 480, {kThree[0], tooLong})));
             ASSERT_TRUE(c.Expect(WTPROTOCOL_ADDVALUES)) << p->Stderr();
         },
         "These values cannot be sent to Wattora:", false},
        {"a block that cannot be mapped", {}, WTPROTOCOL_SHAREDMEMORY,
         [&] { ASSERT_TRUE(c.SendLayout({{0, 2}})); }, "Failed to connect to shared memory!", true},
    };
    const auto msSince = [](std::chrono::steady_clock::time_point start) {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count());
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Start(k.args);
        std::ofstream(p->ProgramHooks() + "/answers") << "hold:" << kHoldMs << "\n";
        Greet(k.source);
        ASSERT_NO_FATAL_FAILURE(k.fault());
        const auto shown = std::chrono::steady_clock::now();
        const auto held = [&] { return p->ReadHook("heldbox").substr(0, 4); };
        while (held().empty() && msSince(shown) < WTPluginProcess::kLimitMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(held(), "open") << p->Stderr();

        auto answered = std::chrono::steady_clock::now();
        ASSERT_TRUE(c.SendType(WTPROTOCOL_STOP));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_STOPACK)) << p->Stderr();
        ASSERT_TRUE(c.SendType(WTPROTOCOL_CONFIGREQUEST));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_CONFIG)) << p->Stderr();
        if (!k.ends) {
            ASSERT_TRUE(c.SendValuesAdded(0, {kThree[1]}, {kThree[1]}));
            const auto values = [](const WTPluginProcess::Report& r) { return WTPluginProcess::Number(r, "values"); };
            EXPECT_EQ(values(p->AskUntil("source", "", [&](const auto& r) { return values(r) == 1; })), 1);
        }
        EXPECT_LT(msSince(answered), kAnsweredMs) << "the controller's messages waited for the box";
        EXPECT_EQ(held(), "open") << "the box closed before the messages it should not hold up";
        if (k.ends) {
            // It goes only once the user has read why, and says goodbye as a closing plug-in.
            ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSE)) << p->Stderr();
            EXPECT_GE(msSince(shown), kHoldMs - 500);
            ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
        } else {
            answered = std::chrono::steady_clock::now();
            ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSE));
            ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSEACK)) << p->Stderr();
            EXPECT_LT(msSince(answered), kAnsweredMs) << "the close waited for the box";
            ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
        }
        EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
        EXPECT_EQ(held(), "clos");
        EXPECT_NE(p->ReadHook("boxes").find(k.told), std::string::npos) << p->ReadHook("boxes");
    }
}

// A controller that detaches the plug-in says why in its close: the plug-in answers the close
// at once and then tells the user in a real box, which it leaves standing until read; only
// then does it end.
TEST_F(GridTest, ADetachIsAnsweredBeforeItsBoxAndTheWindowGoesOnceItIsRead)
{
    constexpr int kHoldMs = 3000;
    Start();
    std::ofstream(p->ProgramHooks() + "/answers") << "hold:" << kHoldMs << "\n";
    Greet(WTPROTOCOL_NOSOURCE);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.SendText(WTPROTOCOL_CLOSE, "It did not answer in time."));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSEACK)) << p->Stderr();
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
    const auto since = [&] {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
    };
    EXPECT_LT(since(), 1000) << "the close waited for the box";
    EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
    EXPECT_GE(since(), kHoldMs - 500) << "the window went before its box was read";
    const std::string boxes = p->ReadHook("boxes");
    EXPECT_NE(boxes.find("Wattora detached this plugin; it closes.\\n\\nIt did not answer in time."), std::string::npos)
        << boxes;
}
