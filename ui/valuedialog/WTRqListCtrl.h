#pragma once

#include "core/WTRequest.h"

#include <wx/listctrl.h>

#include <vector>

namespace ovk {

// A read-only report list of measured-value requests in four columns (value, channel, list
// range, unit). The rows are virtual: each cell's text is made when it is drawn from the
// sequence the caller hands over, which must outlive its display here. The list keeps its own
// selection events, so a dialog around it sees only activations.
class WTRqListCtrl : public wxListCtrl
{
public:
    enum Column
    {
        kValue,
        kChannel,
        kList,
        kUnit,
        kColumns
    };

    WTRqListCtrl(wxWindow* parent, wxWindowID id, const std::vector<WTRequest>* requests);
    ~WTRqListCtrl() override;

    // Shows another sequence (or the same one after it changed).
    void SetRequests(const std::vector<WTRequest>* requests);

    // The text of one cell; "Error!" for a column the list does not have.
    static wxString CellText(const WTRequest& request, long column);

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void SizeColumns();

    const std::vector<WTRequest>* m_requests = nullptr; // not owned
};

} // namespace ovk
