// The real plugin_curves under Xvfb, driven by a scripted controller in this process (the
// real framing, socket, shared memory and semaphores), read back through its test hooks: the
// plot's view, its column extremes, the information strip, the settings it gives back and
// the image files it writes.
#include "tests/support/WTPluginTestSteps.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <wx/image.h>

#include <cmath>
#include <filesystem>
#include <set>

using namespace ovk;
using namespace ovk::test;

namespace {

const WTRequest kUrms = WTScriptedController::MakeRequest("Urms", 1);

double LiveValue(int i)
{
    return 230.0 + 10.0 * std::sin(i / 20.0) + i * 0.01;
}

double D(const WTPluginProcess::Report& r, const std::string& key, size_t field = 0)
{
    return std::strtod(WTPluginProcess::First(r, key, field).c_str(), nullptr);
}

long N(const WTPluginProcess::Report& r, const std::string& key, size_t field = 0)
{
    return WTPluginProcess::Number(r, key, field);
}

std::string S(const WTPluginProcess::Report& r, const std::string& key, size_t field = 0)
{
    return WTPluginProcess::First(r, key, field);
}

class CurvesTest : public WTPluginTest
{
protected:
    CurvesTest() : WTPluginTest("plugin_curves") {}

    WTPluginProcess::Report Plot() { return p->Ask("plot"); }

    // A finished recording of `rows` rows of Urms viewed from the start.
    void ViewRecording(int rows, const std::string& extra = "")
    {
        const std::string path = TmpPath("plot-" + std::to_string(rows) + ".wtr");
        ASSERT_TRUE(WTScriptedController::WriteRecording(path, {kUrms}, rows));
        Start({"-c", "-1"});
        Greet(WTPROTOCOL_VIEWFILE, path);
        GiveConfig(ConfigText({kUrms}, extra));
        Stop();
        ASSERT_TRUE(c.SendValuesAdded(0, {kUrms}, {kUrms}));
        ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
        const auto r = p->AskUntil("plot", "", [&](const auto& r) { return N(r, "count") == rows; });
        ASSERT_EQ(N(r, "count"), rows) << p->Stderr();
    }

    void Live(int cycles)
    {
        Start();
        Greet(WTPROTOCOL_SHAREDMEMORY);
        StartLive({kUrms});
        for (int i = 0; i < cycles; ++i)
            Publish(i, {LiveValue(i)});
    }
};

} // namespace

TEST_F(CurvesTest, LiveValuesArePlottedAndCountedInTheStrip)
{
    const int cycles = 300;
    Live(cycles);
    auto r = p->AskUntil("plot", "", [&](const auto& r) {
        return N(r, "count") == cycles && S(r, "lastcolumn", 1) == std::to_string(cycles - 1);
    });
    ASSERT_EQ(N(r, "count"), cycles) << p->Stderr();
    EXPECT_EQ(N(r, "follow"), 1);
    EXPECT_EQ(N(r, "autoscale"), 1) << "adding a value turns follow and auto scale on";
    // Every value is in view (fewer values than columns): the extremes are the series'.
    ASSERT_EQ(N(r, "first"), 0);
    ASSERT_EQ(N(r, "used"), cycles);
    double lo = LiveValue(0), hi = LiveValue(0);
    for (int i = 1; i < cycles; ++i) {
        lo = std::min(lo, LiveValue(i));
        hi = std::max(hi, LiveValue(i));
    }
    EXPECT_EQ(D(r, "extremes", 0), lo);
    EXPECT_EQ(D(r, "extremes", 1), hi);
    EXPECT_EQ(D(r, "lastcolumn", 3), LiveValue(cycles - 1));
    // The y range covers the data.
    const double pixel = 1.0 / D(r, "yscale");
    EXPECT_GE(D(r, "visible", 0), hi - pixel);
    EXPECT_LE(D(r, "visible", 1), lo + pixel);
    const std::string label = kUrms.GetLabel(-1).utf8_string();
    EXPECT_EQ(S(r, "ycaption"), label);
    EXPECT_EQ(S(r, "xcaption"), "measuring cycle");
    EXPECT_EQ(S(r, "info1"), "Plotting " + label);
    EXPECT_EQ(S(r, "info2"), "Plotted values: 300");
    EXPECT_EQ(S(r, "title"), "Plot (ID: 1001)");
    EXPECT_EQ(S(r, "fill"), "0 200 0");
    SaveScreenshot("curves_live.png", "plot");

    // A new value list starts the series again.
    Stop();
    ASSERT_TRUE(c.SendValuesChanged({kUrms, WTRequest()}, {}));
    r = p->AskUntil("plot", "", [](const auto& r) { return N(r, "count") == 0; });
    EXPECT_EQ(N(r, "count"), 0);
    EXPECT_EQ(S(r, "ycaption"), "[none]");
    EXPECT_EQ(S(r, "info1"), "No value selected");
    CloseFromController();
}

// An RMS value, a frequency or a DC level that does not move: a line across the middle of the
// plot with the automatic scale, after zooming out and after "fit to window".
TEST_F(CurvesTest, ASteadyValueIsShownAcrossTheMiddle)
{
    const int cycles = 120;
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    StartLive({kUrms});
    for (int i = 0; i < cycles; ++i)
        Publish(i, {230.0});
    auto r = p->AskUntil("plot", "", [&](const auto& r) { return S(r, "info2") == "Plotted values: 120"; });
    ASSERT_EQ(N(r, "count"), cycles) << p->Stderr();
    ASSERT_EQ(N(r, "autoscale"), 1);
    auto centred = [](const WTPluginProcess::Report& r, double halfSpan) {
        EXPECT_NEAR(D(r, "centre", 0), 230.0, 2.0 / D(r, "yscale")) << "the value on the centre row";
        EXPECT_NEAR(D(r, "visible", 0), 230.0 + halfSpan, 0.02 * halfSpan);
        EXPECT_NEAR(D(r, "visible", 1), 230.0 - halfSpan, 0.02 * halfSpan);
    };
    centred(r, 2.3);
    const std::string theme = std::getenv("GTK_THEME") ? "_dark" : "";
    if (std::getenv("WT_SCREENSHOT_DIR")) {
        // The strip repaints on its own timer; the picture should show the count.
        p->AskUntil("plot", "", [](const auto& r) { return S(r, "info2painted") == "Plotted values: 120"; });
    }
    SaveScreenshot("plugin_curves_steady" + theme + ".png", "plot");

    p->Command("check 6017 0"); // zoom out
    r = Plot();
    EXPECT_EQ(N(r, "autoscale"), 0);
    centred(r, 2.3 * 1.33);

    p->Command("check 6019 0"); // fit to window
    centred(Plot(), 2.3);

    Stop();
    CloseFromController();
}

TEST_F(CurvesTest, ARecordingIsReadWholeAndFollowedToItsEnd)
{
    const int rows = 50000;
    ViewRecording(rows);
    const auto r = p->AskUntil("plot", "", [&](const auto& r) { return S(r, "lastcolumn", 1) == std::to_string(rows - 1); });
    ASSERT_EQ(S(r, "lastcolumn", 1), std::to_string(rows - 1)) << p->Stderr();
    // Column 2 of the recording (after date and time) holds Urms; rows rise with the index.
    EXPECT_EQ(D(r, "lastcolumn", 3), float(WTScriptedController::RecordedValue(rows - 1, 2)));
    const long first = N(r, "first");
    const long used = N(r, "used");
    EXPECT_EQ(first + used, rows) << "the view ends at the last row";
    EXPECT_EQ(D(r, "extremes", 0), float(WTScriptedController::RecordedValue(int(first), 2)));
    EXPECT_EQ(D(r, "extremes", 1), float(WTScriptedController::RecordedValue(rows - 1, 2)));
    CloseFromController();
}

// The zoom, wheel, pan and double-click cases, each from a view the case sets.
TEST_F(CurvesTest, ZoomWheelPanAndFollowKeepTheirRules)
{
    const int rows = 20000;
    ViewRecording(rows);
    auto r = Plot();
    const long width = N(r, "plotrect", 2);
    ASSERT_GT(width, 100);

    struct Case
    {
        const char* name;
        std::string setup; // "view <xzoom> <first>", commands separated by ';'
        std::string action;
        int xzoom;
        long first; // -1: not checked
        bool keepsCentre;
    };
    const std::vector<Case> cases = {
        {"zoom out from -2", "view -2 8000", "check 6017 0", -1, -1, true},
        {"zoom out from -1 jumps to 2", "view -1 8000", "check 6017 0", 2, -1, true},
        {"zoom in from 2", "view 2 8000", "check 6018 0", 1, -1, true},
        {"zoom in from 1 jumps to -2", "view 1 8000", "check 6018 0", -2, -1, true},
        {"zoom out at the start clamps to index 0", "view -2 0", "check 6017 0", -1, 0, false},
        {"wheel down zooms in without recentring", "view 1 500", "wheel -120", -2, 500, false},
        {"wheel up from -1 jumps to 2", "view -1 500", "wheel 120", 2, 500, false},
        {"ctrl+wheel leaves the x axis", "view 3 500", "wheel 120 ctrl", 3, 500, false},
        {"shift+wheel with lines changes nothing", "check 6008 0;view 3 500", "wheel 120 shift", 3, 500, false},
        {"pan left by 50 values", "view 1 1000", "drag 300 100 250 100", 1, 1050, false},
        {"pan right by 300 values", "view 4 1000", "drag 100 100 400 100", 4, 700, false},
        {"pan past index 0 is refused", "view 1 10", "drag 100 100 400 100", 1, 10, false},
        {"pan past the end is refused", "view 1 19990", "drag 400 100 100 100", 1, 19990, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const wxString& step : wxSplit(k.setup, ';'))
            p->Command(step.utf8_string());
        const auto before = Plot();
        p->Command(k.action);
        const auto after = Plot();
        EXPECT_EQ(N(after, "xzoom"), k.xzoom);
        if (k.first >= 0) {
            EXPECT_EQ(N(after, "first"), k.first);
        }
        EXPECT_EQ(N(after, "follow"), 0);
        if (k.keepsCentre) {
            // The y ruler's labels may take another width at the new scale, which moves the
            // centre column by half the change.
            const int z = N(after, "xzoom");
            const double step = z < 0 ? 1.0 / -z : z;
            const double slack = std::abs(N(after, "plotrect", 2) - N(before, "plotrect", 2)) * 0.5 * step + 1.0;
            EXPECT_NEAR(D(after, "centre", 1), D(before, "centre", 1), slack) << "the index under the centre";
            EXPECT_NEAR(D(after, "centre", 0), D(before, "centre", 0), 2.0 / D(after, "yscale"))
                << "the value on the centre row";
        }
        if (k.action.find("ctrl") != std::string::npos) {
            EXPECT_NEAR(D(after, "yscale") / D(before, "yscale"), 1.33, 1e-6);
        }
        if (k.action.find("shift") != std::string::npos) {
            EXPECT_EQ(S(after, "yscale"), S(before, "yscale"));
            EXPECT_EQ(N(after, "zero"), N(before, "zero"));
        }
        if (k.action.rfind("drag", 0) == 0 && k.first != N(before, "first")) {
            EXPECT_EQ(N(after, "followtool"), 0) << "panning releases the follow tool";
            p->Command("check 6004 1");
        }
    }

    // The bars' gap: shift+wheel widens and narrows it, never below 0.
    p->Command("check 6016 0");
    r = Plot();
    ASSERT_EQ(N(r, "painter"), 1);
    const long gap = N(r, "gap");
    p->Command("wheel 120 shift");
    EXPECT_EQ(N(Plot(), "gap"), gap + 1);
    for (int i = 0; i <= gap + 1; ++i)
        p->Command("wheel -120 shift");
    EXPECT_EQ(N(Plot(), "gap"), 0);

    // Dragging moves the zero line with the mouse.
    p->Command("view 1 1000");
    const long zero = N(Plot(), "zero");
    p->Command("drag 300 100 300 130");
    r = Plot();
    EXPECT_EQ(N(r, "zero"), zero + 30);
    EXPECT_EQ(N(r, "autorange"), 0);
    EXPECT_EQ(N(r, "autoscale"), 0);

    // Double-click fits the window and follows again while the tool is pressed.
    p->Command("check 6004 1");
    p->Command("view 2 100");
    p->Command("dclick");
    r = Plot();
    EXPECT_EQ(N(r, "follow"), 1);
    // Fitted to the width the plot had before the y ruler took the new range's labels.
    EXPECT_GE(N(r, "xzoom") * width, rows * 0.95) << "every value fits the width";
    EXPECT_LE((N(r, "xzoom") - 1) * width, rows);
    p->Command("check 6004 0");
    p->Command("view 2 100");
    p->Command("dclick");
    EXPECT_EQ(N(Plot(), "follow"), 0);

    // With zoom on, a drag draws a rubber band instead of panning.
    p->Command("check 6006 0");
    p->Command("view 1 1000");
    p->Command("drag 300 100 250 100");
    r = Plot();
    EXPECT_EQ(N(r, "zoomenabled"), 1);
    EXPECT_NE(N(r, "first"), 1050);
    p->Command("check 6006 0");
    EXPECT_EQ(N(Plot(), "zoomenabled"), 0);

    // A click gives the plot the keyboard; the keypad keys move the tick distances within
    // their bounds.
    p->Command("click 60 60");
    r = Plot();
    EXPECT_EQ(N(r, "focus"), 1);
    const long dx = N(r, "mindeltax"), dy = N(r, "mindeltay");
    p->Command("key " + std::to_string(WXK_NUMPAD_MULTIPLY));
    p->Command("key " + std::to_string(WXK_NUMPAD_ADD));
    r = Plot();
    EXPECT_EQ(N(r, "mindeltax"), dx + 1);
    EXPECT_EQ(N(r, "mindeltay"), dy + 1);
    p->Command("key " + std::to_string(WXK_NUMPAD_DIVIDE));
    p->Command("key " + std::to_string(WXK_NUMPAD_SUBTRACT));
    r = Plot();
    EXPECT_EQ(N(r, "mindeltax"), dx);
    EXPECT_EQ(N(r, "mindeltay"), dy);

    // The context menu shows the state.
    const auto menu = p->Ask("plotmenu");
    std::vector<std::string> items;
    for (auto it = menu.equal_range("item").first; it != menu.equal_range("item").second; ++it)
        items.push_back(it->second[0] + (it->second.size() > 2 ? "=" + it->second[2] : ""));
    EXPECT_EQ(items, (std::vector<std::string>{"Appearance=0", ">Bars=1", ">Spline=0", ">Lines=0", "-", "Autorange=0",
                                               "Autoscale=0", "Follow=0", "X Ruler=1", "Y Ruler=1", "Enable zoom=0",
                                               "Zoom to width=0"}));
    CloseFromController();
}

namespace {

std::string Settings(const std::string& visuals, const std::string& parameters)
{
    return "<visuals " + visuals + "/><parameters " + parameters + "/>";
}

const char* const kVisuals =
    "background=\"10 20 30 100\" ruler=\"40 50 60 100\" mag=\"255 0 0 112\" graph_alternate=\"1 2 3 100\" "
    "graph=\"200 0 0 100 2\" zeroline=\"0 0 200 101 1\" helplines=\"9 9 9 103 1\" thinhelplines=\"8 8 8 103 1\" "
    "text=\"250 240 230\" mindeltax=\"80\" mindeltay=\"100\"";

} // namespace

TEST_F(CurvesTest, SettingsComeBackAsTheyWereGivenUnderAGermanLocale)
{
    m_env.emplace_back("LC_ALL", "de_DE.UTF-8");
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_NOSOURCE);
    GiveConfig(ConfigText({kUrms}, Settings(kVisuals, "autorange=\"1\" autoscale=\"1\" follow=\"0\" xruler=\"0\" "
                                                      "yruler=\"1\" yscale=\"4e-07\" xzoom=\"-3\" zeroline=\"123\" "
                                                      "graph_painter=\"2\"")));
    auto r = Plot();
    EXPECT_EQ(D(r, "yscale"), 4e-7);
    EXPECT_EQ(N(r, "xzoom"), -3);
    EXPECT_EQ(N(r, "zero"), 123);
    EXPECT_EQ(N(r, "painter"), 2);
    EXPECT_EQ(N(r, "autoscale"), 1) << "with both set, auto scale wins";
    EXPECT_EQ(N(r, "autorange"), 0);
    EXPECT_EQ(N(r, "follow"), 0);
    EXPECT_EQ(N(r, "xruler"), 0);
    EXPECT_EQ(N(r, "mindeltay"), 100);
    EXPECT_EQ(S(r, "background"), "10 20 30");
    // Keypad add at the upper bound does nothing.
    p->Command("key " + std::to_string(WXK_NUMPAD_ADD));
    EXPECT_EQ(N(Plot(), "mindeltay"), 100);

    TiXmlDocument doc;
    doc.Parse(SavedConfig().c_str());
    ASSERT_TRUE(doc.RootElement());
    const TiXmlElement* v = doc.RootElement()->FirstChildElement("visuals");
    const TiXmlElement* pr = doc.RootElement()->FirstChildElement("parameters");
    ASSERT_TRUE(v && pr);
    TiXmlDocument given;
    given.Parse(("<visuals " + std::string(kVisuals) + "/>").c_str());
    for (const TiXmlAttribute* a = given.RootElement()->FirstAttribute(); a; a = a->Next())
        EXPECT_STREQ(v->Attribute(a->Name()), a->Value()) << a->Name();
    EXPECT_EQ(std::strtod(pr->Attribute("yscale"), nullptr), 4e-7) << pr->Attribute("yscale");
    EXPECT_EQ(std::string(pr->Attribute("yscale")).find(','), std::string::npos);
    EXPECT_STREQ(pr->Attribute("xzoom"), "-3");
    EXPECT_STREQ(pr->Attribute("zeroline"), "123");
    EXPECT_STREQ(pr->Attribute("graph_painter"), "2");
    EXPECT_STREQ(pr->Attribute("autoscale"), "1");
    EXPECT_STREQ(pr->Attribute("autorange"), "0");
    EXPECT_STREQ(pr->Attribute("xruler"), "0");
    CloseFromController();
}

// Values SaveSettings could never have written keep what the plot has (its defaults here):
// a zoom of 0 or a scale of 0 would divide by zero, tick distances outside the keys' bounds
// or an unknown painter would break the drawing.
TEST_F(CurvesTest, CorruptSettingsKeepTheCurrentValues)
{
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_NOSOURCE);
    GiveConfig(ConfigText({kUrms}));
    const auto defaults = Plot();
    p->Command("quit");
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSE));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
    ASSERT_EQ(p->WaitExit(), 0);

    struct Case
    {
        std::string visuals, parameters;
    };
    const std::vector<Case> cases = {
        {"mindeltax=\"0\" mindeltay=\"9\" background=\"1 2 3\"", "yscale=\"0\" xzoom=\"0\" graph_painter=\"3\""},
        {"mindeltax=\"501\" mindeltay=\"101\" background=\"300 0 0 100\"", "yscale=\"-2\" graph_painter=\"-1\""},
        {"ruler=\"1 2 3 999\" graph=\"1 2 3 100 -4\"", "yscale=\"nan\" xzoom=\"x\""},
        {"text=\"1 2\"", "yscale=\"inf\""},
        {"", "yscale=\"1e999\""},
        {"", "yscale=\"2,5\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.visuals + " | " + k.parameters);
        ASSERT_TRUE(c.Listen());
        Start({"-c", "-1"});
        Greet(WTPROTOCOL_NOSOURCE);
        GiveConfig(ConfigText({kUrms}, Settings(k.visuals, k.parameters)));
        const auto r = Plot();
        for (const char* key : {"yscale", "xzoom", "painter", "mindeltax", "mindeltay", "background"})
            EXPECT_EQ(S(r, key), S(defaults, key)) << key;
        EXPECT_EQ(S(r, "autorange"), "1") << "absent flags take their defaults";
        CloseFromController();
    }
}

namespace {

struct ImageCase
{
    std::string name;
    wxBitmapType kind;
};

wxBitmapType KindOnDisk(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char m[4] = {};
    in.read(reinterpret_cast<char*>(m), 4);
    if (m[0] == 0x89 && m[1] == 'P')
        return wxBITMAP_TYPE_PNG;
    if (m[0] == 0xFF && m[1] == 0xD8)
        return wxBITMAP_TYPE_JPEG;
    if (m[0] == 'B' && m[1] == 'M')
        return wxBITMAP_TYPE_BMP;
    return wxBITMAP_TYPE_INVALID;
}

} // namespace

TEST_F(CurvesTest, ImagesOfEveryKindHoldThePlotArea)
{
    wxInitAllImageHandlers();
    const std::string dir = TmpPath("images");
    std::filesystem::create_directories(dir);
    const std::vector<ImageCase> cases = {
        {"a.png", wxBITMAP_TYPE_PNG}, {"b.jpg", wxBITMAP_TYPE_JPEG}, {"c.JPEG", wxBITMAP_TYPE_JPEG},
        {"d.bmp", wxBITMAP_TYPE_BMP}, {"e.gif", wxBITMAP_TYPE_BMP},  {"noextension", wxBITMAP_TYPE_BMP},
    };
    for (const ImageCase& k : cases)
        m_answers += "file:" + dir + "/" + k.name + "\n";
    m_answers += "file:" + dir + "/missing/folder/x.png\n";
    Live(200);
    const auto r = p->AskUntil("plot", "", [](const auto& r) { return N(r, "count") == 200; });
    const long w = N(r, "area", 0), h = N(r, "area", 1);
    ASSERT_GT(w, 0);
    p->Command("check 6016 0"); // bars: the graph's green fill
    p->Command("view -8 0");    // wide enough for the fill inside the outlines
    for (size_t i = 0; i < cases.size(); ++i)
        p->Command("check 6020 0");
    Plot(); // commands run in order: the files are written once this answers
    for (const ImageCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = dir + "/" + k.name;
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(KindOnDisk(path), k.kind);
        wxImage image;
        ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path), k.kind));
        EXPECT_EQ(image.GetWidth(), w);
        EXPECT_EQ(image.GetHeight(), h) << "the container without the scroll bar";
        // Not blank: the plot's background, its green fill and the captions' text at least.
        std::set<unsigned long> colours;
        bool green = false;
        for (int y = 0; y < image.GetHeight(); y += 2)
            for (int x = 0; x < image.GetWidth(); x += 2) {
                const unsigned char r8 = image.GetRed(x, y), g8 = image.GetGreen(x, y), b8 = image.GetBlue(x, y);
                colours.insert((r8 << 16) | (g8 << 8) | b8);
                // The bars' fill is 0 200 0; a JPEG moves it a little.
                green = green || (g8 > 150 && r8 < 90 && b8 < 90);
            }
        EXPECT_GT(colours.size(), 3u);
        EXPECT_TRUE(green) << "the graph (its bars' green fill) is in the picture";
    }
    // Only the images are left in the folder: no temporary file stays behind.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files += e.is_regular_file();
    EXPECT_EQ(files, cases.size());
    if (const char* shots = std::getenv("WT_SCREENSHOT_DIR"))
        std::filesystem::copy_file(dir + "/a.png", std::string(shots) + "/curves_export.png",
                                   std::filesystem::copy_options::overwrite_existing);

    // A folder that does not exist: the error box, and no file.
    p->Command("check 6020 0");
    Plot();
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing/folder/x.png"));
    EXPECT_NE(p->ReadHook("boxes").find("Image could not be saved."), std::string::npos) << p->ReadHook("boxes");
    // A cancelled dialog (no answer left) writes nothing and says nothing.
    auto boxes = [&] {
        size_t n = 0;
        for (const wxString& line : wxSplit(wxString::FromUTF8(p->ReadHook("boxes")), '\n'))
            n += line.StartsWith("message\t");
        return n;
    };
    const size_t boxesBefore = boxes();
    ASSERT_GT(boxesBefore, 0u);

    p->Command("check 6020 0");
    Plot();
    EXPECT_EQ(boxes(), boxesBefore) << p->ReadHook("boxes");
    files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files += e.is_regular_file();
    EXPECT_EQ(files, cases.size());
    Stop();
    CloseFromController();
}

// The refresh tick draws the plot only when its picture changes: values arriving inside the
// view or a view that follows them draw it, values beyond a view that stays put do not, and
// any change of the view does.
TEST_F(CurvesTest, TicksDrawThePlotOnlyWhenWhatItShowsChanges)
{
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    StartLive({kUrms});
    int cycle = 0;
    auto publishUntil = [&](int n) {
        for (; cycle < n; ++cycle)
            Publish(cycle, {LiveValue(cycle)});
        // The tick that reads the count has also decided about drawing.
        return p->AskUntil("plot", "", [&](const auto& r) { return N(r, "count") == n; });
    };
    auto r = publishUntil(100);
    ASSERT_EQ(N(r, "count"), 100) << p->Stderr();
    long drawn = N(r, "drawn");
    r = publishUntil(110);
    EXPECT_GT(N(r, "drawn"), drawn) << "new values inside the view";

    const int width = int(N(r, "plotrect", 2));
    ASSERT_GT(width, 100);
    r = publishUntil(2 * width);
    ASSERT_EQ(N(r, "follow"), 1);
    drawn = N(r, "drawn");
    r = publishUntil(2 * width + 20);
    EXPECT_GT(N(r, "drawn"), drawn) << "the view follows the new values";

    p->Command("check 6004 0"); // follow off: the view keeps what it shows
    r = p->AskUntil("plot", "", [](const auto& r) { return N(r, "follow") == 0; });
    const long first = N(r, "first");
    drawn = N(r, "drawn");
    for (int burst = 1; burst <= 3; ++burst) {
        r = publishUntil(2 * width + 20 + 50 * burst);
        EXPECT_EQ(N(r, "first"), first);
        EXPECT_EQ(N(r, "drawn"), drawn) << "values beyond the view, burst " << burst;
    }

    p->Command("check 6017 0"); // zoom out
    EXPECT_GT(N(Plot(), "drawn"), drawn) << "the view changed";
    Stop();
    CloseFromController();
}

// With follow off and old values in view, values that keep coming draw nothing of the plot: its
// picture and its hint stay as they are, and its scroll bar, whose thumb stays on its pixels
// over a long series, is set at most once, when its end crosses onto the next pixel. The strip's count is what changes, and only the strip is drawn again: its
// repaint with the new count is the event waited for, as the toolkit draws what was
// invalidated before it in the same go.
TEST_F(CurvesTest, NothingOfThePlotIsDrawnWhileOnlyValuesBeyondTheViewCome)
{
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    StartLive({kUrms});
    // Away from the middle of the screen, where the windows of other cases run at the same
    // time would cover it and have it repainted.
    p->Command("size 600 400 660 600");
    int cycle = 0;
    auto publishUntil = [&](int n) {
        for (; cycle < n; ++cycle)
            Publish(cycle, {LiveValue(cycle)});
        return p->AskUntil("plot", "", [&](const auto& r) { return N(r, "count") == n; });
    };
    // Once the values are in (their arrival switches follow on), follow off: the view stays
    // at the start.
    ASSERT_EQ(N(publishUntil(10), "count"), 10);
    p->Command("check 6004 0");
    ASSERT_EQ(N(p->AskUntil("plot", "", [](const auto& r) { return N(r, "follow") == 0; }), "follow"), 0);
    constexpr int kSeries = 20000;
    auto r = publishUntil(kSeries);
    ASSERT_EQ(N(r, "first"), 0);
    ASSERT_EQ(N(r, "count"), kSeries) << p->Stderr();
    // What the strip shows once the count stands: everything before it has been drawn.
    auto stripShows = [&](long painted) {
        return p->AskUntil("plot", "", [painted](const auto& r) { return N(r, "infopaints") > painted; });
    };
    r = stripShows(N(r, "infopaints"));
    const long first = N(r, "first");
    const long drawn = N(r, "drawn"), paints = N(r, "paints"), hints = N(r, "hintpaints");
    const long sets = N(r, "scrollsets");
    for (int burst = 1; burst <= 4; ++burst) {
        r = publishUntil(kSeries + 40 * burst);
        r = stripShows(N(r, "infopaints"));
        EXPECT_EQ(N(r, "first"), first);
        EXPECT_EQ(N(r, "drawn"), drawn) << "burst " << burst;
        EXPECT_EQ(N(r, "paints"), paints) << "burst " << burst;
        EXPECT_EQ(N(r, "hintpaints"), hints) << "burst " << burst;
        // The thumb's end may cross onto the next pixel once over all bursts (a real change).
        EXPECT_LE(N(r, "scrollsets"), sets + 1) << "burst " << burst;
    }
    // A view that moves sets the bar and draws the plot.
    p->Command("check 6004 1");
    r = p->AskUntil("plot", "", [&](const auto& r) { return N(r, "paints") > paints && N(r, "scrollsets") > sets; });
    EXPECT_GT(N(r, "paints"), paints);
    EXPECT_GT(N(r, "scrollsets"), sets);
    Stop();
    CloseFromController();
}
