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

void WTBubbleArea::StackBubbles()
{
    const wxSize client = GetClientSize();
    int x = 0;
    int y = client.y;
    for (WTMsgBubble* bubble : m_bubbles) {
        const wxPoint screen = ClientToScreen(wxPoint(x, y));
        bubble->PlaceBottomLeft(screen.x, screen.y);
        x += WTMsgBubble::kWidth + 1;
        if (x + WTMsgBubble::kWidth > client.x) {
            y -= kRowStep;
            x = 0;
        }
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
