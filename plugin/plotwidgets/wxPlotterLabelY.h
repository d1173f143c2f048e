#pragma once

#include <wx/control.h>

// A caption turned by 90 degrees, reading upwards.
class wxPlotterLabelY : public wxControl
{
public:
    wxPlotterLabelY(wxWindow* parent, const wxString& label);
    void SetLabel(const wxString& label) override;

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);

    wxDECLARE_EVENT_TABLE();
};
