#include "ui/WTBubbleArea.h"

#include "ui/WTMsgBubble.h"

#include <wx/toplevel.h>

#include <algorithm>

namespace ovk {

WTBubbleArea::WTBubbleArea(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name)
{
    Bind(WTEVT_BUBBLE_CLOSED, &WTBubbleArea::OnBubbleClosed, this);
    Bind(wxEVT_SIZE, &WTBubbleArea::OnSizeOrMove, this);
    // Bubbles are top-level windows placed in screen coordinates, so moving the frame has to
    // move them too.
    m_frame = wxGetTopLevelParent(this);
    if (m_frame != nullptr && m_frame != this)
        m_frame->Bind(wxEVT_MOVE, &WTBubbleArea::OnSizeOrMove, this);
}

WTBubbleArea::~WTBubbleArea()
{
    if (m_frame != nullptr && m_frame != this)
        m_frame->Unbind(wxEVT_MOVE, &WTBubbleArea::OnSizeOrMove, this);
}

void WTBubbleArea::AddBubble(WTMsgBubble* bubble)
{
    m_bubbles.push_back(bubble);
    StackBubbles();
}

size_t WTBubbleArea::GetOpenCount() const
{
    return static_cast<size_t>(
        std::count_if(m_bubbles.begin(), m_bubbles.end(), [](const WTMsgBubble* b) { return !b->IsClosing(); }));
}

bool WTBubbleArea::GiveWay()
{
    for (WTMsgBubble* bubble : m_bubbles) {
        if (!bubble->IsClosing()) {
            bubble->CloseBubble();
            return true;
        }
    }
    return false;
}

void WTBubbleArea::StackBubbles()
{
    // A closing bubble is hidden already: the others close up at once, not when its closed
    // event has come round.
    std::vector<WTMsgBubble*> open;
    for (WTMsgBubble* bubble : m_bubbles)
        if (!bubble->IsClosing())
            open.push_back(bubble);
    const wxSize client = GetClientSize();
    const int perRow = std::max(1, (client.x + 1) / (WTMsgBubble::kWidth + 1));
    int bottom = client.y;
    for (size_t first = 0; first < open.size(); first += static_cast<size_t>(perRow)) {
        const size_t end = std::min(open.size(), first + static_cast<size_t>(perRow));
        int tallest = 0;
        for (size_t i = first; i < end; ++i)
            tallest = std::max(tallest, open[i]->GetFullHeight());
        // A small window has no room for every row: the upper ones stay inside the area
        // (over the rows below them) rather than over the menu and tool bar.
        const int y = std::min(client.y, std::max(bottom, tallest));
        int x = 0;
        for (size_t i = first; i < end; ++i) {
            const wxPoint screen = ClientToScreen(wxPoint(x, y));
            open[i]->PlaceBottomLeft(screen.x, screen.y);
            x += WTMsgBubble::kWidth + 1;
        }
        bottom -= tallest + kRowGap;
    }
}

void WTBubbleArea::OnSizeOrMove(wxEvent& event)
{
    StackBubbles();
    event.Skip();
}

void WTBubbleArea::OnBubbleClosed(WTEvent& event)
{
    auto* bubble = dynamic_cast<WTMsgBubble*>(event.GetEventObject());
    const auto it = std::find(m_bubbles.begin(), m_bubbles.end(), bubble);
    if (it == m_bubbles.end())
        return;
    m_bubbles.erase(it);
    StackBubbles();
    bubble->Destroy();
}

} // namespace ovk
