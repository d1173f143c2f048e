/*
 * Builds the problem report form and moves its texts in and out as one array. The constructor
 * creates a label and a one-line field for every entry but the last, which becomes the large
 * description box. Each control is named after its index, and GetValues and SetValues find it
 * again by that name alone, so the array order is the field order.
 */
#include "service/gui/ErrorReportDialog.h"

#include "service/KMXReportJob.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace ovk {

namespace {

// The constructor, GetValues and SetValues must all use this name; a control named differently
// would read as empty and ignore values set on it.
wxString FieldName(size_t index)
{
    return wxString(KMXReportForm::kControlPrefix) + wxString::Format("%zu", index);
}

wxStaticText* Bold(wxWindow* parent, const wxString& text)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    wxFont font = parent->GetFont();
    font.MakeBold();
    label->SetFont(font);
    return label;
}

} // namespace

ErrorReportDialog::ErrorReportDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name.empty() ? wxString(wxDialogNameStr) : name)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    // At least 1, because it is a divisor below.
    const int pt = std::max(GetFont().GetPointSize(), 1);
    const int fieldWidth = 25 * pt;
    // Sizes in points of the dialog's font, as the form scales with it.
    const int pixelsPerPoint = std::max(GetCharHeight() / pt, 1);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(10, 10);
    column->Add(Bold(panel, _("Information")), 0, wxLEFT, 5);
    column->Add(10, 10);

    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    // The labels are translated here, when the form is built, so they follow the language then in
    // use. The fields are created in reading order, which is also the tab order.
    for (size_t i = 0; i < KMXReportForm::kFieldCount - 1; ++i) {
        grid->Add(new wxStaticText(panel, wxID_ANY, wxGetTranslation(KMXReportForm::kLabels[i]) + ":  "), 0,
                  wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        grid->Add(new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition,
                                 wxSize(fieldWidth * pixelsPerPoint, -1), 0, wxDefaultValidator, FieldName(i)),
                  1, wxLEFT | wxRIGHT | wxEXPAND, 5);
    }
    column->Add(grid, 0, wxEXPAND);
    column->Add(20, 20);
    column->Add(Bold(panel, _("Problem description")), 0, wxLEFT | wxRIGHT, 5);
    column->Add(Bold(panel, _("(Information about your application, software in use, etc.)")), 0, wxLEFT | wxRIGHT, 5);
    column->Add(10, 10);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(panel, wxID_ANY, _("Problem description") + ":  "), 0, wxLEFT, 5);
    box->Add(new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition,
                            wxSize(fieldWidth * pixelsPerPoint, 10 * pt * pixelsPerPoint), wxTE_MULTILINE,
                            wxDefaultValidator, FieldName(KMXReportForm::kFieldCount - 1)),
             1, wxLEFT | wxRIGHT | wxEXPAND, 5);
    column->Add(box, 1, wxEXPAND);

    wxStaticText* hint = Bold(panel, _("Please deliver further information, which could be helpful to solve your "
                                       "problem, like wiring, extracts from the program you are using, hardcopies "
                                       "from a scope etc. as separate file or sheet"));
    // The text has to be wrapped before the panel is fitted, or its full length on one line would
    // set the dialog's width.
    hint->Wrap(40 * pt * pixelsPerPoint);
    column->Add(hint, 0, wxLEFT | wxRIGHT, 5);
    column->Add(10, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(panel, wxID_OK, _("OK"));
    ok->SetToolTip(_("Create problem report"));
    auto* cancel = new wxButton(panel, wxID_CANCEL, _("Cancel"));
    cancel->SetToolTip(_("Cancel the creation of problem report"));
    buttons->AddButton(ok);
    buttons->AddButton(cancel);
    // Realize puts the buttons into the platform's usual order, so it must follow the last
    // AddButton.
    buttons->Realize();
    column->Add(buttons, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);

    panel->SetSizer(column);
    column->Fit(panel);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(outer);
    SetEscapeId(wxID_CANCEL);
}

ErrorReportDialog::~ErrorReportDialog() = default;

wxArrayString ErrorReportDialog::GetValues() const
{
    wxArrayString values;
    for (size_t i = 0; i < KMXReportForm::kFieldCount; ++i) {
        auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(FieldName(i)));
        // A control that is not found gives an empty text instead of being left out, so later
        // values keep their index.
        values.Add(field ? field->GetValue() : wxString());
    }
    return values;
}

int ErrorReportDialog::SetValues(const wxArrayString& values)
{
    // An array of the wrong length is refused as a whole, before any field has changed.
    if (values.size() != KMXReportForm::kFieldCount)
        return -1;
    for (size_t i = 0; i < KMXReportForm::kFieldCount; ++i) {
        if (auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(FieldName(i))))
            field->ChangeValue(values[i]);
    }
    return 0;
}

} // namespace ovk
