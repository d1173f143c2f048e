// The value selection dialog in-process under Xvfb over a real request list and the real
// add/remove operations: values are picked on the search pages, the channel and range fields
// follow, the request-list view and the queue gauge follow every change, a plug-in that takes
// one value keeps its old one when the new one is refused, and outside names stay plain text.
#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTInstrumentConnection.h"
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTRequestList.h"
#include "controller/core/WTValueRequests.h"
#include "core/WTMessage.h"
#include "instrument/catalogue/KMXValueCatalogue.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/tests/SimLink.h"
#include "service/KMXConfigActionCtrl.h"
#include "service/KMXConfigCore.h"
#include "tests/support/WTGuiTestUtil.h"
#include "tests/support/WTSimInstrument.h"
#include "ui/valuedialog/WTKMXCommandDialog.h"
#include "ui/valuedialog/WTKMXCommandSearchBox.h"
#include "ui/valuedialog/WTRequestParamCtrl.h"
#include "ui/valuedialog/WTRqListCtrl.h"
#include "appbase/modal/WTTestHooks.h"
#include "ui/valuedialog/WTValueDialogOwner.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <optional>

using namespace ovk;

namespace {

// Every test value carries this full mode set, so what a mode offers is decided here by which
// values a test puts in the list, not by the mode sets.
const KMXModeSet kAll(static_cast<int>(KMXModeSet::AllModes));

// Builds one catalogue entry. A first index of -1 marks a value without a list, and a channel
// count of 0 one without channels. Without a query of its own the entry is asked for by its name;
// Psum passes "VAR? (0:0)" instead, so its name and its query differ. The unit is "V" throughout,
// the current and the powers included.
KMXValueEntry Value(const char* name, int channels, int first, int last, const char* script = "",
                    const char* description = "", const char* scpi = "", const char* query = nullptr)
{
    return KMXValueEntry(KMXMeasuringValue(name, scpi, script, kAll, channels, 0, first, last, "V", description, 2),
                         query ? query : name);
}

// The controller as the dialog sees it: the real request list and add/remove operations, with
// the mode, the flags and the catalogue set by the test.
struct Controller : WTValueDialogOwner, WTValueRequestOwner
{
    // WTValueRequestOwner.
    int GetMode() const override { return mode; }
    int32_t GetFlags() const override { return flags; }
    // The assignment is also the result: the plug-in's result code is cleared and 0 returned.
    // Permission is thus granted to every plug-in, and a refusal in a test has to come from the
    // values, the plug-in's maximum or the query's length.
    int CheckPermission(int, WTPluginConnection& p) override { return p.resultCode = 0; }
    WTRecordFile* GetRecordFile() override { return nullptr; }
    // What the operations accept can differ from what the dialog lists, which comes from
    // GetValueList. Setting `selectable` lets a test press Add on a value that is listed and then
    // refused.
    const KMXValueEntryArray& GetSelectableValues() override { return selectable ? *selectable : values; }
    void RestartRun() override { flags |= 0x8; }
    // Only the message type is kept, in the order sent; a test compares the whole sequence to see
    // which additions and removals were announced to the plug-in.
    void SendToPlugin(WTPluginConnection&, const WTMessage& m) override { sent.push_back(m.GetType()); }

    // WTValueDialogOwner.
    int AddValue(const WTRequest& r, WTPluginConnection* p, int f) override { return requests.AddValue(r, p, f); }
    int RemoveValue(const WTRequest& r, WTPluginConnection* p) override { return requests.RemoveValue(r, p); }
    // A set `query` stands in for the real list's text, so the gauge can be shown a line of a
    // chosen length without adding any values.
    wxString GetRequestQuery() const override { return query ? *query : list.BuildQuery(); }
    int GetRequestValueCount() const override { return list.GetValueCount(); }
    int GetRequestBitCount() const override { return list.GetBitCount(); }
    std::vector<WTRequest> GetBlockRequests() const override { return list.GetBlockRequests(); }
    bool IsInteractive() const override { return mode == 1 || mode == 6; }
    const KMXValueEntryArray& GetValueList() const override { return values; }
    wxString GetPluginName(const WTPluginConnection& p) const override { return p.name; }
    int GetPluginMaximum(const WTPluginConnection& p) const override { return p.maxValues; }
    std::vector<WTRequest> GetPluginRequests(const WTPluginConnection& p) const override
    {
        std::vector<WTRequest> out;
        for (const WTPluginRequest& e : p.requests.entries)
            out.push_back(e.ToRequest());
        return out;
    }

    // The dialog takes mode 6 as interactive, just like mode 1, but the add operation checks the
    // query's length in mode 1 and not in 6. Tests that need a full queue therefore switch to 1,
    // and the one that outgrows the line stays in 6.
    int mode = 6;
    int32_t flags = 0x10; // stopped: no restarts in between
    // The order matters: tests use row 3 as P and the entries 0 and 1 as UTRMS and ITRMS. The
    // texts matter too, since the expected search results follow from the letters in the names,
    // descriptions and commands.
    KMXValueEntryArray values{Value("UTRMS", 4, -1, -1, "Utrms", "true RMS voltage", ":MEAS:VOLT:TRMS"),
                              Value("ITRMS", 4, -1, -1, "Itrms", "true RMS current", ":MEAS:CURR:TRMS"),
                              Value("UHAM", 4, 0, 49, "Uharm", "voltage harmonics", ":MEAS:HARM:VOLT:AMPL"),
                              Value("P", 4, -1, -1, "P", "active power", ":MEAS:POW:ACT"),
                              Value("Psum", 0, 0, 0, "Psum", "sum of the powers", "", "VAR? (0:0)")};
    std::optional<KMXValueEntryArray> selectable; // what the operations accept, when not `values`
    std::optional<wxString> query;
    std::vector<int32_t> sent;
    // Declared before `requests`, which is given a reference to it: members are built in this
    // order and destroyed in reverse, so the list exists for as long as the operations do.
    WTRequestList list;
    WTValueRequests requests{*this, list};
};

// Each test gets a fresh controller, plug-in and open dialog. The helpers act through events or
// control values and then pump the event loop, so a test can check the dialog right after a helper
// returns.
class ValueDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WTTestHooks::Activate();
        // Named before SetPlugin, which puts the name and number into the dialog's title.
        plugin.SetName("Table");
        dialog = new WTKMXCommandDialog(controller, nullptr, wxID_ANY, "Select command");
        dialog->SetPlugin(&plugin);
        dialog->Show();
        test::PumpFor(20);
    }
    void TearDown() override
    {
        // Destroy only queues a top-level window for deletion; the pumping afterwards lets that
        // happen while the controller and the plug-in, which the dialog refers to, still exist.
        dialog->Destroy();
        test::PumpFor(20);
        WTTestHooks::Deactivate();
    }

    // The user types into a page's search text; the first match shows in the fields.
    void Search(int page, const wxString& text)
    {
        // SetValue sends a text event, as typing does; ChangeValue would change the text silently
        // and no search would run.
        dialog->GetSearchBox(page)->GetSearchText()->SetValue(text);
        test::PumpFor(20);
    }
    void Choose(const char* field, int number)
    {
        // The fields are found by window name, for example "listmin" as "listminctrl". A failed
        // assertion in here ends this helper only, not the test that called it.
        auto* choice = dynamic_cast<wxChoice*>(dialog->GetParamCtrl()->FindWindow(wxString(field) + "ctrl"));
        ASSERT_NE(choice, nullptr);
        // Fails when the number is not among those offered, so it also checks the choice's
        // contents. wxChoice sends no event for a selection made by the program.
        ASSERT_TRUE(choice->SetStringSelection(wxString::Format("%d", number))) << field << " " << number;
    }
    void Click(int id)
    {
        // The event goes straight to the dialog's handler and is finished when ProcessEvent
        // returns. It does not pass through the button, so a disabled button would not stop it.
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog->FindWindow(id));
        dialog->GetEventHandler()->ProcessEvent(event);
        test::PumpFor(10);
    }
    void Activate(wxListCtrl* list, long row)
    {
        // Carries the row but does not select it. A real double click selects first, so callers
        // that depend on the selection set it themselves before this.
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        event.SetEventObject(list);
        event.m_itemIndex = row;
        list->GetEventHandler()->ProcessEvent(event);
        test::PumpFor(20);
    }
    std::vector<wxString> Received() const
    {
        std::vector<wxString> names;
        for (const WTPluginRequest& e : plugin.requests.entries)
            names.push_back(e.ToRequest().GetName());
        return names;
    }
    // Channel, first and last list index as one text; -1 stands for a field that does not apply.
    // Channel 1 with the range 31 to 49 reads "1 31 49".
    wxString Fields() const
    {
        const WTRequestParamCtrl* p = dialog->GetParamCtrl();
        return wxString::Format("%d %d %d", p->GetChannel(), p->GetListMinimum(), p->GetListMaximum());
    }
    std::vector<wxString> Rows(int page) const
    {
        std::vector<wxString> names;
        wxListCtrl* list = dialog->GetSearchBox(page)->GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
            names.push_back(list->GetItemText(row));
        return names;
    }

    Controller controller;
    WTPluginConnection plugin{1001, -1};
    WTKMXCommandDialog* dialog = nullptr;
};

} // namespace

TEST_F(ValueDialog, AddsAndRemovesValuesAndTheListAndGaugeFollow)
{
    EXPECT_EQ(dialog->GetTitle(), "Select values for plugin Table #1001");
    EXPECT_EQ(Fields(), "-1 -1 -1") << "an empty entry: every field disabled";
    EXPECT_EQ(dialog->GetGauge()->GetRange(), 512);

    // Page 0 compares the beginning of the name and ignores case: "ut" finds UTRMS but not ITRMS.
    Search(0, "ut");
    EXPECT_EQ(Rows(0), std::vector<wxString>{"UTRMS"});
    EXPECT_EQ(dialog->GetParamCtrl()->GetValue().GetValue().GetName(), "UTRMS");
    EXPECT_EQ(Fields(), "1 -1 -1") << "channels 1 to 4, 1 selected";
    Click(WTKMXCommandDialog::kAddButton);
    EXPECT_EQ(dialog->GetStatusText(), "'UTRMS1' added");
    EXPECT_EQ(Fields(), "2 -1 -1") << "the channel field moves on";
    Click(WTKMXCommandDialog::kAddButton);
    EXPECT_EQ(Received(), (std::vector<wxString>{"UTRMS1", "UTRMS2"}));

    // A list value, a backward range swapped before it goes.
    Search(1, "harmonics");
    // Found through its description, "voltage harmonics"; the word does not occur in the name
    // UHAM.
    EXPECT_EQ(dialog->GetParamCtrl()->GetValue().GetValue().GetName(), "UHAM");
    Choose("listmin", 30);
    Choose("listmax", 20);
    Click(WTKMXCommandDialog::kAddButton);
    EXPECT_EQ(dialog->GetStatusText(), "'UHAM1 (20:30)' added");
    // The channel stays and the range moves on to what is left: after 20:30 of a list ending at 49
    // the fields offer 31 to 49.
    EXPECT_EQ(Fields(), "1 31 49");

    WTRqListCtrl* shown = dialog->GetSelectedList();
    ASSERT_EQ(shown->GetItemCount(), 3);
    const wxString row2[] = {shown->GetItemText(2, 0), shown->GetItemText(2, 1), shown->GetItemText(2, 2),
                             shown->GetItemText(2, 3)};
    EXPECT_EQ(row2[0] + "|" + row2[1] + "|" + row2[2] + "|" + row2[3], "UHAM|1|20:30|V");
    const wxString query = controller.list.BuildQuery();
    EXPECT_EQ(dialog->GetGauge()->GetValue(), static_cast<int>(query.length()));
    // A list counts each of its indices: UTRMS1, UTRMS2 and the 11 indices 20 to 30 make 13
    // values, at 32 bits each 416 bits. The percentage is the query's length against 512
    // characters.
    EXPECT_EQ(dialog->GetQueueText(),
              wxString::Format("Size of queue: %.2f%% (13 values / 416 bits)", query.length() * 100.0 / 512));

    // A double click in the selected values removes every selected row.
    shown->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Rows 0 and 2 are selected and only row 2 is activated. Both must go and the unselected row
    // 1, UTRMS2, must stay; the status line ends up naming the last one removed.
    shown->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Activate(shown, 2);
    EXPECT_EQ(Received(), std::vector<wxString>{"UTRMS2"});
    EXPECT_EQ(dialog->GetStatusText(), "'UHAM1 (20:30)' removed");
    EXPECT_EQ(shown->GetItemCount(), 1);
    EXPECT_EQ(dialog->GetGauge()->GetValue(), static_cast<int>(controller.list.BuildQuery().length()));

    // Double click (or Enter) on a search page's row adds that value.
    // The click's selection comes first and shows the value in the fields.
    Search(0, "");
    wxListCtrl* page = dialog->GetSearchBox(0)->GetList();
    // The empty search lists all five values in catalogue order, which makes row 3 P.
    page->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Activate(page, 3);
    EXPECT_EQ(dialog->GetStatusText(), "'P1' added");
    EXPECT_EQ(shown->GetItemCount(), 2);
    // One 11 for each addition and one 12 for each removal: three values added, two removed by the
    // one double click, then P added.
    EXPECT_EQ(controller.sent, (std::vector<int32_t>{11, 11, 11, 12, 12, 11}));
}

TEST_F(ValueDialog, AFruitlessSearchLeavesNothingToAdd)
{
    // The value the last search showed must not stay in the fields once nothing matches.
    for (int page : {0, 1}) {
        Search(page, "ut");
        ASSERT_EQ(dialog->GetParamCtrl()->GetValue().GetValue().GetName(), "UTRMS");
        Search(page, "xyz");
        EXPECT_TRUE(Rows(page).empty());
        EXPECT_TRUE(dialog->GetParamCtrl()->GetValue().GetValue().GetName().empty()) << page;
        EXPECT_EQ(Fields(), "-1 -1 -1") << page;
        // Add with empty fields must do nothing. If the old UTRMS had stayed behind, this click
        // would request a value the user no longer sees.
        Click(WTKMXCommandDialog::kAddButton);
        EXPECT_TRUE(Received().empty()) << page;
    }
}

TEST_F(ValueDialog, FieldsAdvanceAfterEachAddition)
{
    // The three ways to move on in a list of 0 to 49. A single index steps to the next single one,
    // 0:0 to 1:1. A range goes on with the rest, 0:9 to 10:49. A range that reaches the end is
    // kept for the next channel, so 40:49 on channel 1 leads to 40:49 on channel 2.
    struct Case
    {
        int first, last;
        const char* fields; // after adding
    } cases[] = {{0, 0, "1 1 1"}, {0, 9, "1 10 49"}, {40, 49, "2 40 49"}};
    for (const Case& c : cases) {
        Search(0, "UHAM");
        Choose("listmin", c.first);
        Choose("listmax", c.last);
        Click(WTKMXCommandDialog::kAddButton);
        EXPECT_EQ(Fields(), c.fields) << c.first << ":" << c.last;
    }
    // A script variable names its index in its query: no range applies, even after a list value.
    Search(0, "Psum");
    // Psum has the list range 0 to 0 in its entry, yet the fields stay disabled, because its index
    // is already part of "VAR? (0:0)".
    EXPECT_EQ(Fields(), "-1 -1 -1");
    Click(WTKMXCommandDialog::kAddButton);
    EXPECT_EQ(dialog->GetStatusText(), "'Psum' added");
}

TEST_F(ValueDialog, SearchPagesKeepPrefixOrAnywhereMatches)
{
    // Page 0 matches the beginning of the name, page 1 any place in the name, description or
    // command. So "u" on page 1 also finds ITRMS ("true RMS current") and Psum, but not P, whose
    // texts ("active power", ":MEAS:POW:ACT") have no u.
    struct Case
    {
        int page;
        const char* text;
        std::vector<wxString> rows;
    } cases[] = {
        {0, "u", {"UTRMS", "UHAM"}},
        {1, "u", {"UTRMS", "ITRMS", "UHAM", "Psum"}},
        {1, ":meas:curr", {"ITRMS"}},
        {0, "x", {}},
        {0, "", {"UTRMS", "ITRMS", "UHAM", "P", "Psum"}},
    };
    for (const Case& c : cases) {
        Search(c.page, c.text);
        EXPECT_EQ(Rows(c.page), c.rows) << c.page << " '" << c.text << "'";
    }
    // Enter with no match does nothing; with a match the text becomes the selected row's name.
    auto enter = [this](int page) {
        wxCommandEvent event(wxEVT_TEXT_ENTER, dialog->GetSearchBox(page)->GetSearchText()->GetId());
        event.SetEventObject(dialog->GetSearchBox(page)->GetSearchText());
        dialog->GetSearchBox(page)->GetSearchText()->GetEventHandler()->ProcessEvent(event);
        test::PumpFor(20);
    };
    Search(0, "x");
    enter(0);
    EXPECT_EQ(dialog->GetSearchBox(0)->GetSearchText()->GetValue(), "x");
    // Enter replaces "harm" by the row's name, and the new text searches again: the list must
    // still hold that value afterwards.
    Search(1, "harm");
    enter(1);
    EXPECT_EQ(dialog->GetSearchBox(1)->GetSearchText()->GetValue(), "UHAM");
    EXPECT_EQ(Rows(1), std::vector<wxString>{"UHAM"});
}

// A search that finds nothing says so under the list, and names the reason a user looking for
// harmonics cannot find them: the instrument's current mode offers none (no list values).
TEST_F(ValueDialog, AFruitlessSearchSaysWhenTheModeOffersNoHarmonics)
{
    const wxString none = "No value matches.";
    const wxString noHarmonics = "No value matches. The instrument's current measuring mode offers no harmonics.";
    // A copy, because the loop below overwrites controller.values for each case and needs the full
    // set again. Of the five values only UHAM is dropped from the second set.
    auto values = controller.values;
    KMXValueEntryArray withoutLists;
    // The user script's variable (Psum) stays: it has a list index of its own in every mode.
    for (const KMXValueEntry& e : values)
        if (e.GetValue().GetListFirst() < 0 || WTRequestParamCtrl::IsScriptVariable(e))
            withoutLists.push_back(e);
    // The note depends on the result first: "trms" finds values even without lists, so nothing is
    // said. Only a search without a match gets a note, and the longer one only when the values
    // hold no lists.
    struct Case
    {
        bool lists;
        int page;
        const char* text;
        wxString note;
    } cases[] = {
        {true, 1, "harm", ""},  {true, 1, "xyz", none},         {true, 0, "", ""},
        {false, 1, "harm", noHarmonics}, {false, 0, "uh", noHarmonics}, {false, 1, "trms", ""},
        {false, 1, "", ""},
    };
    for (const Case& c : cases) {
        // The dialog works on the lists it loaded, so the new values must be in place before the
        // reload, and the search has to come after it.
        controller.values = c.lists ? values : withoutLists;
        dialog->ReloadValueLists();
        Search(c.page, c.text);
        EXPECT_EQ(dialog->GetSearchBox(c.page)->GetNoteText(), c.note) << c.lists << " '" << c.text << "'";
    }
    // A recording's values are what it holds: no word about the instrument's mode.
    controller.mode = 4;
    controller.values = withoutLists;
    dialog->ReloadValueLists();
    Search(1, "harm");
    EXPECT_EQ(dialog->GetSearchBox(1)->GetNoteText(), none);
}

namespace {

// Swallows what the connection would show the user. A failed connection is seen in this test by
// the result of ApplyDevice alone.
struct SilentInstrumentOwner : WTInstrumentOwner
{
    void ShowDeviceState(const DeviceData&, bool) override {}
    void ReportToUser(int, const wxString&) override {}
    void ShowBusy(const wxString&) override {}
};

struct NoModeOwner : WTCtrlModeOwner
{
    void ShowModeText(const wxString&) override {}
    bool IsInstrumentConnected() const override { return IsDeviceConnected(); }
    const WTPluginConnection* GetExclusivePlugin() const override { return nullptr; }
};

} // namespace

// The simulator in each measuring mode, connected as the controller connects (its command
// list, mode and user-script variables read into the value catalogue): where the mode offers
// no harmonics, a search for them says so, though the script's variables, which carry list
// indices, are among the values.
TEST_F(ValueDialog, TheSimulatorsModesWithoutHarmonicsSaySoOnBothPages)
{
    // The limits and the working directory hold for the whole process, so both are put back at the
    // end of the test.
    KMXLinkLimits::Set(wttest::GenerousLimits());
    const wxString cwd = wxGetCwd();
    // The value catalogue reads dist/kmxcommands.db below the working directory.
    ASSERT_TRUE(wxSetWorkingDirectory(wttest::AppDir()));
    // In German too, for the pictures (WT_SCREENSHOT_LANG=de).
    const auto german = test::ScreenshotLocale();
    if (german) {
        // Built again, so that every text of the picture is in German.
        dialog->Destroy();
        // Kept in the fixture's own member, so that the helpers use the new dialog and TearDown
        // destroys it.
        dialog = new WTKMXCommandDialog(controller, nullptr, wxID_ANY, _("Select command"));
        dialog->SetPlugin(&plugin);
        dialog->Show();
        test::PumpFor(20);
    }
    // Translated here, after the locale was chosen, so that the expected sentences are in the same
    // language as the dialog's.
    const wxString none = _("No value matches.");
    const wxString noHarmonics = _("No value matches. The instrument's current measuring mode offers no harmonics.");
    for (const char* model : {"KMX8", "KMX2"}) {
        for (int mode = 0; mode <= 4; ++mode) {
            const std::string where = std::string(model) + " mode " + std::to_string(mode);
            wttest::SimInstrument sim(model, std::string("Modes") + model + std::to_string(mode));
            // Set at the instrument's keys, as it were: in its own command language.
            const std::string set = ":SYST:LANG OVK\nMODE " + std::to_string(mode) + "\n";
            // Goes directly into the simulator's core, before anything is connected. The language
            // command comes first, since the MODE command after it is written in that language.
            sim.core->Receive(set.data(), set.size());
            // front() is safe to write here: the text after an assertion is evaluated only when it
            // fails, and then the list is not empty.
            ASSERT_TRUE(sim.core->GetErrors().empty()) << where << ": " << sim.core->GetErrors().front();
            NoModeOwner modeOwner;
            WTCtrlMode ctrlMode{&modeOwner};
            ctrlMode.SetMode(WTCtrlMode::kConfig);
            KMXMeasuringMode measuring;
            SilentInstrumentOwner owner;
            KMXConfigCore core;
            KMXConfigActionCtrl actions;
            KMXValueCatalogue catalogue;
            const wxString configPath = wttest::TempDir() + "/valuedialog_modes.ini";
            wxRemoveFile(configPath);
            wxFileConfig config("t", "", configPath, "", wxCONFIG_USE_LOCAL_FILE);
            {
                // In a block of its own, so that the connection ends before the config, the
                // catalogue and the other objects it was given.
                WTInstrumentConnection connection(owner, ctrlMode, measuring, catalogue, core, actions);
                connection.SetConfig(&config);
                actions.SetCore(&core);
                const DeviceData device(wxString::Format("OVK,%s,12345,4.066", model), sim.link, 38400,
                                        KMX_IF_SERIAL);
                ASSERT_EQ(connection.ApplyDevice(device), 0) << where;
                ASSERT_EQ(measuring.GetNumber(), mode) << where;
                // The case under test needs them: script variables carry list indices, and without
                // them a mode that wrongly counted them as harmonics would go unnoticed.
                ASSERT_FALSE(catalogue.GetScriptVariables().empty()) << where;
                // Copied before the device is closed and the catalogue goes out of scope; the
                // searches below run on the copy.
                controller.values = catalogue.GetValueList();
                connection.CloseDevice();
            }
            dialog->ReloadValueLists();
            // Whether the mode has list values at all, which is not the same as finding a given
            // name. In mode 1 a KMX8 has some but no UHAM, so that search gets the plain note; a
            // KMX2 has none in mode 1 and gets the one about harmonics.
            const bool harmonics = mode == 3 || (mode == 1 && std::string(model) == "KMX8");
            struct Query
            {
                int page;
                const char* text;
                bool finds; // whether the mode has such a value
            } queries[] = {
                {0, "UHAM", mode == 3},      {1, "UHAM", mode == 3},
                {0, "HIAM", false},          {1, "HIAM", false},
                {0, "harmonic", false},      {1, "harmonic", mode == 1 || mode == 3},
            };
            // "harmonic" begins no name, so page 0 never finds it, while page 1 finds it in modes
            // 1 and 3. On a KMX2 in mode 1 this means a match and no note, although the same mode
            // gives the note about harmonics for UHAM.
            for (const Query& c : queries) {
                Search(c.page, c.text);
                const bool found = dialog->GetSearchBox(c.page)->GetList()->GetItemCount() > 0;
                EXPECT_EQ(found, c.finds) << where << " page " << c.page << " '" << c.text << "'";
                EXPECT_EQ(dialog->GetSearchBox(c.page)->GetNoteText(), found ? wxString() : harmonics ? none : noHarmonics)
                    << where << " page " << c.page << " '" << c.text << "'";
                // The whole sentence in sight: broken into lines at the page's width.
                const wxWindow* note = dialog->GetSearchBox(c.page)->FindWindow("searchnote");
                ASSERT_NE(note, nullptr);
                if (!found) {
                    EXPECT_LE(note->GetPosition().x + note->GetBestSize().x,
                              dialog->GetSearchBox(c.page)->GetClientSize().x)
                        << where << " page " << c.page << " '" << c.text << "'";
                }
                // Taken only when a picture directory is set, and in mode 0, where the long note
                // is shown. Page 1 is brought to the front for the picture and page 0 put back, so
                // the later checks run as they do without pictures.
                if (mode == 0 && c.page == 1 && std::string(c.text) == "UHAM" && std::getenv("WT_SCREENSHOT_DIR")) {
                    dialog->GetNotebook()->SetSelection(1);
                    test::PumpFor(100);
                    const char* language = std::getenv("WT_SCREENSHOT_LANG");
                    test::CaptureWindow(dialog, wxString("value_dialog_no_harmonics") +
                                                    (std::getenv("GTK_THEME") ? "_dark" : "") +
                                                    (language ? wxString("_") + language : wxString()));
                    dialog->GetNotebook()->SetSelection(0);
                }
                Search(c.page, "");
            }
        }
    }
    wxSetWorkingDirectory(cwd);
    KMXLinkLimits::Restore();
}

TEST_F(ValueDialog, OneValuePluginsReplaceAndARefusedReplacementKeepsTheOldValue)
{
    plugin.maxValues = 1;
    Search(0, "UTRMS");
    Click(WTKMXCommandDialog::kAddButton);
    Search(0, "ITRMS");
    Click(WTKMXCommandDialog::kAddButton);
    EXPECT_EQ(dialog->GetStatusText(), "'UTRMS1' replaced by 'ITRMS1'");
    EXPECT_EQ(Received(), std::vector<wxString>{"ITRMS1"});

    // The controller no longer offers P: the replacement is refused and ITRMS comes back.
    controller.selectable = KMXValueEntryArray{controller.values[0], controller.values[1]};
    Search(0, "P");
    Click(WTKMXCommandDialog::kAddButton);
    EXPECT_EQ(Received(), std::vector<wxString>{"ITRMS1"});
    EXPECT_EQ(dialog->GetStatusText(), "'P1' could not be added; 'ITRMS1' is kept.");
    EXPECT_EQ(dialog->GetSelectedList()->GetItemCount(), 1);

    // The query has no room for the new value even with the old one gone (interactive mode
    // checks the limit): the box, the queue-full line, and the old value is back.
    controller.selectable.reset();
    controller.mode = 1;
    // The controller's own value fills the line to the last character it can.
    const size_t before = controller.list.BuildQuery().length();
    // Tries a filler as long as the free room and shortens it by one character until the query
    // grows. The length that fits is not known beforehand, because the query needs some characters
    // around a value; an unchanged length means the filler was refused.
    for (size_t n = WTRequestList::kMaxQueryLength - before; n > 0 && controller.list.BuildQuery().length() == before;
         --n) {
        WTRequest filler;
        filler.Set("FILL", wxString('X', n), kAll, 2, "", -1, -1, -1);
        controller.list.AddForController(filler);
    }
    // Fewer than 5 characters are left, otherwise the refusal below would not be certain to come
    // from the full line.
    ASSERT_GT(controller.list.BuildQuery().length(), size_t(WTRequestList::kMaxQueryLength - 5));
    // Drops the boxes recorded so far, so that the single one counted below belongs to this
    // addition.
    WTTestHooks::TakeRecords();
    Search(0, "UHAM");
    Click(WTKMXCommandDialog::kAddButton);
    const auto boxes = WTTestHooks::TakeRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.StartsWith("No more values can be requested."));
    EXPECT_EQ(dialog->GetStatusText(), "'UHAM1 (0:49)' cannot be added, because the request queue is full.");
    EXPECT_EQ(Received(), std::vector<wxString>{"ITRMS1"});
}

TEST_F(ValueDialog, PluginsAtTheirMaximumAboveOneAreRefusedWithABox)
{
    plugin.maxValues = 2;
    for (const char* name : {"UTRMS", "ITRMS", "P"}) {
        Search(0, name);
        Click(WTKMXCommandDialog::kAddButton);
    }
    EXPECT_EQ(Received(), (std::vector<wxString>{"UTRMS1", "ITRMS1"}));
    const auto boxes = WTTestHooks::TakeRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.StartsWith("This plugin can receive at most 2 measuring values."));
    EXPECT_EQ(dialog->GetStatusText(),
              "'P1' cannot be added, because the plugin already receives its maximum number of measuring values.");
    // After a successful addition the channel would have gone on to 2; a refused one leaves the
    // fields as they were, so the user can try again.
    EXPECT_EQ(Fields(), "1 -1 -1") << "no field advance";
}

TEST_F(ValueDialog, TheGaugeStaysWithinItsRange)
{
    // The bar stops at its end but the text tells the real size: 700 characters show as 512 on the
    // gauge and as 700 * 100 / 512 = 136.72% beside it.
    struct Case
    {
        int length;
        int gauge;
        const char* percent;
    } cases[] = {{128, 128, "25.00%"}, {512, 512, "100.00%"}, {700, 512, "136.72%"}};
    for (const Case& c : cases) {
        controller.query = wxString('A', c.length);
        dialog->RefreshList();
        EXPECT_EQ(dialog->GetGauge()->GetValue(), c.gauge) << c.length;
        EXPECT_TRUE(dialog->GetQueueText().StartsWith(wxString("Size of queue: ") + c.percent))
            << dialog->GetQueueText();
    }
    // How a real list outgrows the line: while idle the operations do not check its length.
    controller.query.reset();
    // The queries alone take 10 * 14 + 30 * 15 = 590 characters, more than the 512 of the line.
    // Each value joins the controller's list before it is requested, because the operations accept
    // only values found there.
    for (int i = 0; i < 40; ++i) {
        controller.values.push_back(Value("", 0, -1, -1));
        controller.values.back().GetValue().SetName(wxString::Format("V%d", i));
        controller.values.back().SetQuery(wxString::Format("LONGQUERYNAME%d", i));
        WTRequest r;
        r.SetFromValue(controller.values.back(), -1, -1, -1);
        ASSERT_EQ(controller.requests.AddValue(r, &plugin, false), 0);
    }
    ASSERT_GT(controller.list.BuildQuery().length(), 512u);
    Search(0, "P");
    Click(WTKMXCommandDialog::kAddButton);
    EXPECT_EQ(dialog->GetGauge()->GetValue(), 512);
    // The 40 values from the loop and P, at 32 bits each.
    EXPECT_TRUE(dialog->GetQueueText().Contains("(41 values / 1312 bits)")) << dialog->GetQueueText();
}

TEST_F(ValueDialog, OutsideNamesShowAsPlainText)
{
    controller.values.push_back(Value("A&B<b>", 0, -1, -1, "", "", "", "VAR? (1:1)"));
    plugin.SetName("P&Q <i>x</i>");
    // The title was made in SetUp with the old name, so the plug-in is set again. In wx labels "&"
    // can mark a shortcut key and "<i>" can be markup; here both have to appear as they are.
    dialog->SetPlugin(&plugin);
    EXPECT_EQ(dialog->GetTitle(), "Select values for plugin P&Q <i>x</i> #1001");
    Search(0, "A&");
    ASSERT_EQ(Rows(0), std::vector<wxString>{"A&B<b>"});
    Click(WTKMXCommandDialog::kAddButton);
    EXPECT_EQ(dialog->GetStatusText(), "'A&B<b>' added");
    EXPECT_EQ(dialog->GetSelectedList()->GetItemText(0, 0), "A&B<b>");
}

TEST_F(ValueDialog, SelectionsInTheSelectedValuesStayInTheList)
{
    Search(0, "UTRMS");
    Click(WTKMXCommandDialog::kAddButton);
    int selected = 0;
    // List events travel up to the parent windows, so one that left the selected values would be
    // counted here. The search pages' lists send the same type, hence the check of the sender, and
    // Skip lets the dialog's own handling go on.
    dialog->Bind(wxEVT_LIST_ITEM_SELECTED, [&](wxListEvent& e) {
        if (e.GetEventObject() == dialog->GetSelectedList())
            ++selected;
        e.Skip();
    });
    dialog->GetSelectedList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    test::PumpFor(20);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(dialog->GetParamCtrl()->GetValue().GetValue().GetName(), "UTRMS");
}

TEST_F(ValueDialog, ARecordingsValuesUseTheRecordedLayout)
{
    // A viewed recording: each value's channel count is its recorded channel.
    controller.mode = 5;
    controller.values = {Value("UTRMS", 3, -1, -1), Value("UHAM", 2, 0, 9)};
    // Mode and values changed after SetUp, so the plug-in is set again to have the pages built in
    // the recorded layout.
    dialog->SetPlugin(&plugin);
    wxListCtrl* list = dialog->GetSearchBox(0)->GetList();
    wxString headings;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        // The mask has to be set before the call: it tells GetColumn which parts of the item to
        // fill in.
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, item);
        headings << item.GetText() << "|";
    }
    EXPECT_EQ(headings, "OVK|Channel|List minimum|List maximum|");
    EXPECT_EQ(list->GetItemText(1, 1) + " " + list->GetItemText(1, 2) + " " + list->GetItemText(1, 3), "2 0 9");
    Search(0, "UTRMS");
    auto* channels = dynamic_cast<wxChoice*>(dialog->GetParamCtrl()->FindWindow("suffixctrl"));
    ASSERT_NE(channels, nullptr);
    // In a recording the 3 is the channel itself, not a count: the choice offers that one entry
    // instead of 1 to 3.
    EXPECT_EQ(channels->GetCount(), 1u);
    EXPECT_EQ(Fields(), "3 -1 -1");
}

TEST(RqListCtrl, CellTexts)
{
    // A channel of -1 or 0 leaves its cell empty, and so does a list starting at -1. The unit is
    // shown with the blank it was given. Column 4 lies past the last real column and gives
    // "Error!".
    struct Case
    {
        int channel, first, last;
        const char* cells; // value|channel|list|unit|column 4
    } cases[] = {{-1, -1, -1, "U||| V|Error!"}, {0, -1, -1, "U||| V|Error!"}, {3, 0, 9, "U|3|0:9| V|Error!"}};
    for (const Case& c : cases) {
        WTRequest r;
        r.Set("U", "U", kAll, 2, " V", c.channel, c.first, c.last);
        wxString cells;
        for (long column = 0; column < 5; ++column)
            cells << (column ? "|" : "") << WTRqListCtrl::CellText(r, column);
        EXPECT_EQ(cells, c.cells) << c.channel;
    }
}
