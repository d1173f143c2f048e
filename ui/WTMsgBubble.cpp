#include "ui/WTMsgBubble.h"

#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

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

bool IsBreakAfter(wxUniChar c)
{
    return c == '/' || c == '\\' || c == '.' || c == '_' || c == '-' || c == ':' || c == ',' ||
           c == ';';
}

// One shown character of a word: its markup (a character or a whole entity) and what it shows.
struct WordUnit
{
    wxString markup;
    wxString shown;
};

wxString ShownEntity(const wxString& entity)
{
    if (entity == "&amp;")
        return "&";
    if (entity == "&lt;")
        return "<";
    if (entity == "&gt;")
        return ">";
    if (entity == "&quot;")
        return "\"";
    return "M"; // another entity: about as wide as a wide letter
}

// Walks the markup and hands each word (the shown characters between white space and tags)
// to `word`, everything else (white space, tags) to `other`, in order.
void SplitWords(const wxString& markup,
                const std::function<void(const std::vector<WordUnit>&)>& word,
                const std::function<void(const wxString&)>& other)
{
    std::vector<WordUnit> units;
    auto flush = [&] {
        if (!units.empty())
            word(units);
        units.clear();
    };
    const size_t n = markup.length();
    size_t i = 0;
    while (i < n) {
        const wxUniChar c = markup[i];
        if (c == '<') {
            flush();
            const size_t end = markup.find('>', i);
            const size_t stop = end == wxString::npos ? n : end + 1;
            other(markup.Mid(i, stop - i));
            i = stop;
        } else if (wxIsspace(c)) {
            flush();
            other(wxString(c));
            ++i;
        } else if (c == '&') {
            const size_t end = markup.find(';', i);
            if (end != wxString::npos && end - i <= 10) {
                const wxString entity = markup.Mid(i, end + 1 - i);
                units.push_back({entity, ShownEntity(entity)});
                i = end + 1;
            } else {
                units.push_back({wxString(c), wxString(c)});
                ++i;
            }
        } else {
            units.push_back({wxString(c), wxString(c)});
            ++i;
        }
    }
    flush();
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

int WTMsgBubble::WidestWord(const wxString& markup,
                            const std::function<int(const wxString&)>& measure)
{
    int widest = 0;
    SplitWords(
        markup,
        [&](const std::vector<WordUnit>& units) {
            wxString shown;
            for (const WordUnit& unit : units)
                shown += unit.shown;
            widest = std::max(widest, measure(shown));
        },
        [](const wxString&) {});
    return widest;
}

wxString WTMsgBubble::BreakLongWords(const wxString& markup, int maxWidth,
                                     const std::function<int(const wxString&)>& measure)
{
    wxString out;
    SplitWords(
        markup,
        [&](const std::vector<WordUnit>& units) {
            size_t begin = 0;
            while (begin < units.size()) {
                // The longest run from `begin` that fits, and the last separator inside it.
                wxString shown;
                size_t end = begin;
                size_t afterSeparator = 0;
                while (end < units.size()) {
                    if (end > begin && measure(shown + units[end].shown) > maxWidth)
                        break;
                    shown += units[end].shown;
                    ++end;
                    if (units[end - 1].shown.length() == 1 && IsBreakAfter(units[end - 1].shown[0]))
                        afterSeparator = end;
                }
                if (end < units.size() && afterSeparator > begin)
                    end = afterSeparator;
                for (size_t k = begin; k < end; ++k)
                    out += units[k].markup;
                if (end < units.size())
                    out += "<br>";
                begin = end;
            }
        },
        [&](const wxString& other) { out += other; });
    return out;
}

void WTMsgBubble::FitLongWords(const wxString& icon, const wxColour& face, const wxColour& ink)
{
    // A word wider than the text column (a port's or a file's path) widens the page past the
    // view, and then the end of that word and of every line is cut off. The page is laid out
    // again with such words broken; the column is as wide as the widest word then, so the
    // overflow says how much narrower the pieces must be. The view's own text measurement
    // may differ from this one by a pixel or two: a few rounds settle it.
    wxClientDC dc(m_html);
    dc.SetFont(m_html->GetFont());
    const auto measure = [&dc](const wxString& text) { return dc.GetTextExtent(text).x; };
    wxString text = m_text;
    for (int round = 0; round < 4; ++round) {
        const wxHtmlContainerCell* cell = m_html->GetInternalRepresentation();
        const int view = m_html->GetClientSize().x;
        if (cell == nullptr || cell->GetWidth() <= view)
            return;
        const int budget = WidestWord(text, measure) - (cell->GetWidth() - view) - 2;
        if (budget < 10)
            return;
        text = BreakLongWords(text, budget, measure);
        m_page = BuildPage(icon, text, face, ink);
        m_html->SetPage(m_page);
    }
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
    FitLongWords(IconForLevel(level), face, ink);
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
