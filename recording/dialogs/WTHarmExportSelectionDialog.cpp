/*
 * Builds a small form with a lower and an upper limit plus a three-way filter, and turns the
 * choices into copies of one stored request whose ranges are narrowed. Both number fields report
 * every change to one routine that keeps the pair in order, so the range read at the end runs
 * forwards. The result is worked out from the controls on each call and nothing is cached, so the
 * dialog object must still exist when the caller asks for it.
 */
#include "recording/dialogs/WTHarmExportSelectionDialog.h"

#include "recording/dialogs/WTPanelDialog.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace ovk {

WTHarmExportSelectionDialog::WTHarmExportSelectionDialog(const WTRequest& request, wxWindow* parent, wxWindowID id,
                                                         const wxString& title, const wxPoint& pos,
                                                         const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name), m_request(request)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(200, 200));
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(10, 10);
    // An index outside the list gives the label of the whole list with its range.
    box->Add(new wxStaticText(panel, wxID_ANY,
                              _("Select harmonics:") + " " + m_request.GetLabel(m_request.GetMaxList() + 1)),
             0, wxALL, 5);
    // These limits bound both fields, and the fields start at opposite ends, so an untouched
    // dialog stands for the complete list.
    const int first = m_request.GetMinList();
    const int last = m_request.GetMaxList();
    auto* range = new wxFlexGridSizer(2, 5, 5);
    range->Add(new wxStaticText(panel, wxID_ANY, _("From:")), 0, wxALIGN_CENTER_VERTICAL);
    m_from = new wxSpinCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, first,
                            last, first, "minlistctrl");
    range->Add(m_from);
    range->Add(new wxStaticText(panel, wxID_ANY, _("To:")), 0, wxALIGN_CENTER_VERTICAL);
    m_to = new wxSpinCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, first, last,
                          last, "maxlistctrl");
    range->Add(m_to);
    box->Add(range, 0, wxALL, 5);
    // The order of the labels must match the Filter enum, because the radio box's selection index
    // is compared directly with kAll, kOdd and kEven.
    const wxString choices[] = {_("all harmonics"), _("odd harmonics"), _("even harmonics")};
    m_filter = new wxRadioBox(panel, wxID_ANY, _("Filter selection"), wxDefaultPosition, wxDefaultSize, 3, choices, 1,
                              wxRA_SPECIFY_COLS, wxDefaultValidator, "harmonicexportctrl");
    m_filter->SetSelection(kAll);
    box->Add(m_filter, 0, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(panel, wxID_OK, _("OK")), 0, wxALL, 5);
    buttons->Add(new wxButton(panel, wxID_CANCEL, _("Cancel")), 0, wxALL, 5);
    box->Add(buttons, 0, wxALL, 5);
    PutPanel(*this, panel, box, size);

    // Bound only after both fields exist, since KeepOrder reads the two of them whichever one sent
    // the event.
    m_from->Bind(wxEVT_SPINCTRL, &WTHarmExportSelectionDialog::OnRangeChanged, this);
    m_to->Bind(wxEVT_SPINCTRL, &WTHarmExportSelectionDialog::OnRangeChanged, this);
    m_from->Bind(wxEVT_TEXT, &WTHarmExportSelectionDialog::OnRangeText, this);
    m_to->Bind(wxEVT_TEXT, &WTHarmExportSelectionDialog::OnRangeText, this);
}

WTHarmExportSelectionDialog::~WTHarmExportSelectionDialog() = default;

// The field the user changed wins and the other is pulled along. With From 5 and To 9, raising
// From to 12 also sets To to 12; lowering To to 3 instead sets From to 3. Equal values are allowed
// and select a single element. Should setting the value raise a further event, that call finds the
// fields equal and returns.
void WTHarmExportSelectionDialog::KeepOrder(bool fromMoved)
{
    const int from = m_from->GetValue();
    const int to = m_to->GetValue();
    if (to >= from)
        return;
    if (fromMoved)
        m_to->SetValue(from);
    else
        m_from->SetValue(to);
}

void WTHarmExportSelectionDialog::OnRangeChanged(wxSpinEvent& event)
{
    KeepOrder(event.GetEventObject() == m_from);
}

void WTHarmExportSelectionDialog::OnRangeText(wxCommandEvent& event)
{
    KeepOrder(event.GetEventObject() == m_from);
}

std::vector<WTRequest> WTHarmExportSelectionDialog::GetSelectedRequests() const
{
    std::vector<WTRequest> out;
    const int from = m_from->GetValue();
    const int to = m_to->GetValue();
    const int filter = m_filter->GetSelection();
    if (filter == kAll) {
        WTRequest r = m_request;
        r.SetRange(from, to);
        out.push_back(r);
        return out;
    }
    // With no valid filter selected the result is empty rather than a guess at the whole range.
    if (filter != kOdd && filter != kEven)
        return out;
    for (int i = from; i <= to; ++i) {
        // Skips an element whose oddness differs from the wanted one. From 2 to 7 with kOdd gives
        // 3, 5 and 7; with kEven it gives 2, 4 and 6. Testing for a nonzero remainder also counts
        // negative odd numbers as odd, as -3 % 2 is -1.
        if ((i % 2 != 0) != (filter == kOdd))
            continue;
        WTRequest r = m_request;
        // Each kept element becomes a request of its own with a range of one.
        r.SetRange(i, i);
        out.push_back(r);
    }
    return out;
}

} // namespace ovk
