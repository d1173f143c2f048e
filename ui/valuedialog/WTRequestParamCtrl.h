#pragma once

#include "instrument/catalogue/KMXValueEntry.h"

#include <wx/panel.h>

class wxBoxSizer;
class wxChoice;
class wxStaticText;

namespace ovk {

// The channel and list range of the value about to be added: three fields ("suffix",
// "listmin", "listmax"), each a label "<field>text" and a drop-down "<field>ctrl" of decimal
// numbers. A field that does not apply to the shown value is disabled and reads as -1.
class WTRequestParamCtrl : public wxPanel
{
public:
    // A field never offers more numbers than this (a value's list range comes from a
    // recording's header too, and the cycle could not carry more values anyway).
    static constexpr int kMaxFieldEntries = 65536;

    WTRequestParamCtrl(const KMXValueEntry& entry, wxWindow* parent, wxWindowID id = wxID_ANY,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                       long style = wxTAB_TRAVERSAL, const wxString& name = "wtrequestparamctrl");

    // Shows a catalogue entry. `interactive`: the channels run from 1 to the value's channel
    // count; otherwise (a recording's value, whose channel count is its recorded channel) only
    // that channel is offered.
    void SetValue(const KMXValueEntry& entry, bool interactive);
    const KMXValueEntry& GetValue() const { return m_entry; }

    int GetChannel() const { return GetFieldNumber("suffix"); }
    int GetListMinimum() const { return GetFieldNumber("listmin"); }
    int GetListMaximum() const { return GetFieldNumber("listmax"); }

    // Selects `number` when the field's last item is a number not below it (an empty field is
    // left alone); "listmin" sets "listmax" to the same number by the same rule.
    void SetFieldValue(const wxString& field, int number);

    // The selected number of a field; -1 when it is disabled or holds no number.
    int GetFieldNumber(const wxString& field) const;

    // A variable of the instrument's user script: its query names its own index ("VAR? (i:i)"),
    // so it has a list index without being a list value.
    static bool IsScriptVariable(const KMXValueEntry& entry) { return entry.GetQuery().Contains("VAR"); }

private:
    void AddField(wxBoxSizer* box, const wxString& field, const wxString& label);
    void FillField(const wxString& field, bool applies, int lower, int upper, int selected);
    void SelectNumber(const wxString& field, int number);
    wxChoice* Choice(const wxString& field) const;
    wxStaticText* Label(const wxString& field) const;

    KMXValueEntry m_entry;
};

} // namespace ovk
