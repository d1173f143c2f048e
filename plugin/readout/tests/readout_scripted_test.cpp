// The real plugin_readout under Xvfb, driven by a scripted controller in this process (the
// real framing, socket, shared memory and semaphores), read back through its test hooks: the
// texts of every line as drawn, the entries' fonts, colours and heights, the pause state and
// the configuration it gives back.
#include "tests/support/WTPluginTestSteps.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cmath>
#include <sstream>

using namespace ovk;
using namespace ovk::test;

namespace {

using Report = WTPluginProcess::Report;

const WTRequest kUrms = WTScriptedController::MakeRequest("Urms", 1);
const WTRequest kIrms = WTScriptedController::MakeRequest("Irms", 2, -1, -1, "A");
// A list value of three elements.
const WTRequest kUList = WTScriptedController::MakeRequest("Ulist", 1, 0, 2);

long N(const Report& r, const std::string& key, size_t field = 0)
{
    return WTPluginProcess::Number(r, key, field);
}

std::string S(const Report& r, const std::string& key, size_t field = 0)
{
    return WTPluginProcess::First(r, key, field);
}

// The drawn texts of entry n, the label line first.
std::vector<std::string> Texts(const Report& r, long n)
{
    std::vector<std::string> out;
    for (auto [it, end] = r.equal_range("text"); it != end; ++it)
        if (it->second.size() >= 2 && std::stol(it->second[0]) == n)
            out.push_back(it->second[1]);
    return out;
}

// Entry n's report line: 0 index, 1 colour, 2 points, 3 weight, 4 underlined, 5 item height,
// 6 line height, 7 face.
std::vector<std::string> Entry(const Report& r, long n)
{
    for (auto [it, end] = r.equal_range("entry"); it != end; ++it)
        if (!it->second.empty() && std::stol(it->second[0]) == n)
            return it->second;
    return {};
}

long EntryNumber(const Report& r, long n, size_t field)
{
    const auto e = Entry(r, n);
    return field < e.size() ? std::strtol(e[field].c_str(), nullptr, 10) : -1;
}

std::string Label(const WTRequest& r)
{
    return r.GetLabel(-1).utf8_string() + ": ";
}

class ReadoutTest : public WTPluginTest
{
protected:
    ReadoutTest() : WTPluginTest("plugin_readout") {}

    Report Display() { return p->Ask("display"); }

    template <class F> Report DisplayUntil(F done) { return p->AskUntil("display", "", done); }

    void Live(const std::vector<WTRequest>& list)
    {
        Start();
        Greet(WTPROTOCOL_SHAREDMEMORY);
        StartLive(list);
    }

    // The configuration given at the start; the controller then answers the requests it
    // holds with message 11.
    void StartWithConfig(const std::vector<WTRequest>& list, const std::string& extra)
    {
        Start({"-c", "-1"});
        Greet(WTPROTOCOL_NOSOURCE);
        GiveConfig(ConfigText(list, extra));
        ASSERT_TRUE(c.SendValuesAdded(0, list, list));
    }
};

// A request's attributes for a "request_display" element.
std::string Look(const std::string& rgb, int pt, int weight, const std::string& face, int underlined = 0)
{
    std::istringstream in(rgb);
    int r = 0, g = 0, b = 0;
    in >> r >> g >> b;
    return "<request_display red=\"" + std::to_string(r) + "\" green=\"" + std::to_string(g) + "\" blue=\"" +
           std::to_string(b) + "\" pt=\"" + std::to_string(pt) + "\" family=\"70\" style=\"90\" weight=\"" +
           std::to_string(weight) + "\" underlined=\"" + std::to_string(underlined) + "\" face=\"" + face + "\"/>";
}

} // namespace

// Live values in their lines: a plain value on one line, a list value as its label line and
// one line per element; pausing keeps what is shown, continuing shows the newest at once.
TEST_F(ReadoutTest, LiveValuesPauseAndContinue)
{
    Live({kUrms, kUList});
    Publish(0, {230.5, 1.0, -2.25, 0.001});
    auto r = DisplayUntil([](const Report& r) { return N(r, "entries") == 2 && N(r, "enabled") == 1 &&
                                                       Texts(r, 0).size() == 1 && Texts(r, 0)[0].find("230") != std::string::npos; });
    ASSERT_EQ(N(r, "entries"), 2) << p->Stderr();
    EXPECT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "230,500"}));
    EXPECT_EQ(Texts(r, 1), (std::vector<std::string>{Label(kUList), "1,00000", "-2,25000", "1,00000E-3"}));
    EXPECT_EQ(S(r, "title"), "Display (ID: 1001)");
    // A plain value is one line high, the list value its label line and three more.
    const long h0 = EntryNumber(r, 0, 6), h1 = EntryNumber(r, 1, 6);
    ASSERT_GT(h0, 5);
    EXPECT_EQ(EntryNumber(r, 0, 5), h0 + 5);
    EXPECT_EQ(EntryNumber(r, 1, 5), 4 * h1 + 5);
    EXPECT_EQ(S(r, "listfont"), "none") << "nothing picked yet";
    SaveScreenshot("readout_live.png", "display");

    p->Command("check 6007 1");
    r = Display();
    EXPECT_EQ(N(r, "paused"), 1);
    EXPECT_EQ(N(r, "pausetool"), 1) << "the tool follows the menu";
    Publish(1, {100.0, 4.0, 5.0, 6.0});
    Publish(2, {101.0, 7.0, 8.0, 9.0});
    // Both records in the store first: what continuing shows is then the newest, whatever the
    // reader thread's pace.
    p->AskUntil("source", "", [](const Report& r) { return N(r, "count") == 3; });
    // The stop redraws from the newest record: paused, the lines keep their values.
    Stop();
    r = Display();
    EXPECT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "230,500"}));
    p->Command("check 6007 0");
    r = Display();
    EXPECT_EQ(N(r, "paused"), 0);
    EXPECT_EQ(N(r, "pausetool"), 0);
    EXPECT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "101,000"}));
    EXPECT_EQ(Texts(r, 1), (std::vector<std::string>{Label(kUList), "7,00000", "8,00000", "9,00000"}));
    CloseFromController();
}

// Entries and records out of step (the layout carries fewer values than the entries hold):
// the values the record lacks show as missing, nothing is read from beyond it.
TEST_F(ReadoutTest, ARecordShorterThanTheEntriesLeavesTheRestMissing)
{
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    ASSERT_TRUE(c.CreateBlock());
    ASSERT_TRUE(c.SendValuesAdded(0, {kUrms, kUList}, {kUrms, kUList}));
    const int pair = c.CreatePairs(1);
    ASSERT_GE(pair, 0);
    ASSERT_TRUE(c.GetShm().InitBlocks(2 + 2));
    ASSERT_TRUE(c.SendLayout({{2, 2}})); // two values a cycle for four in the entries
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, pair));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    Publish(0, {230.5, 1.0});
    auto r = DisplayUntil([](const Report& r) { return Texts(r, 1).size() == 4 && Texts(r, 1)[1] == "1,00000"; });
    ASSERT_EQ(Texts(r, 1).size(), 4u) << p->Stderr();
    EXPECT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "230,500"}));
    EXPECT_EQ(Texts(r, 1)[1], "1,00000");
    const std::string missing = Texts(r, 1)[2];
    EXPECT_EQ(missing.find_first_of("0123456789"), std::string::npos) << missing;
    EXPECT_EQ(Texts(r, 1)[3], missing);
    Stop();
    CloseFromController();
}

// Without records every value shows the missing-value text; a recording shows its newest row.
TEST_F(ReadoutTest, NoRecordsShowTheMissingTextARecordItsNewestRow)
{
    Start();
    Greet(WTPROTOCOL_NOSOURCE);
    ASSERT_TRUE(c.SendValuesAdded(0, {kUrms, kUList}, {kUrms, kUList}));
    auto r = DisplayUntil([](const Report& r) { return N(r, "entries") == 2; });
    const std::string missing = Texts(r, 0).empty() ? "" : Texts(r, 0)[0].substr(Label(kUrms).size());
    EXPECT_FALSE(missing.empty());
    EXPECT_EQ(missing.find_first_of("0123456789"), std::string::npos) << missing;
    EXPECT_EQ(Texts(r, 1), (std::vector<std::string>{Label(kUList), missing, missing, missing}));
    CloseFromController();

    const int rows = 1000;
    const std::string path = TmpPath("readout.wtr");
    ASSERT_TRUE(WTScriptedController::WriteRecording(path, {kUrms, kIrms}, rows));
    ASSERT_TRUE(c.Listen());
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_VIEWFILE, path);
    GiveConfig(ConfigText({kUrms, kIrms}));
    Stop();
    ASSERT_TRUE(c.SendValuesAdded(0, {kUrms, kIrms}, {kUrms, kIrms}));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    // Columns 2 and 3 of the recording (after date and time): 99902.5 and 99903.5.
    r = DisplayUntil([](const Report& r) { return Texts(r, 1).size() == 1 && Texts(r, 1)[0].find("99") != std::string::npos; });
    EXPECT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "99,9025E3"}));
    EXPECT_EQ(Texts(r, 1), (std::vector<std::string>{Label(kIrms) + "99,9035E3"}));
    CloseFromController();
}

// The controller's changed ranges: a shrunk list keeps its line, a range split in two gets a
// second line right after it, a list turned plain loses its line; "Remove this value" only
// asks, the line goes with the controller's answer.
TEST_F(ReadoutTest, ChangedRangesShrinkSplitAndRemoveLines)
{
    const WTRequest wide = WTScriptedController::MakeRequest("Ulist", 1, 0, 9);
    const WTRequest low = WTScriptedController::MakeRequest("Ulist", 1, 0, 4);
    const WTRequest high = WTScriptedController::MakeRequest("Ulist", 1, 6, 9);
    Start();
    Greet(WTPROTOCOL_NOSOURCE);
    p->Command("size 500 700"); // room for every line
    ASSERT_TRUE(c.SendValuesAdded(0, {kUrms, wide}, {kUrms, wide}));
    auto r = DisplayUntil([](const Report& r) { return N(r, "entries") == 2; });
    EXPECT_EQ(Texts(r, 1).size(), 11u);

    ASSERT_TRUE(c.SendValuesChanged({wide, low}, {kUrms, low}));
    r = DisplayUntil([](const Report& r) { return Texts(r, 1).size() == 6; });
    ASSERT_EQ(N(r, "entries"), 2);
    EXPECT_EQ(Texts(r, 1)[0], Label(low));
    EXPECT_EQ(EntryNumber(r, 1, 5), 6 * EntryNumber(r, 1, 6) + 5);

    ASSERT_TRUE(c.SendValuesChanged({kUrms, WTRequest()}, {low}));
    r = DisplayUntil([](const Report& r) { return N(r, "entries") == 1; });
    EXPECT_EQ(Texts(r, 0)[0], Label(low));
    p->Command("colour 0 200 0 0");
    p->Command("font 0 15 1");

    // Back to the whole range, then split: the second part takes the first part's look.
    ASSERT_TRUE(c.SendValuesChanged({low, wide}, {wide}));
    DisplayUntil([](const Report& r) { return Texts(r, 0).size() == 11; });
    ASSERT_TRUE(c.SendValuesChanged({wide, low, wide, high}, {low, high}));
    r = DisplayUntil([](const Report& r) { return N(r, "entries") == 2; });
    ASSERT_EQ(N(r, "entries"), 2);
    EXPECT_EQ(Texts(r, 0)[0], Label(low));
    EXPECT_EQ(Texts(r, 1)[0], Label(high));
    EXPECT_EQ(Texts(r, 1).size(), 5u);
    EXPECT_EQ(Entry(r, 1)[1], "200 0 0");
    EXPECT_EQ(EntryNumber(r, 1, 2), 15);

    // A click on the second line selects it (each line has 10 pixels of margin above and
    // below); removing it sends the request and waits for the controller.
    const long y = EntryNumber(r, 0, 5) + 20 + 3;
    p->Command("select " + std::to_string(y));
    p->Command("entrymenu 6009");
    const auto removal = c.Expect(WTPROTOCOL_REMOVEVALUES);
    ASSERT_TRUE(removal) << p->Stderr();
    r = Display();
    EXPECT_EQ(N(r, "selection"), 1);
    EXPECT_EQ(N(r, "entries"), 2) << "the line stays until the controller answers";
    ASSERT_TRUE(c.SendValuesChanged({high, WTRequest()}, {low}));
    r = DisplayUntil([](const Report& r) { return N(r, "entries") == 1; });
    EXPECT_EQ(Texts(r, 0)[0], Label(low));

    // The look last picked for one line is the default of lines added later; the font for all
    // values changes every line.
    ASSERT_TRUE(c.SendValuesAdded(0, {kIrms}, {low, kIrms}));
    r = DisplayUntil([](const Report& r) { return N(r, "entries") == 2; });
    EXPECT_EQ(Entry(r, 1)[1], "200 0 0");
    EXPECT_EQ(EntryNumber(r, 1, 2), 15);
    p->Command("font all 11 0");
    r = Display();
    EXPECT_EQ(EntryNumber(r, 0, 2), 11);
    EXPECT_EQ(EntryNumber(r, 1, 2), 11);
    EXPECT_EQ(S(r, "listfont"), "11");
    CloseFromController();
}

// The entry menu: the colour acts on the selected line only (nothing without one), "Change
// background" goes on to the window, whose colour dialog opens.
TEST_F(ReadoutTest, EntryMenuActsOnTheSelectedLineAndPassesTheBackgroundOn)
{
    m_answers = "dialog:" + std::to_string(wxID_OK) + "\ndialog:" + std::to_string(wxID_OK) + "\n";
    Start();
    Greet(WTPROTOCOL_NOSOURCE);
    ASSERT_TRUE(c.SendValuesAdded(0, {kUrms, kIrms}, {kUrms, kIrms}));
    auto r = DisplayUntil([](const Report& r) { return N(r, "entries") == 2; });
    auto dialogs = [&] {
        size_t n = 0;
        const std::string boxes = p->ReadHook("boxes");
        for (size_t at = boxes.find("dialog\t"); at != std::string::npos; at = boxes.find("dialog\t", at + 1))
            ++n;
        return n;
    };
    p->Command("entrymenu 6005");
    r = Display();
    EXPECT_EQ(dialogs(), 0u) << "no line selected: no dialog";
    p->Command("select " + std::to_string(EntryNumber(r, 0, 5) + 20 + 3));
    p->Command("entrymenu 6005");
    r = Display();
    EXPECT_EQ(N(r, "selection"), 1);
    EXPECT_EQ(dialogs(), 1u);
    EXPECT_EQ(S(r, "listcolour"), "0 0 0") << "the chosen colour becomes the list's";
    p->Command("entrymenu 6006");
    r = Display();
    EXPECT_EQ(dialogs(), 2u) << p->ReadHook("boxes");
    EXPECT_EQ(S(r, "background"), "255 255 255");
    CloseFromController();
}

// The kept looks go to the entries the controller's answer makes, in order; later values take
// the list's defaults; background and pause come back; what could never have been written
// keeps the default of that part.
// Message 11 with its flag set announces the values the lines already show: a configuration
// that came in between gives them its looks, in order, and adds no line.
TEST_F(ReadoutTest, ListAgainTakesTheKeptLooksForTheLinesThereAre)
{
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_NOSOURCE);
    GiveConfig(ConfigText({kUrms, kIrms}));
    ASSERT_TRUE(c.SendValuesAdded(0, {kUrms, kIrms}, {kUrms, kIrms}));
    auto r = DisplayUntil([](const Report& r) { return N(r, "entries") == 2; });
    ASSERT_EQ(N(r, "entries"), 2) << p->Stderr();
    ASSERT_EQ(Entry(r, 0)[1], "0 0 0");

    ASSERT_TRUE(c.SendText(WTPROTOCOL_CONFIG, ConfigText({kUrms, kIrms}, Look("255 0 0", 20, 92, "") +
                                                                             Look("0 0 255", 9, 90, ""))));
    r = DisplayUntil([](const Report& r) { return N(r, "kept") == 2; });
    ASSERT_EQ(N(r, "kept"), 2) << "the looks wait for the list";
    EXPECT_EQ(Entry(r, 0)[1], "0 0 0") << "not before the list comes";
    ASSERT_TRUE(c.SendValuesAdded(1, {kUrms, kIrms}, {kUrms, kIrms}));
    r = DisplayUntil([](const Report& r) { return N(r, "kept") == 0; });
    EXPECT_EQ(N(r, "entries"), 2) << "no line added";
    EXPECT_EQ(Entry(r, 0)[1], "255 0 0");
    EXPECT_EQ(EntryNumber(r, 0, 2), 20);
    EXPECT_EQ(EntryNumber(r, 0, 3), int(wxFONTWEIGHT_BOLD));
    EXPECT_EQ(Entry(r, 1)[1], "0 0 255");
    EXPECT_EQ(EntryNumber(r, 1, 2), 9);
    EXPECT_GT(EntryNumber(r, 0, 6), EntryNumber(r, 1, 6)) << "the lines are laid out anew";
    CloseFromController();
}

TEST_F(ReadoutTest, SettingsRoundTripAndCorruptValues)
{
    const WTRequest u2 = WTScriptedController::MakeRequest("U2", 2);
    const WTRequest u3 = WTScriptedController::MakeRequest("U3", 3);
    const std::string kept = Look("255 0 0", 20, 92, "DejaVu Serif", 1) + Look("0 0 255", 9, 90, "") +
                             Look("0 128 0", 14, 91, "MS Shell Dlg 2");
    StartWithConfig({kUrms, kIrms, u2},
                    kept + "<background red=\"10\" green=\"20\" blue=\"30\"/><state paused=\"1\"/>");
    auto r = DisplayUntil([](const Report& r) { return N(r, "entries") == 3; });
    ASSERT_EQ(N(r, "entries"), 3) << p->Stderr();
    EXPECT_EQ(N(r, "kept"), 0) << "the kept looks are used up";
    EXPECT_EQ(S(r, "background"), "10 20 30");
    EXPECT_EQ(S(r, "listbackground"), "10 20 30");
    EXPECT_EQ(N(r, "paused"), 1);
    EXPECT_EQ(Entry(r, 0)[1], "255 0 0");
    EXPECT_EQ(EntryNumber(r, 0, 2), 20);
    EXPECT_EQ(EntryNumber(r, 0, 3), int(wxFONTWEIGHT_BOLD));
    EXPECT_EQ(EntryNumber(r, 0, 4), 1);
    EXPECT_EQ(Entry(r, 0)[7], "DejaVu Serif");
    EXPECT_EQ(Entry(r, 1)[1], "0 0 255");
    EXPECT_EQ(EntryNumber(r, 1, 2), 9);
    EXPECT_EQ(EntryNumber(r, 1, 3), int(wxFONTWEIGHT_NORMAL));
    // A face this system does not have: the size and weight still count, the face is the
    // default one.
    EXPECT_EQ(EntryNumber(r, 2, 2), 14);
    EXPECT_EQ(EntryNumber(r, 2, 3), int(wxFONTWEIGHT_LIGHT));
    EXPECT_EQ(Entry(r, 2)[1], "0 128 0");
    EXPECT_GT(EntryNumber(r, 0, 6), EntryNumber(r, 1, 6)) << "20 points stand higher than 9";
    const std::string defaultFace = Entry(r, 1)[7];
    EXPECT_FALSE(defaultFace.empty()) << "an empty face is the default face";
    EXPECT_EQ(Entry(r, 2)[7], defaultFace);

    // A later value takes the list's defaults: the default font, and the default text colour,
    // light on the chosen dark background.
    ASSERT_TRUE(c.SendValuesAdded(0, {u3}, {kUrms, kIrms, u2, u3}));
    r = DisplayUntil([](const Report& r) { return N(r, "entries") == 4; });
    EXPECT_EQ(Entry(r, 3)[1], "238 238 236");
    EXPECT_EQ(Entry(r, 3)[8], "theme");
    EXPECT_EQ(Entry(r, 3)[7], defaultFace);

    TiXmlDocument doc;
    doc.Parse(SavedConfig().c_str());
    ASSERT_TRUE(doc.RootElement());
    EXPECT_EQ(ChildNames(doc), (std::vector<std::string>{"geometry", "request", "request", "request", "request", "request_display",
                                               "request_display", "request_display", "request_display", "background",
                                               "state"}));
    const TiXmlElement* d0 = doc.RootElement()->FirstChildElement("request_display");
    ASSERT_TRUE(d0);
    EXPECT_STREQ(d0->Attribute("red"), "255");
    EXPECT_STREQ(d0->Attribute("pt"), "20");
    EXPECT_STREQ(d0->Attribute("weight"), "92");
    EXPECT_STREQ(d0->Attribute("underlined"), "1");
    EXPECT_STREQ(d0->Attribute("face"), "DejaVu Serif");
    const TiXmlElement* d2 = d0->NextSiblingElement("request_display")->NextSiblingElement("request_display");
    EXPECT_STREQ(d2->Attribute("weight"), "91");
    EXPECT_STREQ(d2->Attribute("face"), "") << "the default face is stored empty";
    EXPECT_STREQ(d0->NextSiblingElement("request_display")->Attribute("face"), "");
    const TiXmlElement* bg = doc.RootElement()->FirstChildElement("background");
    EXPECT_STREQ(bg->Attribute("red"), "10");
    EXPECT_STREQ(bg->Attribute("blue"), "30");
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("state")->Attribute("paused"), "1");
    CloseFromController();

    // Corrupt looks: one broken part per element; the rest of the element still counts.
    const std::string corrupt =
        "<request_display red=\"300\" green=\"0\" blue=\"0\" pt=\"12\"/>"
        "<request_display red=\"1\" green=\"2\" blue=\"3\" pt=\"0\"/>"
        "<request_display red=\"1\" green=\"2\" blue=\"3\" pt=\"-4\" weight=\"7\" family=\"99\" style=\"x\"/>"
        "<request_display green=\"2\" blue=\"3\" pt=\"99999\"/>"
        "<background red=\"-1\" green=\"20\" blue=\"30\"/><state paused=\"x\"/>";
    ASSERT_TRUE(c.Listen());
    StartWithConfig({kUrms, kIrms, u2, u3}, corrupt);
    r = DisplayUntil([](const Report& r) { return N(r, "entries") == 4; });
    ASSERT_EQ(N(r, "entries"), 4) << p->Stderr();
    EXPECT_EQ(Entry(r, 0)[1], "0 0 0") << "a component above 255 keeps the default colour";
    EXPECT_EQ(EntryNumber(r, 0, 2), 12);
    EXPECT_EQ(Entry(r, 1)[1], "1 2 3");
    const long defaultPoints = EntryNumber(r, 3, 2);
    EXPECT_GT(defaultPoints, 0);
    EXPECT_EQ(EntryNumber(r, 1, 2), defaultPoints) << "0 points keep the default size";
    EXPECT_EQ(EntryNumber(r, 2, 2), defaultPoints);
    EXPECT_EQ(EntryNumber(r, 2, 3), int(wxFONTWEIGHT_NORMAL));
    EXPECT_EQ(Entry(r, 3)[1], "0 0 0") << "a missing component keeps the default colour";
    EXPECT_EQ(S(r, "background"), "255 255 255");
    EXPECT_EQ(N(r, "paused"), 0);
    CloseFromController();
}

// Lines are drawn again only when their values change: not while the values stand still, not
// while paused; continuing draws the newest values. The list keeps a font of its own and the
// lines keep theirs over a change of the system's theme, after which the list is drawn anew.
TEST_F(ReadoutTest, OnlyChangedValuesAreDrawnAndFontsSurviveAThemeChange)
{
    // Two more readings of the newest values (a refresh tick each) from now on: what the
    // ticks do with the values as they stand is done. Only the lines the ticks drew again for
    // their values are counted; the list is drawn for its own layout as well, and on a loaded
    // machine the window's last size can come at any time.
    auto settled = [&] {
        const long from = N(Display(), "reads");
        return DisplayUntil([&](const Report& r) { return N(r, "reads") >= from + 2; });
    };
    Live({kUrms, kUList});
    Publish(0, {230.5, 1.0, -2.25, 0.001});
    auto r = DisplayUntil([](const Report& r) {
        return Texts(r, 0).size() == 1 && Texts(r, 0)[0].find("230") != std::string::npos;
    });
    ASSERT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "230,500"})) << p->Stderr();
    const long drawn = N(settled(), "valueredraws");
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(N(settled(), "valueredraws"), drawn) << "values that stand still are not drawn again";

    p->Command("check 6007 1");
    const long paused = N(settled(), "valueredraws");
    Publish(1, {100.0, 4.0, 5.0, 6.0});
    Publish(2, {101.0, 7.0, 8.0, 9.0});
    p->AskUntil("source", "", [](const Report& r) { return N(r, "count") == 3; });
    r = settled();
    EXPECT_EQ(N(r, "valueredraws"), paused) << "paused, nothing is drawn";
    EXPECT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "230,500"}));
    p->Command("check 6007 0");
    r = DisplayUntil([&](const Report& r) { return N(r, "valueredraws") > paused; });
    EXPECT_GT(N(r, "valueredraws"), paused) << "continuing draws the newest values";
    EXPECT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "101,000"}));
    EXPECT_EQ(Texts(r, 1), (std::vector<std::string>{Label(kUList), "7,00000", "8,00000", "9,00000"}));

    p->Command("font 0 15 1");
    const auto before = settled();
    ASSERT_EQ(EntryNumber(before, 0, 2), 15);
    const std::string windowFont = S(before, "windowfont") + "/" + S(before, "windowfont", 1);
    EXPECT_GT(N(before, "windowfont"), 0) << "the list has a font of its own";
    p->Command("themechanged");
    r = DisplayUntil([&](const Report& r) { return N(r, "redraws") > N(before, "redraws"); });
    EXPECT_GT(N(r, "redraws"), N(before, "redraws")) << "a new theme draws the list anew";
    EXPECT_EQ(S(r, "windowfont") + "/" + S(r, "windowfont", 1), windowFont);
    for (long n : {0, 1})
        EXPECT_EQ(Entry(r, n), Entry(before, n)) << "line " << n << " keeps its font, colour and heights";
    EXPECT_EQ(Texts(r, 0), (std::vector<std::string>{Label(kUrms) + "101,000"}));
    CloseFromController();
}

namespace {

double Luminance(const std::string& rgb)
{
    std::istringstream in(rgb);
    int r = 0, g = 0, b = 0;
    in >> r >> g >> b;
    return wxColour(r, g, b).GetLuminance();
}

} // namespace

// Under a dark theme the display area is dark and the lines without a colour of their own are
// light; a colour the user chose stays as chosen. Only chosen colours go into the
// configuration, so that the defaults follow the theme wherever it is opened.
TEST_F(ReadoutTest, DefaultColoursFollowTheDarkThemeAndChosenOnesStay)
{
    m_env.emplace_back("GTK_THEME", "Adwaita:dark");
    StartWithConfig({kUrms, kIrms}, "<request_display red=\"200\" green=\"0\" blue=\"0\" pt=\"12\"/>");
    auto r = DisplayUntil([](const Report& r) { return N(r, "entries") == 2; });
    ASSERT_EQ(N(r, "entries"), 2) << p->Stderr();
    EXPECT_EQ(Entry(r, 0)[1], "200 0 0");
    EXPECT_EQ(Entry(r, 0)[8], "chosen");
    EXPECT_EQ(Entry(r, 1)[8], "theme");
    EXPECT_GT(Luminance(Entry(r, 1)[1]), 0.5) << Entry(r, 1)[1];
    EXPECT_LT(Luminance(S(r, "listbackground")), 0.5) << S(r, "listbackground");
    EXPECT_EQ(S(r, "background"), S(r, "listbackground"));
    EXPECT_EQ(N(r, "chosenbackground"), 0);
    SaveScreenshot("plugin_readout_dark.png", "display");

    TiXmlDocument doc;
    doc.Parse(SavedConfig().c_str());
    ASSERT_TRUE(doc.RootElement());
    EXPECT_EQ(doc.RootElement()->FirstChildElement("background"), nullptr) << "the theme's background is not stored";
    const TiXmlElement* d0 = doc.RootElement()->FirstChildElement("request_display");
    ASSERT_TRUE(d0 && d0->NextSiblingElement("request_display"));
    EXPECT_STREQ(d0->Attribute("red"), "200");
    EXPECT_EQ(d0->NextSiblingElement("request_display")->Attribute("red"), nullptr) << "no colour was chosen";

    // A background the user chooses is kept, and the default text reads on it.
    p->Command("background 250 250 250");
    r = DisplayUntil([](const Report& r) { return N(r, "chosenbackground") == 1; });
    EXPECT_EQ(S(r, "listbackground"), "250 250 250");
    EXPECT_LT(Luminance(Entry(r, 1)[1]), 0.5) << Entry(r, 1)[1];
    CloseFromController();
}
