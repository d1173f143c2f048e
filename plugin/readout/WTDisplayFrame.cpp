/*
 * Shows the newest record of the source as lines of text and redraws a line only when its text
 * changes. OnNewData reads the record into a buffer, and SetValues deals it out to the entries in
 * list order. LoadConfig applies the background and the pause state at once but only keeps the
 * stored entries in `kept`; OnRequestListChanged matches them to the requests by position, so the
 * configuration has to be loaded before the requests arrive. Changes to the source or the requests
 * end in OnNewData, so that the lines are filled without waiting for the next refresh.
 */
#include "plugin/readout/WTDisplayFrame.h"

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/WTPlugSrc.h"
#include "plugin/readout/WTDisplayRqList.h"
#include "appbase/modal/WTModal.h"

#include <cmath>

#include <wx/colordlg.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

namespace ovk {

WTDisplayFrame::WTDisplayFrame()
    : WTSharedPluginFrame(_("Display"), wxDefaultSize)
{
    SetPackageIcon("plugin_readout");
    CreateBars();
    list = new WTDisplayRqList(this);
    list->SetMargins(5, 10);
    // The display area takes the theme's colours until the user chooses a background.
    SetBackgroundColour(list->GetBackgroundColour());
    // The frame is drawn behind the list at every repaint (some 8 % of the display's time
    // while values change went into looking up the theme for it).
    KeepThemeDefaults();
    // A background the user chose survives a change of theme; otherwise the frame takes the new
    // window colour. Skip() lets the event go on to the handlers that would have had it without
    // this one.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        if (!list->HasChosenBackground()) {
            DropThemeDefaults();
            SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
            KeepThemeDefaults();
        }
        event.Skip();
    });
}

wxMenuBar* WTDisplayFrame::MakeMenuBar()
{
    wxMenuBar* bar = WTSharedPluginFrame::MakeMenuBar();
    auto* view = new wxMenu;
    // The same id as the toolbar's pause button, so both end in one case of OnMenu, which keeps
    // their check marks alike.
    view->AppendCheckItem(kCmdPause, _("Pause display"));
    view->AppendSeparator();
    view->Append(kCmdFontForAll, _("Select font for all values"));
    view->Append(kCmdColourForAll, _("Select font color for all values"));
    bar->Append(view, _("View"));
    return bar;
}

wxToolBar* WTDisplayFrame::MakeToolBar()
{
    wxToolBar* tools = WTSharedPluginFrame::MakeToolBar();
    tools->AddSeparator();
    tools->AddTool(kCmdPause, _("Update"), LoadToolIcon("pause.png"), _("Pauses / continues the display"),
                   wxITEM_CHECK);
    return tools;
}

void WTDisplayFrame::SetDisplayBackground(const wxColour& colour)
{
    // The colour is set between these two calls, as in the theme handler of the constructor; keep
    // the three in this order. The list gets the colour as well, since the frame lies behind it.
    DropThemeDefaults();
    SetBackgroundColour(colour);
    KeepThemeDefaults();
    list->SetDisplayBackground(colour, true);
    Refresh();
}

void WTDisplayFrame::OnMenu(wxCommandEvent& event)
{
    OnCommand(event);
    switch (event.GetId()) {
    case kCmdBackground: {
        wxColourData data;
        data.SetColour(GetBackgroundColour());
        wxColourDialog dialog(this, &data);
        if (WTShowModal(dialog) == wxID_OK)
            SetDisplayBackground(dialog.GetColourData().GetColour());
        break;
    }
    case kCmdPause:
        paused = event.IsChecked();
        // The command may come from the menu or the toolbar, so both are set to the new state,
        // whichever was clicked.
        if (wxToolBar* tools = GetToolBar())
            tools->ToggleTool(kCmdPause, paused);
        if (wxMenuBar* bar = GetMenuBar())
            if (wxMenuItem* item = bar->FindItem(kCmdPause))
                item->Check(paused);
        // Records that came in during the pause were not shown, so the newest one is read now
        // instead of at the next refresh.
        if (!paused)
            OnNewData();
        break;
    case kCmdFontForAll:
        list->SelectFontForAll();
        break;
    case kCmdColourForAll:
        list->SelectColourForAll();
        break;
    default:
        break;
    }
}

void WTDisplayFrame::OnNewData()
{
    // Only lines whose values changed are drawn again: nothing while paused or while the
    // values stand still.
    ++reads;
    WTPlugSrc* src = WTPlugApp::Get().GetSource();
    const int count = src ? src->GetCount() : 0;
    // Without a source or a record every value becomes NaN. This comes before the test for the
    // pause, so a paused display is cleared too.
    if (count <= 0) {
        SetValues({}, 0);
        return;
    }
    if (paused)
        return;
    // The record may hold more values than the value list (or fewer): the buffer takes what
    // the record has, and the entries read only the value list's columns of it.
    const int columns = src->GetColumnCount();
    // The 0 keeps a negative count from turning into a huge size. With 3 columns in the value list
    // and 5 values in the record the buffer holds 5, and SetValues reads the first 3.
    std::vector<double> v(size_t(std::max({columns, src->GetValueCount(count - 1), 0})), std::nan(""));
    // A read that fails may have filled part of the buffer, so all of it goes back to NaN.
    if (!v.empty() && !src->GetRecord(count - 1, v.data()))
        std::fill(v.begin(), v.end(), std::nan(""));
    SetValues(v, size_t(std::max(columns, 0)));
}

void WTDisplayFrame::SetValues(const std::vector<double>& v, size_t columns)
{
    // The same value, NaN included, leaves its line alone; so does a new value that reads as
    // the one on screen.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    // The position runs on from entry to entry: a first entry with one value takes `v[0]`, and a
    // second with three takes `v[1]` to `v[3]`. The entries must therefore stand in the order of
    // the value list's columns. Values past the end become NaN.
    size_t at = 0;
    auto& entries = list->GetEntries();
    for (size_t n = 0; n < entries.size(); ++n) {
        bool changed = false;
        for (double& value : entries[n].values) {
            const double next = at < columns && at < v.size() ? v[at++] : std::nan("");
            if (!same(value, next)) {
                value = next;
                changed = true;
            }
        }
        // The new value is already stored even if its text reads the same, so the next comparison
        // is with the latest value and not with the one last drawn.
        if (changed && list->TextsChanged(n)) {
            list->RefreshRow(n);
            ++valueRedraws;
        }
    }
}

void WTDisplayFrame::OnSourceChanged(WTEvent& event)
{
    WTSharedPluginFrame::OnSourceChanged(event);
    // The old source's values must not stay on screen. While the display is paused, OnNewData puts
    // no new ones in, and the lines stay at NaN until it goes on.
    list->SetAllValues(std::nan(""));
    list->RefreshAll();
    // A new source may hold records already (the rows kept from a recording): their last one
    // is shown now, not only once a run starts the refresh timer.
    OnNewData();
}

void WTDisplayFrame::OnRequestListChanged(WTRqListChangeEvent& event)
{
    WTSharedPluginFrame::OnRequestListChanged(event);
    const std::vector<WTRequest>& added = event.GetChanged();
    // With flag 0 the requests in the event become new entries, and the i-th takes the i-th stored
    // element; those beyond the stored ones keep their defaults. With other flags the stored
    // elements go to the entries already in the list, again by position.
    if (event.GetFlag() == 0) {
        std::vector<WTDisplayEntry> made;
        for (size_t i = 0; i < added.size(); ++i) {
            WTDisplayEntry e(added[i]);
            if (i < kept.size())
                e.ReadXml(&kept[i]);
            made.push_back(e);
        }
        list->AddEntries(made);
    } else {
        auto& entries = list->GetEntries();
        for (size_t i = 0; i < entries.size() && i < kept.size(); ++i) {
            entries[i].ReadXml(&kept[i]);
            // The stored font may differ from the one the entry was laid out with, so its layout
            // is worked out again.
            list->LayoutEntry(entries[i]);
        }
    }
    list->UpdateIndices();
    // Dropped once used, or requests added later would take the fonts and colours of these stored
    // entries.
    kept.clear();
    OnNewData();
}

void WTDisplayFrame::OnRequestRangesChanged(WTRqListChangeEvent& event)
{
    WTSharedPluginFrame::OnRequestRangesChanged(event);
    // The entries and their indices are brought up to date before the values are read, because
    // SetValues relies on how many values each entry holds.
    list->ApplyChanges(event.GetChanged());
    list->UpdateIndices();
    OnNewData();
}

void WTDisplayFrame::SaveConfig(TiXmlElement* config)
{
    for (const WTDisplayEntry& e : list->GetEntries()) {
        TiXmlElement element("request_display");
        e.WriteXml(&element);
        // InsertEndChild adds a copy, so the local element may go out of scope. The elements are
        // written in list order, which is how they are matched to the requests after loading.
        config->InsertEndChild(element);
    }
    // Only a background the user chose is stored; the theme's follows the theme where the
    // configuration is opened.
    if (list->HasChosenBackground()) {
        const wxColour bg = list->GetBackgroundColour();
        TiXmlElement background("background");
        background.SetAttribute("red", bg.Red());
        background.SetAttribute("green", bg.Green());
        background.SetAttribute("blue", bg.Blue());
        config->InsertEndChild(background);
    }
    TiXmlElement state("state");
    state.SetAttribute("paused", paused ? 1 : 0);
    config->InsertEndChild(state);
}

void WTDisplayFrame::LoadConfig(const TiXmlElement* config)
{
    // Cleared even when there is no configuration, so that elements from an earlier load are not
    // applied to new requests.
    kept.clear();
    if (!config)
        return;
    for (const TiXmlElement* e = config->FirstChildElement("request_display"); e;
         e = e->NextSiblingElement("request_display"))
        kept.push_back(*e);
    if (const TiXmlElement* b = config->FirstChildElement("background")) {
        // Starting at -1 makes a missing attribute fail the range test below, so a background with
        // only some of its components is ignored as a whole.
        int r = -1, g = -1, bl = -1;
        b->QueryIntAttribute("red", &r);
        b->QueryIntAttribute("green", &g);
        b->QueryIntAttribute("blue", &bl);
        if (r >= 0 && r <= 255 && g >= 0 && g <= 255 && bl >= 0 && bl <= 255)
            SetDisplayBackground(wxColour(r, g, bl));
    }
    if (const TiXmlElement* s = config->FirstChildElement("state")) {
        int p = 0;
        if (s->QueryIntAttribute("paused", &p) == TIXML_SUCCESS)
            paused = p != 0;
    }
}

// Gives one line per fact, a key and its value parted by a tab, for the "display" test command. An
// entry's "text" lines repeat its index, so that they can be matched to it.
wxString WTDisplayFrame::Describe() const
{
    wxString out;
    auto line = [&](const wxString& key, const wxString& value) { out << key << "\t" << value << "\n"; };
    auto rgb = [](const wxColour& c) { return wxString::Format("%d %d %d", c.Red(), c.Green(), c.Blue()); };
    size_t n = 0;
    for (const WTDisplayEntry& e : list->GetEntries()) {
        const wxFont& f = e.font;
        line("entry", wxString::Format("%zu\t", n) + rgb(list->ColourOf(e)) + "\t" +
                          wxString::Format("%d\t%d\t%d\t%d\t", f.GetPointSize(), int(f.GetWeight()),
                                           f.GetUnderlined() ? 1 : 0, e.itemHeight) +
                          wxString::Format("%d\t", e.lineHeight) + f.GetFaceName() +
                          (e.colour.IsOk() ? "\tchosen" : "\ttheme"));
        for (const wxString& t : list->TextsOf(e))
            line("text", wxString::Format("%zu\t", n) + t);
        ++n;
    }
    line("entries", wxString::Format("%zu", n));
    line("selection", wxString::Format("%d", list->GetSelection()));
    line("background", rgb(GetBackgroundColour()));
    line("listbackground", rgb(list->GetBackgroundColour()));
    line("chosenbackground", list->HasChosenBackground() ? "1" : "0");
    line("paused", paused ? "1" : "0");
    line("redraws", wxString::Format("%ld", list->GetRedrawCount()));
    // Counts the calls of OnNewData, including those that stop because of the pause;
    // "valueredraws" counts the lines SetValues had redrawn. Comparing the two shows whether
    // unchanged values are left alone.
    line("reads", wxString::Format("%ld", reads));
    line("valueredraws", wxString::Format("%ld", valueRedraws));
    const wxFont& own = list->GetFont();
    line("windowfont", wxString::Format("%d\t", own.GetPointSize()) + own.GetFaceName());
    line("kept", wxString::Format("%zu", kept.size()));
    const wxToolBar* tools = GetToolBar();
    line("pausetool", tools && tools->GetToolState(kCmdPause) ? "1" : "0");
    line("listfont", list->GetListFont().IsOk() ? wxString::Format("%d", list->GetListFont().GetPointSize()) : "none");
    line("listcolour", list->GetListColour().IsOk() ? rgb(list->GetListColour()) : "none");
    line("title", GetTitle());
    line("enabled", IsEnabled() ? "1" : "0");
    return out;
}

} // namespace ovk
