#include "ui/valuedialog/WTRqListCtrl.h"

#include <wx/intl.h>
#include <wx/settings.h>

namespace ovk {

WTRqListCtrl::WTRqListCtrl(wxWindow* parent, wxWindowID id, const std::vector<WTRequest>* requests)
    : wxListCtrl(parent, id, wxDefaultPosition, wxSize(200, 240), wxLC_REPORT | wxLC_VIRTUAL, wxDefaultValidator,
                 "listCtrl"),
      m_requests(requests)
{
    InsertColumn(kValue, _("Value"));
    InsertColumn(kChannel, _("Channel"));
    InsertColumn(kList, _("List"));
    InsertColumn(kUnit, _("Unit"));
    SetItemCount(m_requests ? static_cast<long>(m_requests->size()) : 0);
    SizeColumns();
    // Wide enough for the four headings, so that a narrow column of a dialog shows every one.
    int width = 0;
    for (int column = 0; column < kColumns; ++column)
        width += GetColumnWidth(column);
    SetMinSize(wxSize(width + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) + 4, 240));
    // Selections end here: only activations (double click, Enter) reach the window around.
    Bind(wxEVT_LIST_ITEM_SELECTED, [](wxListEvent&) {});
}

WTRqListCtrl::~WTRqListCtrl() = default;

void WTRqListCtrl::SetRequests(const std::vector<WTRequest>* requests)
{
    // A virtual list keeps no rows of its own: its row number is the request's index.
    DeleteAllItems();
    m_requests = requests;
    SetItemCount(m_requests ? static_cast<long>(m_requests->size()) : 0);
    SizeColumns();
    Refresh();
    Update();
}

void WTRqListCtrl::SizeColumns()
{
    SetColumnWidth(kValue, GetItemCount() > 0 ? wxLIST_AUTOSIZE : wxLIST_AUTOSIZE_USEHEADER);
    for (int column = kChannel; column < kColumns; ++column)
        SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
}

wxString WTRqListCtrl::CellText(const WTRequest& request, long column)
{
    switch (column) {
    case kValue: return request.GetValue();
    case kChannel: return request.GetChannel() >= 1 ? wxString::Format("%d", request.GetChannel()) : wxString();
    case kList:
        return request.GetMinList() >= 0 ? wxString::Format("%i:%i", request.GetMinList(), request.GetMaxList())
                                         : wxString();
    case kUnit: return request.GetUnit();
    default: return _("Error!");
    }
}

wxString WTRqListCtrl::OnGetItemText(long item, long column) const
{
    if (!m_requests || item < 0 || static_cast<size_t>(item) >= m_requests->size())
        return wxString();
    return CellText((*m_requests)[static_cast<size_t>(item)], column);
}

} // namespace ovk
