#include "ui/WTMsgBubble.h"

#include <wx/gauge.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

namespace ovk {

wxDEFINE_EVENT(WTEVT_BUBBLE_CLOSED, WTEvent);

namespace {

// The view beside the gauge; what it needs below the laid-out page so that no scroll bar
// appears for a text that fits.
constexpr int kViewWidth = WTMsgBubble::kWidth - 15;
constexpr int kTextMargin = 8;

int g_tickOverrideMs = 0;
std::function<wxPoint()> g_pointerSource;

wxString HexColour(const wxColour& colour)
{
    return wxString::Format("#%02x%02x%02x", colour.Red(), colour.Green(), colour.Blue());
}

} // namespace

wxBEGIN_EVENT_TABLE(WTMsgBubble, wxMiniFrame) EVT_TIMER(wxID_ANY, WTMsgBubble::OnTimer)
    wxEND_EVENT_TABLE()

        void WTMsgBubble::SetTickIntervalForTests(int ms)
{
    g_tickOverrideMs = ms;
}

void WTMsgBubble::SetPointerSourceForTests(std::function<wxPoint()> source)
{
    g_pointerSource = std::move(source);
}

wxString WTMsgBubble::IconForLevel(int level)
{
    switch (level) {
    case 0:
        return "memory:error.png";
    case 1:
        return "memory:warning.png";
    case 2:
        return "memory:message.png";
    default:
        return wxString();
    }
}

wxString WTMsgBubble::BuildPage(const wxString& icon, const wxString& text, const wxColour& face,
                                const wxColour& ink)
{
    // The text goes in as markup on purpose (bold, a help link); callers escape what came
    // from outside. The ink and link colours keep the text readable on a dark face colour.
    return "<html><body bgcolor=\"" + HexColour(face) + "\" text=\"" + HexColour(ink) +
           "\" link=\"" + HexColour(LinkColourFor(face)) + "\"><table><tr><td><img src=\"" + icon +
           "\"></td><td>" + text + "</td></tr></table></body></html>";
}

wxColour WTMsgBubble::LinkColourFor(const wxColour& face)
{
    // The HTML view's own link blue is readable on a light face only.
    return face.GetLuminance() < 0.5 ? wxColour(138, 180, 248) : wxColour(0, 0, 238);
}

WTMsgBubble::WTMsgBubble(wxWindow* clientArea, int level, const wxString& text)
    : wxMiniFrame(clientArea, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                  wxSIMPLE_BORDER | wxFRAME_NO_TASKBAR, "frame"),
      m_text(text)
{
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE);
    const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);

    // Bound first: the bubble must never lay out its children while it grows (see OnSize).
    Bind(wxEVT_SIZE, &WTMsgBubble::OnSize, this);
    // The children get their places and sizes at once: a view created at the default size
    // would be laid out with its scroll bars in a few pixels, which the window system refuses.
    m_html = new wxHtmlWindow(this, wxID_ANY, wxPoint(15, 0), wxSize(kViewWidth, kFullHeight),
                              wxHW_SCROLLBAR_AUTO, "htmlWindow");
    m_gauge = new wxGauge(this, wxID_ANY, kLifetimeMs, wxPoint(5, 5), wxSize(10, 90), wxGA_VERTICAL,
                          wxDefaultValidator, "gauge");

    auto* box = new wxBoxSizer(wxHORIZONTAL);
    box->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 5);
    box->Add(m_html, 1, wxEXPAND, 0);
    SetSizer(box);

    const wxPoint position = GetPosition();
    m_left = position.x;
    m_bottom = position.y;
    // The page is laid out at the width the view gets once the bubble has its size, so the
    // bubble can grow to what the wrapped text needs (a fixed height cut long warnings off);
    // the border round the client area is the window system's and counts too.
    SetSize(position.x, position.y, kWidth, kFullHeight);
    const wxSize client = GetClientSize();
    const int frame = std::max(0, kFullHeight - client.y);
    const int viewWidth = std::max(client.x - 15, 50);
    m_html->SetSize(viewWidth, kFullHeight);
    SetSize(position.x, position.y, kWidth, 0);
    m_page = BuildPage(IconForLevel(level), m_text, face, ink);
    m_html->SetPage(m_page);
    if (const wxHtmlContainerCell* cell = m_html->GetInternalRepresentation()) {
        m_fullHeight = std::clamp(cell->GetHeight() + kTextMargin + frame, static_cast<int>(kFullHeight),
                                  static_cast<int>(kMaxHeight));
        m_html->SetSize(viewWidth, m_fullHeight);
        m_gauge->SetSize(10, m_fullHeight - 10);
    }
    m_gauge->SetBackgroundColour(face);
    SetBackgroundColour(face);
    m_gauge->SetValue(kLifetimeMs);

    m_html->Bind(wxEVT_HTML_CELL_CLICKED, &WTMsgBubble::OnCellClicked, this);
    m_html->Bind(wxEVT_HTML_LINK_CLICKED, &WTMsgBubble::OnLinkClicked, this);
    m_gauge->Bind(wxEVT_LEFT_UP, &WTMsgBubble::OnClick, this);
    Bind(wxEVT_LEFT_UP, &WTMsgBubble::OnClick, this);

    m_timer = new wxTimer(this);
    m_timer->Start(g_tickOverrideMs > 0 ? g_tickOverrideMs : kTickMs);
    m_remaining = kLifetimeMs;
    m_height = 0;
    // A bubble must not take the keyboard from whatever the user is typing into.
    ShowWithoutActivating();
}

WTMsgBubble::~WTMsgBubble()
{
    if (m_timer != nullptr)
        m_timer->Stop();
    delete m_timer;
}

void WTMsgBubble::OnTimer(wxTimerEvent&)
{
    if (m_closing)
        return;
    if (m_height < m_fullHeight) {
        // The same growing time (ten steps) however tall the bubble.
        const int step = std::max<int>(kGrowStep, (m_fullHeight + 9) / 10);
        m_height = std::min(m_height + step, m_fullHeight);
        SetSize(m_left, m_bottom - m_height, kWidth, std::max(m_height, 1));
        Refresh(false);
        Update();
        if (m_height == m_fullHeight)
            Layout();
    }

    const wxPoint pointer = g_pointerSource ? g_pointerSource() : wxGetMousePosition();
    if (GetScreenRect().Contains(pointer))
        m_remaining = std::min(m_remaining + kTickMs, kLifetimeMs);
    else
        m_remaining -= kTickMs;
    m_gauge->SetValue(m_remaining < 1 ? 0 : m_remaining);

    if (m_remaining < 0)
        CloseBubble();
}

void WTMsgBubble::OnSize(wxSizeEvent& event)
{
    // While it grows, the bubble shows the top part of its children at the sizes the
    // constructor gave them; only the grown bubble lays them out. Laid out on every step, the
    // view would be squeezed below the least height of its scroll bars, which the window
    // system refuses with a complaint per step. The window system's size reports lag behind
    // the moves, so a late report of a smaller size can arrive after the growth: the size
    // reported counts, not the height reached.
    if (m_height >= m_fullHeight && event.GetSize().y >= m_fullHeight)
        event.Skip();
}

void WTMsgBubble::PlaceBottomLeft(int left, int bottom)
{
    m_left = left;
    m_bottom = bottom;
    SetSize(m_left, m_bottom - m_height, kWidth, std::max(m_height, 1));
}

void WTMsgBubble::CloseBubble()
{
    if (m_closing)
        return;
    m_closing = true;
    WTEvent closed(WTEVT_BUBBLE_CLOSED, 0);
    closed.SetEventObject(this);
    closed.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    wxPostEvent(this, closed);
    m_timer->Stop();
    Hide();
}

void WTMsgBubble::OnCellClicked(wxHtmlCellEvent& event)
{
    // A click on a link is the link's; anywhere else it closes the bubble.
    const wxHtmlCell* cell = event.GetCell();
    const wxPoint at = event.GetPoint();
    if (cell != nullptr && cell->GetLink(at.x, at.y) != nullptr) {
        event.Skip();
        return;
    }
    CloseBubble();
}

void WTMsgBubble::OnLinkClicked(wxHtmlLinkEvent& event)
{
    // The view must not load the link itself (a help link is no page it can show): the
    // main frame handles it. The bubble is a top-level window, so the event is handed to
    // the client area explicitly, as a copy that does not refer to the page's cells.
    wxHtmlLinkInfo link(event.GetLinkInfo().GetHref(), event.GetLinkInfo().GetTarget());
    wxHtmlLinkEvent forwarded(GetId(), link);
    forwarded.SetEventObject(this);
    forwarded.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    if (GetParent() != nullptr)
        wxQueueEvent(GetParent()->GetEventHandler(), forwarded.Clone());
}

void WTMsgBubble::OnClick(wxMouseEvent& event)
{
    event.Skip();
    CloseBubble();
}

} // namespace ovk
