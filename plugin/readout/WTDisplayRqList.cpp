/*
 * Keeps a vector of display entries and paints them as lines of text, each with a label, its
 * values, a font and a colour. Entries arrive through AddEntry or are reshaped by ApplyChanges;
 * LayoutEntry then measures them, and OnMeasureItem and OnDrawItem work from the stored heights.
 * The texts are built anew by TextsOf for each paint and each check for changes, and both store
 * the result in the entry's `drawn`. Any font or colour picked also becomes the list's default,
 * which AddEntry gives to later entries that bring none. Whatever alters a label, font or value
 * count must lay the entry out again before the redraw.
 */
#include "plugin/readout/WTDisplayRqList.h"

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/gui/WTPluginFrame.h"
#include "plugin/framework/gui/WTTextLine.h"
#include "plugin/readout/WTDisplayFrame.h"
#include "appbase/modal/WTModal.h"

#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/fontdlg.h>
#include <wx/menu.h>
#include <wx/settings.h>

namespace ovk {

WTDisplayRqList::WTDisplayRqList(WTDisplayFrame* owner)
    : wxVListBox(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "wxVListBox")
    , frame(owner)
{
    SetItemCount(0);
    TakeSystemAttributes();
    // A new theme can change the default font and colours, so the attributes are taken before the
    // entries are measured again. RefreshAll, unlike a plain Refresh, makes the base class work
    // out the visible lines from the new heights. Skip lets other handlers see the event too.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        TakeSystemAttributes();
        for (WTDisplayEntry& e : entries)
            LayoutEntry(e);
        RefreshAll();
        event.Skip();
    });
    Bind(wxEVT_RIGHT_DOWN, &WTDisplayRqList::OnRightDown, this);
    Bind(wxEVT_MENU, &WTDisplayRqList::OnMenu, this, kCmdChangeFont);
    Bind(wxEVT_MENU, &WTDisplayRqList::OnMenu, this, kCmdChangeColour);
    Bind(wxEVT_MENU, &WTDisplayRqList::OnMenu, this, kCmdRemove);
}

void WTDisplayRqList::Refresh(bool eraseBackground, const wxRect* rect)
{
    ++redraws;
    wxVListBox::Refresh(eraseBackground, rect);
}

void WTDisplayRqList::TakeSystemAttributes()
{
    // A list box without a font or colours of its own asks the toolkit for its defaults on
    // every paint, and on this toolkit that builds and destroys a native list widget each
    // time. The list takes them once, and again when the system's theme changes.
    SetOwnFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    if (!chosenBackground)
        SetOwnBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // Comes after the background, because DefaultTextColour judges the text against the background
    // now set.
    SetOwnForegroundColour(DefaultTextColour());
}

void WTDisplayRqList::SetDisplayBackground(const wxColour& colour, bool chosen)
{
    // With `chosen` set, TakeSystemAttributes leaves this background alone at the next theme
    // change; otherwise the theme's colour replaces it then.
    chosenBackground = chosen;
    SetOwnBackgroundColour(colour);
    SetOwnForegroundColour(DefaultTextColour());
    RefreshAll();
}

wxColour WTDisplayRqList::DefaultTextColour() const
{
    const wxColour theme = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const wxColour back = GetBackgroundColour();
    // The theme's text colour is used only if it lies on the other side of 0.5 luminance from the
    // background. On a background of 10 20 30, black theme text fails the test and the light grey
    // is taken; on 250 250 250, light theme text gives way to black.
    if (back.IsOk() && back.GetLuminance() < 0.5)
        return theme.GetLuminance() >= 0.5 ? theme : wxColour(238, 238, 236);
    return theme.GetLuminance() < 0.5 ? theme : *wxBLACK;
}

wxColour WTDisplayRqList::ColourOf(const WTDisplayEntry& entry) const
{
    return entry.colour.IsOk() ? entry.colour : GetForegroundColour();
}

// Measures with the entry's own font, or the list's if it has none. A plain value takes one line;
// a list value takes its label line and one line per element. With a text height of 16, a plain
// value gets 16 + 5 = 21 pixels and a list of three gets 4 * 16 + 5 = 69.
void WTDisplayRqList::LayoutEntry(WTDisplayEntry& entry)
{
    entry.label = entry.request.GetLabel(-1) + ": ";
    wxClientDC dc(this);
    dc.SetFont(entry.font.IsOk() ? entry.font : GetFont());
    int w = 0, h = 0;
    dc.GetTextExtent(entry.label, &w, &h);
    entry.lineHeight = h;
    const int values = entry.request.GetValueCount();
    entry.itemHeight = values < 2 ? h : (values + 1) * h;
    entry.itemHeight += 5;
}

int WTDisplayRqList::AddEntry(const WTDisplayEntry& given)
{
    WTDisplayEntry entry = given;
    // Without a colour the user chose the entry keeps none and is drawn in the default text
    // colour, which follows the theme.
    if (!entry.colour.IsOk() && listColour.IsOk())
        entry.colour = listColour;
    // The entry ends up with a concrete font, so a later change of the system font does not alter
    // lines already there.
    if (!entry.font.IsOk())
        entry.font = listFont.IsOk() ? listFont : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // A negative count becomes zero before the cast, which would otherwise turn it into a huge
    // size.
    entry.values.assign(size_t(std::max(entry.request.GetValueCount(), 0)), 0.0);
    LayoutEntry(entry);
    entries.push_back(entry);
    SetItemCount(entries.size());
    Refresh();
    return int(entries.size()) - 1;
}

void WTDisplayRqList::AddEntries(const std::vector<WTDisplayEntry>& list)
{
    for (const WTDisplayEntry& e : list)
        AddEntry(e);
    Refresh();
}

// AddEntry and ApplyChanges do not work out `firstValue`, which TextsOf needs to format each
// value, so this has to run after them and whenever the positions of the requests change.
void WTDisplayRqList::UpdateIndices()
{
    // The values are written without their unit: the label names it once ("ITRMS1 (A): 4.08"),
    // also for a zero, a missing value or an integer, whose texts would carry none.
    WTPlugApp& app = WTPlugApp::Get();
    for (WTDisplayEntry& e : entries)
        e.firstValue = app.IndexOfRequest(e.request);
}

// Takes each record that matches an entry as the old request and the one after it as the new. Two
// list ranges change the entry in place, so it keeps its font and colour; otherwise the entry is
// erased. For example, 0..9 followed by 0..4 shrinks the line, while 0..9, 0..4, 0..9, 6..9 leaves
// 0..4 and inserts 6..9 after it.
void WTDisplayRqList::ApplyChanges(const std::vector<WTRequest>& records)
{
    size_t p = 0;
    while (p < records.size()) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const WTDisplayEntry& e) { return e.request == records[p]; });
        // A record that matches no entry is passed over singly, so the next record is tried as an
        // old request in its turn.
        if (it == entries.end()) {
            ++p;
            continue;
        }
        const bool pair = p + 1 < records.size();
        if (pair && records[p].GetMinList() >= 0 && records[p + 1].GetMinList() >= 0) {
            // Copied before SetRange overwrites it, since the test for a split compares the old
            // range with the third record.
            const WTRequest before = it->request;
            it->request.SetRange(records[p + 1].GetMinList(), records[p + 1].GetMaxList());
            it->values.resize(size_t(std::max(it->request.GetValueCount(), 0)), 0.0);
            LayoutEntry(*it);
            // `before` on the left: an unset record equals anything from that side.
            if (p + 3 < records.size() && before == records[p + 2]) {
                // The old range was split in two: the second part gets a line of its own.
                WTDisplayEntry second = *it;
                second.request.SetRange(records[p + 3].GetMinList(), records[p + 3].GetMaxList());
                second.values.resize(size_t(std::max(second.request.GetValueCount(), 0)), 0.0);
                LayoutEntry(second);
                entries.insert(it + 1, second);
                p += 4;
            } else {
                p += 2;
            }
        } else {
            entries.erase(it);
            p += 2;
        }
    }
    SetItemCount(entries.size());
    Refresh();
}

// Returns nothing when the dialog is cancelled, so the callers can leave the entry and the list
// defaults as they were.
std::optional<wxFont> WTDisplayRqList::AskFont(const wxFont& start)
{
    wxFontData data;
    data.SetInitialFont(start.IsOk() ? start : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    wxFontDialog dialog(this, data);
    if (WTShowModal(dialog) != wxID_OK)
        return std::nullopt;
    return dialog.GetFontData().GetChosenFont();
}

std::optional<wxColour> WTDisplayRqList::AskColour(const wxColour& start)
{
    wxColourData data;
    // An entry without a colour of its own starts the dialog at the default text colour, the one
    // it is drawn in.
    data.SetColour(start.IsOk() ? start : GetForegroundColour());
    wxColourDialog dialog(this, &data);
    if (WTShowModal(dialog) != wxID_OK)
        return std::nullopt;
    return dialog.GetColourData().GetColour();
}

// Replaces fonts picked for single lines as well, and measures every entry again because its
// height depends on the font.
void WTDisplayRqList::ApplyFontForAll(const wxFont& font)
{
    listFont = font;
    for (WTDisplayEntry& e : entries) {
        e.font = font;
        LayoutEntry(e);
    }
    RefreshAll();
}

void WTDisplayRqList::ApplyColourForAll(const wxColour& colour)
{
    listColour = colour;
    for (WTDisplayEntry& e : entries)
        e.colour = colour;
    RefreshAll();
}

void WTDisplayRqList::SelectFontForAll()
{
    if (auto font = AskFont(listFont))
        ApplyFontForAll(*font);
}

void WTDisplayRqList::SelectColourForAll()
{
    if (auto colour = AskColour(listColour))
        ApplyColourForAll(*colour);
}

void WTDisplayRqList::ApplyEntryFont(WTDisplayEntry& entry, const wxFont& font)
{
    entry.font = font;
    // The last font picked for one line becomes the default for lines added later; other existing
    // lines keep theirs.
    listFont = font;
    LayoutEntry(entry);
    RefreshAll();
}

void WTDisplayRqList::ApplyEntryColour(WTDisplayEntry& entry, const wxColour& colour)
{
    entry.colour = colour;
    listColour = colour;
    RefreshAll();
}

bool WTDisplayRqList::ChangeEntryFont(WTDisplayEntry& entry)
{
    auto font = AskFont(entry.font);
    if (!font)
        return false;
    ApplyEntryFont(entry, *font);
    return true;
}

bool WTDisplayRqList::ChangeEntryColour(WTDisplayEntry& entry)
{
    auto colour = AskColour(entry.colour);
    if (!colour)
        return false;
    ApplyEntryColour(entry, *colour);
    return true;
}

// Only the height of the point counts. A point below the last line leaves the selection as it was.
void WTDisplayRqList::SelectAt(const wxPoint& pos)
{
    const int n = VirtualHitTest(pos.y);
    if (n != wxNOT_FOUND)
        SetSelection(n);
}

// Points into `entries`, so the result must not be kept across an insertion or removal. It is null
// when nothing is selected or the selection lies past the end.
WTDisplayEntry* WTDisplayRqList::Selected()
{
    const int n = GetSelection();
    return n >= 0 && size_t(n) < entries.size() ? &entries[size_t(n)] : nullptr;
}

void WTDisplayRqList::OnRightDown(wxMouseEvent& event)
{
    // Selecting first makes the menu act on the line under the pointer, because OnMenu looks only
    // at the selection.
    SelectAt(event.GetPosition());
    wxMenu menu;
    menu.Append(kCmdRequestValue, _("Request value"));
    // This command is not bound in the list, so it travels up to the parent window as command
    // events do.
    menu.Append(kCmdChangeBackground, _("Change background"));
    menu.AppendSeparator();
    menu.Append(kCmdRemove, _("Remove this value"));
    menu.Append(kCmdChangeFont, _("Change font"));
    menu.Append(kCmdChangeColour, _("Change font color"));
    PopupMenu(&menu, event.GetPosition());
}

void WTDisplayRqList::OnMenu(wxCommandEvent& event)
{
    WTDisplayEntry* e = Selected();
    switch (event.GetId()) {
    case kCmdChangeFont:
        if (e)
            ChangeEntryFont(*e);
        Refresh();
        break;
    case kCmdChangeColour:
        if (e)
            ChangeEntryColour(*e);
        Refresh();
        break;
    case kCmdRemove:
        // The line goes when the controller answers with the changed ranges.
        if (e)
            WTPlugApp::Get().RemoveRequest(e->request);
        break;
    default:
        event.Skip();
        break;
    }
}

// Returns at least the label, so callers may take the first text unchecked. A plain value shares
// the label's line; the elements of a list follow as separate texts, element i formatted with
// index `firstValue` + i. The loop stops at the shorter of the request's count and the values
// held.
std::vector<wxString> WTDisplayRqList::TextsOf(const WTDisplayEntry& e)
{
    WTValueList& values = WTPlugApp::Get().GetValueList();
    std::vector<wxString> out;
    const int c = e.request.GetValueCount();
    if (c < 2) {
        out.push_back(e.label + (e.values.empty() ? wxString() : values.Format(e.firstValue, e.values[0])));
        return out;
    }
    out.push_back(e.label);
    for (int i = 0; i < c && size_t(i) < e.values.size(); ++i)
        out.push_back(values.Format(e.firstValue + i, e.values[size_t(i)]));
    return out;
}

// Changes the numbers only; the caller has to see to the redraw, for which TextsChanged tells the
// lines affected.
void WTDisplayRqList::SetAllValues(double v)
{
    for (WTDisplayEntry& e : entries)
        std::fill(e.values.begin(), e.values.end(), v);
}

// wxVListBox adds its own margins to this height.
wxCoord WTDisplayRqList::OnMeasureItem(size_t n) const
{
    return n < entries.size() ? entries[n].itemHeight : 0;
}

void WTDisplayRqList::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t) const
{
    // A selected line is not highlighted: the display is for reading values.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(rect);
}

// A true result is given once per change, as the new texts are stored at once. The caller must
// therefore redraw the line when it gets one.
bool WTDisplayRqList::TextsChanged(size_t n)
{
    if (n >= entries.size())
        return false;
    std::vector<wxString> texts = TextsOf(entries[n]);
    if (texts == entries[n].drawn)
        return false;
    entries[n].drawn = std::move(texts);
    return true;
}

void WTDisplayRqList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    if (n >= entries.size())
        return;
    const WTDisplayEntry& e = entries[n];
    dc.SetFont(e.font);
    dc.SetTextForeground(ColourOf(e));
    const std::vector<wxString> texts = const_cast<WTDisplayRqList*>(this)->TextsOf(e);
    // Storing what is painted here keeps TextsChanged from reporting the same texts again after a
    // paint that had another cause.
    e.drawn = texts;
    if (e.request.GetValueCount() < 2) {
        WTDrawTextLine(dc, texts.front(), rect.x, rect.y);
        return;
    }
    WTDrawTextLine(dc, texts.front(), rect.x, rect.y);
    // The 5 extra pixels from LayoutEntry go between the label and the first element. With a line
    // height of 16, the elements of a list of three start 21, 37 and 53 pixels down and end at 69,
    // the item's full height.
    int y = rect.y + e.lineHeight + 5;
    for (size_t i = 1; i < texts.size(); ++i) {
        WTDrawTextLine(dc, texts[i], 10, y);
        y += e.lineHeight;
    }
}

} // namespace ovk
