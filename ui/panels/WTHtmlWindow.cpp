#include "ui/panels/WTHtmlWindow.h"

#include "ui/panels/WTDeviceEvents.h"

#include <wx/html/htmlcell.h>

#include <functional>

namespace ovk {

WTHtmlWindow::WTHtmlWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxString& name)
    : wxHtmlWindow(parent, id, pos, size, style, name)
{
}

void WTHtmlWindow::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    if (GetParent() == nullptr)
        return;
    wxCommandEvent click(WTEVT_HTML_LINK_CLICKED, 0);
    click.SetString(link.GetHref());
    click.SetEventObject(this);
    QueueUpwards(GetParent()->GetEventHandler(), click);
}

namespace {

// Visits every cell of the page, depth first, until `visit` returns true.
bool VisitCells(const wxHtmlCell* cell, const std::function<bool(const wxHtmlCell&)>& visit)
{
    for (; cell != nullptr; cell = cell->GetNext()) {
        if (visit(*cell))
            return true;
        if (VisitCells(cell->GetFirstChild(), visit))
            return true;
    }
    return false;
}

} // namespace

wxArrayString ListHtmlLinks(const wxHtmlWindow& window)
{
    wxArrayString links;
    bool inLink = false;
    VisitCells(window.GetInternalRepresentation(), [&](const wxHtmlCell& cell) {
        // Every word of an anchor carries the link; consecutive words of one target count once.
        // Only leaf cells are looked at (containers carry no link of their own).
        if (cell.GetFirstChild() != nullptr)
            return false;
        const wxHtmlLinkInfo* link = cell.GetLink();
        if (link == nullptr) {
            inLink = false;
            return false;
        }
        if (!inLink || links.empty() || links.back() != link->GetHref())
            links.push_back(link->GetHref());
        inLink = true;
        return false;
    });
    return links;
}

bool ClickHtmlLink(wxHtmlWindow& window, const wxString& href)
{
    wxHtmlLinkInfo found;
    const bool any = VisitCells(window.GetInternalRepresentation(), [&](const wxHtmlCell& cell) {
        const wxHtmlLinkInfo* link = cell.GetLink();
        if (link == nullptr || link->GetHref() != href)
            return false;
        found = wxHtmlLinkInfo(link->GetHref(), link->GetTarget());
        return true;
    });
    if (any)
        window.OnLinkClicked(found);
    return any;
}

} // namespace ovk
