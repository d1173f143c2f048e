// The setup pages the simulator sends, read with the system's own description parser: every
// control shows what its own query answers, on every model, in every measuring mode, and a
// change sent as the page sends it is what the next query and the next page show.
#include "dialogdesc/KMXDDocument.h"
#include "dialogdesc/KMXDElements.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/tests/KMXSimAsk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ovk;

namespace {

constexpr int kPages[] = {13, 14, 15, 16};
constexpr const char* kModels[] = {"KMX2", "KMX6", "KMX8"};

std::string Ask(KMXSimCore& core, const std::string& line)
{
    std::string out = test::AskSim(core, line);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::unique_ptr<KMXSimCore> Instrument(const std::string& model)
{
    KMXSimCore::Options o;
    o.model = model;
    auto core = std::make_unique<KMXSimCore>(o);
    const char* app = std::getenv("WT_APP_DIR");
    EXPECT_TRUE(app && core->LoadCatalogue(std::string(app) + "/dist/kmxcommands.db"));
    // A clock that stands still: the Misc. page and "DATE?"/"TIME?" read the same second.
    core->SetClock([] { return int64_t(1797500000) * 1000000; });
    Ask(*core, ":SYST:LANG OVK");
    return core;
}

// The page as the remote setup window reads it: the description without its quotes.
std::unique_ptr<KMXDDocument> Page(KMXSimCore& core, int page)
{
    std::string text = Ask(core, "*TST? " + std::to_string(page));
    std::erase(text, '"');
    auto doc = std::make_unique<KMXDDocument>();
    EXPECT_TRUE(doc->Parse(text)) << text;
    return doc;
}

// The header of a command template ("AVER @", "SYNC@", "MODE 3", "UTXT @@").
std::string Header(const wxString& iface)
{
    const std::string t = iface.ToStdString();
    return t.substr(0, t.find_first_of(" @"));
}

struct Control
{
    int id;
    std::string header;
    std::string shown; // as its query would answer it
    // The KMX8's synchronisation channel: "SYNC?" / 2 is the channel, the low bit is not shown.
    bool halved = false;
};

void Collect(const KMXDHandler& e, std::vector<Control>& out)
{
    const int id = e.GetId();
    switch (e.kind()) {
    case KMXD_CHOICE: {
        const auto& choice = static_cast<const KMXDHChoice&>(e);
        const int active = choice.GetActive();
        const wxString iface = choice.GetOption(active < 0 ? 0 : active)->GetIface();
        const std::string header = Header(iface);
        out.push_back({id, header, active < 0 ? "(none)" : iface.AfterFirst(' ').ToStdString(), header == "SYNC"});
        return;
    }
    case KMXD_INPUT: {
        const auto& input = static_cast<const KMXDHInput&>(e);
        const std::string header = Header(input.GetIface());
        const std::string value = input.GetValue().ToStdString();
        // A text the command carries in quotes is answered in quotes.
        out.push_back({id, header, input.GetIface().Contains("@@") ? "\"" + value + "\"" : value});
        return;
    }
    case KMXD_DATE: {
        const auto& date = static_cast<const KMXDHDate&>(e);
        const wxArrayString parts = wxSplit(date.GetValue(), '.', '\0');
        const KMXDDateOrder order = date.GetOrder();
        ASSERT_EQ(parts.size(), 3u) << date.GetValue();
        out.push_back({id, Header(date.GetIface()),
                       (parts[size_t(order.year)] + "-" + parts[size_t(order.month)] + "-" + parts[size_t(order.day)])
                           .ToStdString()});
        return;
    }
    case KMXD_TIME: {
        const auto& time = static_cast<const KMXDHTime&>(e);
        wxString value = time.GetValue();
        value.Replace(":", ",");
        out.push_back({id, Header(time.GetIface()), value.ToStdString()});
        return;
    }
    case KMXD_CHECK: {
        const auto& check = static_cast<const KMXDHCheck&>(e);
        out.push_back({id, Header(check.GetIface()), std::to_string(check.GetValue())});
        return;
    }
    case KMXD_SPIN: {
        const auto& spin = static_cast<const KMXDHSpin&>(e);
        out.push_back({id, Header(spin.GetIface()), std::to_string(spin.GetValue())});
        return;
    }
    default: break;
    }
    if (const auto* c = dynamic_cast<const KMXDHContainer*>(&e))
        for (size_t i = 0; i < c->GetChildCount(); ++i)
            Collect(*c->GetChild(i), out);
}

// Every control of every page against its own query; the number of controls compared.
size_t ExpectPagesShowTheQueries(KMXSimCore& core, const std::string& context)
{
    size_t compared = 0;
    for (int page : kPages) {
        const auto doc = Page(core, page);
        std::vector<Control> controls;
        if (doc->GetTopElement())
            Collect(*doc->GetTopElement(), controls);
        EXPECT_FALSE(controls.empty()) << context << " page " << page;
        for (const Control& c : controls) {
            std::string answer = Ask(core, c.header + "?");
            if (c.halved && !answer.empty())
                answer = std::to_string(2 * (std::atol(answer.c_str()) / 2));
            EXPECT_EQ(c.shown, answer) << context << " page " << page << " control " << c.id << " " << c.header;
            ++compared;
        }
    }
    EXPECT_EQ(Ask(core, "ERRALL?"), "0,\"No error\"") << context;
    return compared;
}

// Sends what the page's control `id` sends when the user sets it to `typed` (a CHOICE: the
// label of the option picked; a CHECK: "1" or "0").
void SetOnPage(KMXSimCore& core, int page, int id, const std::string& typed)
{
    const auto doc = Page(core, page);
    const KMXDHandler* e = doc->FindHandler(id);
    ASSERT_NE(e, nullptr) << "page " << page << " control " << id;
    std::string command;
    wxString error;
    if (e->kind() == KMXD_CHOICE) {
        const auto* choice = static_cast<const KMXDHChoice*>(e);
        for (unsigned i = 0; i < choice->GetChildrenCount(); ++i)
            if (choice->GetOption(int(i))->GetLabel() == typed)
                command = choice->GetOption(int(i))->GetIface().ToStdString();
        ASSERT_FALSE(command.empty()) << "no option " << typed;
    } else {
        wxString iface;
        int min = 0, max = 100;
        if (const auto* input = dynamic_cast<const KMXDHInput*>(e))
            iface = input->GetIface();
        else if (const auto* check = dynamic_cast<const KMXDHCheck*>(e))
            iface = check->GetIface();
        else if (const auto* spin = dynamic_cast<const KMXDHSpin*>(e))
            iface = spin->GetIface(), min = spin->GetMin(), max = spin->GetMax();
        const KMXDValue value = KMXDWidgetValue(e->kind(), typed, typed == "1", min, max);
        ASSERT_TRUE(value.ok) << value.error;
        ASSERT_TRUE(KMXDBuildCommand(iface, value.value, command, error)) << error;
    }
    Ask(core, command);
    EXPECT_EQ(Ask(core, "ERRALL?"), "0,\"No error\"") << command;
}

} // namespace

TEST(KMXSimPages, EveryControlShowsWhatItsQueryAnswersOnEveryModelAndMode)
{
    for (const char* model : kModels) {
        auto core = Instrument(model);
        for (int mode = 0; mode <= 4; ++mode) {
            Ask(*core, "MODE " + std::to_string(mode));
            const std::string context = std::string(model) + " mode " + std::to_string(mode);
            EXPECT_GE(ExpectPagesShowTheQueries(*core, context), 16u) << context;
        }
        // The defaults are real settings: the ranges and scalings of every channel, not 0.
        EXPECT_EQ(Ask(*core, "AVER?;HORD?;FLKI?"), "16;40;10") << model;
        EXPECT_EQ(Ask(*core, "SYNC?"), "0") << model;
        const int last = std::string(model) == "KMX8" ? 8 : std::string(model) == "KMX6" ? 4 : 1;
        const std::string n = std::to_string(last);
        EXPECT_EQ(Ask(*core, "URNG" + n + "?;IRNG" + n + "?;USCA" + n + "?;ISCA" + n + "?"), "300;5;1;1") << model;
        // The settings transfer reads them in binary.
        Ask(*core, "FRMT 1");
        EXPECT_EQ(Ask(*core, "AVER?"), std::string("#14\x10\0\0\0", 7)) << model;
        Ask(*core, "FRMT 0");
    }
}

TEST(KMXSimPages, AChangeSentAsThePageSendsItIsWhatTheNextQueryAndPageShow)
{
    struct Change
    {
        int mode; // the measuring mode the control is shown in
        int page, id;
        const char* typed;
        const char* query;
        const char* answer;
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const bool k8 = std::string(model) == "KMX8";
        const Change changes[] = {
            {0, 13, 12, "12", "AVER?", "12"},
            {3, 13, 15, "63", "HORD?", "63"},
            {2, 13, 16, "30", "FLKI?", "30"},
            {0, 13, 11, "2,5", "CYCL?", "2.5"},
            {0, 13, 13, k8 ? "Channel 3" : "1", "SYNC?", k8 ? "6" : "1"},
            {0, 13, 13, k8 ? "off" : "0", "SYNC?", "0"},
            {0, 14, 112, "600", "URNG1?", "600"},
            {0, 14, 122, "32", "IRNG1?", "32"},
            {0, 14, 113, "2,5", "USCA1?", "2.5"},
            {0, 14, 123, "0.01", "ISCA1?", "0.01"},
            {0, 14, 110, "1", "UAM1?", "1"}, // the range gives way to "chosen by the instrument"
            {0, 15, 212, "7", "BRIG?", "7"},
            {0, 15, 213, "Bench 'seven'", "UTXT?", "\"Bench 'seven'\""},
            {0, 15, 210, "24.12.2026", "DATE?", "2026-12-24"},
            {0, 16, 310, "9600", "BAUD?", "9600"},
            {0, 16, 311, "250", "GADR?", "30"}, // the page's own bound
            {0, 16, 312, "1", "ECHO?", "1"},
        };
        auto core = Instrument(model);
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(c.query) + " <- " + c.typed);
            Ask(*core, "MODE " + std::to_string(c.mode));
            SetOnPage(*core, c.page, c.id, c.typed);
            EXPECT_EQ(Ask(*core, c.query), c.answer);
            ExpectPagesShowTheQueries(*core, std::string(model) + " after " + c.query);
        }
        // The page's defaults button restores the averaging and the synchronisation.
        SetOnPage(*core, 13, 13, k8 ? "Channel 2" : "1");
        Ask(*core, "MDEF");
        EXPECT_EQ(Ask(*core, "AVER?;SYNC?"), "16;0");
        ExpectPagesShowTheQueries(*core, std::string(model) + " after MDEF");
        // "*RST" brings back the fresh instrument, pages and queries alike.
        Ask(*core, "*RST");
        EXPECT_EQ(Ask(*core, "URNG1?;USCA1?;UAM1?;BRIG?;UTXT?"), "300;1;0;5;\"\"");
        ExpectPagesShowTheQueries(*core, std::string(model) + " after *RST");
    }
}

// Ranges the page names with their unit ("600 V") are set and answered as plain numbers, and
// the page shows the range chosen under its named option.
TEST(KMXSimPages, RangesNamedWithTheirUnitAreStillSetAndAnsweredAsNumbers)
{
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        auto core = Instrument(model);
        core->SetRangeLabelsWithUnit(true);
        SetOnPage(*core, 14, 112, "600 V");
        SetOnPage(*core, 14, 122, "32 A");
        EXPECT_EQ(Ask(*core, "URNG1?;IRNG1?"), "600;32");
        const std::string page = Ask(*core, "*TST? 14");
        EXPECT_NE(page.find("OPTION LABEL='1000 V' IFACE='URNG1 1000'"), std::string::npos) << page;
        EXPECT_NE(page.find("OPTION LABEL='1 A' IFACE='IRNG1 1'"), std::string::npos) << page;
        ExpectPagesShowTheQueries(*core, model);
    }
}

// Values a page does not offer are refused with the reason and change nothing, whichever
// channel they are sent for; the KMX8 synchronises only to a fitted channel.
TEST(KMXSimPages, ValuesThePagesDoNotOfferAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* model;
        const char* line;
        const char* query;
        const char* answer; // unchanged
        int code;
    } cases[] = {
        {"KMX8", "AVER 0", "AVER?", "16", -222},       {"KMX8", "AVER 65", "AVER?", "16", -222},
        {"KMX6", "HORD 101", "HORD?", "40", -222},     {"KMX2", "FLKI 0", "FLKI?", "10", -222},
        {"KMX8", "URNG5 200", "URNG5?", "300", -224},  {"KMX6", "IRNG4 2", "IRNG4?", "5", -224},
        {"KMX8", "USCA8 0", "USCA8?", "1", -222},      {"KMX6", "ISCA2 10001", "ISCA2?", "1", -222},
        {"KMX2", "UAM1 2", "UAM1?", "0", -222},        {"KMX2", "SYNC 2", "SYNC?", "0", -222},
        {"KMX8", "SYNC 18", "SYNC?", "0", -224},       {"KMX8", "SYNC -2", "SYNC?", "0", -222},
        {"KMX8", "UTXT \"a\"b\"", "UTXT?", "\"\"", -151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.line);
        auto core = Instrument(c.model);
        Ask(*core, c.line);
        EXPECT_EQ(Ask(*core, "ERRALL?").substr(0, 5), std::to_string(c.code) + ",");
        EXPECT_EQ(Ask(*core, c.query), c.answer);
    }
    // Channels that are not fitted are not offered, and not taken.
    auto k8 = Instrument("KMX8");
    k8->SetFittedChannels({1, 2});
    Ask(*k8, "SYNC 6");
    EXPECT_EQ(Ask(*k8, "ERRALL?").substr(0, 5), "-224,");
    EXPECT_EQ(Ask(*k8, "*TST? 12"), "010") << "the page's channels changed";
    const std::string page = Ask(*k8, "*TST? 13");
    EXPECT_NE(page.find("OPTION LABEL='Channel 2' IFACE='SYNC 4'"), std::string::npos) << page;
    EXPECT_EQ(page.find("Channel 3"), std::string::npos) << page;
    // The Parts read the channel as "SYNC?" / 2: an odd value held shows its channel.
    k8->ChangeOnPanel("SYNC", "5");
    ExpectPagesShowTheQueries(*k8, "KMX8 SYNC 5 at the keys");
}
