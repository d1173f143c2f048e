#pragma once

#include "plugin/framework/gui/WTSharedPluginFrame.h"

#include <memory>
#include <vector>

#include <tinyxml.h>

namespace ovk {

class WTDisplayRqList;

// The display plug-in's window: the newest value of every request as text, in the fonts and
// colours the user picks, paused on request; fonts, colours, background and pause are kept in
// the plug-in configuration.
class WTDisplayFrame : public WTSharedPluginFrame
{
public:
    enum
    {
        kCmdBackground = 6006,
        kCmdPause = 6007,
        kCmdFontForAll = 6010,
        kCmdColourForAll = 6011,
    };

    WTDisplayFrame();

    wxMenuBar* MakeMenuBar() override;
    wxToolBar* MakeToolBar() override;
    void OnMenu(wxCommandEvent& event) override;
    void OnNewData() override;
    void OnSourceChanged(WTEvent& event) override;
    void OnRequestListChanged(WTRqListChangeEvent& event) override;
    void OnRequestRangesChanged(WTRqListChangeEvent& event) override;
    void SaveConfig(TiXmlElement* config) override;
    void LoadConfig(const TiXmlElement* config) override;

    void SetDisplayBackground(const wxColour& colour);
    WTDisplayRqList* GetList() const { return list; }
    bool IsPaused() const { return paused; }
    size_t GetKeptCount() const { return kept.size(); }
    wxString Describe() const;

private:
    // The entries take v's first `columns` values in order (NaN beyond them); the lines that
    // changed are redrawn.
    void SetValues(const std::vector<double>& v, size_t columns);

    std::vector<TiXmlElement> kept;
    WTDisplayRqList* list = nullptr;
    bool paused = false;
    // For the test hooks: how often the newest values were read (each refresh tick reads
    // them), and how many lines were drawn again because their values changed. The list is
    // drawn again for more than that (a new size, a theme), which a test counts apart.
    long reads = 0;
    long valueRedraws = 0;
};

} // namespace ovk
