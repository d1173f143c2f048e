#pragma once

#include "core/WTEvent.h"

#include <wx/panel.h>

#include <vector>

namespace ovk {

class WTMsgBubble;

// The panel whose lower edge the log's message bubbles stand on: it keeps the open bubbles,
// oldest first, places them from left to right in rows (each new row above the previous one,
// as high as its tallest bubble plus a pixel, never above the panel's top; a closing bubble
// keeps no place), restacks them
// when it is resized or its frame moves, and removes and destroys a bubble that closed. The
// main frame's client area derives from it.
class WTBubbleArea : public wxPanel
{
public:
    // Between a row and the one above it.
    static constexpr int kRowGap = 1;

    WTBubbleArea(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                 const wxString& name = wxPanelNameStr);
    ~WTBubbleArea() override;

    // Appends a bubble (shown, owned as a child window) and restacks.
    void AddBubble(WTMsgBubble* bubble);
    void StackBubbles();
    // Every bubble still in the list, a closing one (hidden, waiting for its destruction)
    // included.
    const std::vector<WTMsgBubble*>& GetBubbles() const { return m_bubbles; }
    // The bubbles on screen: those not closing.
    size_t GetOpenCount() const;
    // Closes the oldest bubble on screen to make room for a newer one; false when none is open.
    bool GiveWay();

protected:
    void OnBubbleClosed(WTEvent& event);
    void OnSizeOrMove(wxEvent& event);

private:
    std::vector<WTMsgBubble*> m_bubbles;
    wxWindow* m_frame = nullptr;
};

} // namespace ovk
