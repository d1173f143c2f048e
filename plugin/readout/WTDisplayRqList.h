#pragma once

#include "plugin/readout/WTDisplayEntry.h"

#include <optional>
#include <vector>

#include <wx/vlbox.h>

namespace ovk {

class WTDisplayFrame;

// The display's owner-drawn list: one entry per request, each in its own font and colour,
// kept in step with the request list the controller sends.
class WTDisplayRqList : public wxVListBox
{
public:
    enum
    {
        kCmdChangeFont = 6004,
        kCmdChangeColour = 6005,
        kCmdChangeBackground = 6006,
        kCmdRemove = 6009,
    };

    explicit WTDisplayRqList(WTDisplayFrame* frame);

    void LayoutEntry(WTDisplayEntry& entry);
    int AddEntry(const WTDisplayEntry& entry);
    void AddEntries(const std::vector<WTDisplayEntry>& entries);
    void UpdateIndices();
    // The records of a ranges-changed message: pairs of old and new request.
    void ApplyChanges(const std::vector<WTRequest>& records);
    void SelectFontForAll();
    void SelectColourForAll();
    bool ChangeEntryFont(WTDisplayEntry& entry);
    bool ChangeEntryColour(WTDisplayEntry& entry);

    // What the dialogs' OK does.
    void ApplyEntryFont(WTDisplayEntry& entry, const wxFont& font);
    void ApplyEntryColour(WTDisplayEntry& entry, const wxColour& colour);
    void ApplyFontForAll(const wxFont& font);
    void ApplyColourForAll(const wxColour& colour);
    // Selects the line under `pos` as a left click there would.
    void SelectAt(const wxPoint& pos);

    // The texts of an entry as they are drawn, first the label line.
    std::vector<wxString> TextsOf(const WTDisplayEntry& entry);
    // Whether line n's texts differ from what was last drawn of it (then they are taken as
    // drawn): a value that changed below the digits shown leaves its line as it is.
    bool TextsChanged(size_t n);
    void SetAllValues(double v);

    // The display's background: one the user chose is kept, otherwise the theme's, taken
    // again when the theme changes.
    void SetDisplayBackground(const wxColour& colour, bool chosen);
    bool HasChosenBackground() const { return chosenBackground; }
    // The text colour of an entry without a colour of its own: the theme's text colour where
    // it reads on the background, else black or a light grey, whichever does.
    wxColour DefaultTextColour() const;
    // The colour an entry is drawn in.
    wxColour ColourOf(const WTDisplayEntry& entry) const;

    std::vector<WTDisplayEntry>& GetEntries() { return entries; }
    const wxFont& GetListFont() const { return listFont; }
    const wxColour& GetListColour() const { return listColour; }
    // Every redraw of the list or of some of its lines goes through here; counted for a test
    // to see what was redrawn (a paint count would also see the window manager's exposures).
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    long GetRedrawCount() const { return redraws; }

protected:
    wxCoord OnMeasureItem(size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;

private:
    void OnRightDown(wxMouseEvent& event);
    void OnMenu(wxCommandEvent& event);
    std::optional<wxFont> AskFont(const wxFont& start);
    std::optional<wxColour> AskColour(const wxColour& start);
    WTDisplayEntry* Selected();
    void TakeSystemAttributes();

    std::vector<WTDisplayEntry> entries;
    WTDisplayFrame* frame;
    wxFont listFont;
    wxColour listColour;
    bool chosenBackground = false;
    long redraws = 0;
};

} // namespace ovk
