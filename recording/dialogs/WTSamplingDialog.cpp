/*
 * Hosts the spectrum page in a notebook and, when a button is pressed, gathers its entries into
 * one choice and has the instrument programmed with it. Success stores the sample count and ends
 * the dialog; a refusal shows a message and leaves it open for another try. Warnings do not stop
 * the run and are only kept for the caller to fetch.
 */
#include "recording/dialogs/WTSamplingDialog.h"

#include "instrument/drivers/WTSamplingCapture.h"
#include "recording/dialogs/WTFFTPanel.h"
#include "recording/WTSamplingSetup.h"
#include "appbase/modal/WTModal.h"

#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace ovk {

WTSamplingDialog::WTSamplingDialog(WTSamplingCapture* capture, wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
    , m_capture(capture)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(5, 5);
    m_tabs = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "tabs");
    sizer->Add(m_tabs, 2, wxEXPAND | wxALL, 5);
    // A null capture is accepted here: the page then gets default parameters and no driver, and
    // the missing instrument is reported only when the user starts.
    const WTWaveformParams params = capture ? capture->GetWaveformParams() : WTWaveformParams();
    m_spectrum = new WTFFTPanel(params, capture ? capture->GetDriver() : nullptr, m_tabs, wxID_ANY, wxDefaultPosition,
                                wxDefaultSize, wxTAB_TRAVERSAL, "fftpanel");
    m_tabs->AddPage(m_spectrum, _("Spectrum"), true);
    m_tabs->SetSelection(0);
    panel->SetSizer(sizer);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    SetSizer(top);
    top->SetSizeHints(this);
    // Bound without an id, so button clicks that travel up from child windows arrive here too.
    // OnOK tells them apart by id; kCancel has the same value, 5101, as the page's kAbortId.
    Bind(wxEVT_BUTTON, &WTSamplingDialog::OnOK, this);
}

std::vector<WTWaveRequest> WTSamplingDialog::GetWaveRequests() const
{
    if (m_tabs->GetSelection() == 0)
        return m_spectrum->GetWaveRequests();
    return {};
}

int WTSamplingDialog::GetMeasuringMode() const
{
    // The mode depends on the same page test as GetWaveRequests, so mode 3 goes with the requests
    // of the first page and mode 0 with an empty list.
    return m_tabs->GetSelection() == 0 ? 3 : 0;
}

void WTSamplingDialog::Finish(int code)
{
    // A test's dialog handler runs the buttons of a dialog that is not shown modally.
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}

void WTSamplingDialog::OnOK(wxCommandEvent& event)
{
    // Cancel leaves before anything is read or programmed; every other button id counts as a
    // start.
    if (event.GetId() == kCancel) {
        Finish(kCancel);
        return;
    }
    // Cleared on each attempt, so the list never carries warnings over from an earlier one.
    m_warnings.clear();
    WTSamplingChoice choice;
    choice.waves = GetWaveRequests();
    choice.fundamental = m_spectrum->GetFundamentalFrequency();
    choice.maximumHarmonic = m_spectrum->GetMaximumHarmonic();
    choice.interharmonics = m_spectrum->GetInterharmonics();
    choice.harmonics = m_spectrum->GetHarmRequests();
    auto error = [this](const wxString& text) { WTMessageBox(text, _("Error"), wxOK | wxICON_ERROR, this); };
    if (!m_capture || !m_capture->GetDriver()) {
        error(_("No instrument is connected."));
        return;
    }
    // The count goes into a local first and reaches m_samples only after the plan is accepted, so
    // a refused attempt leaves the previous number in place.
    int samples = 0;
    const WTSamplingPlan plan = WTSamplingSetup::Program(*m_capture->GetDriver(), choice,
                                                         m_capture->GetWaveformParams(), samples);
    if (plan.refusal != WTSamplingPlan::kNone) {
        // The dialog stays open with the user's entries.
        error(plan.GetMessage());
        return;
    }
    // A filter index of 0 is a warning and not a refusal: the text is stored and the dialog still
    // finishes with kOk.
    if (plan.filterIndex == 0)
        m_warnings.push_back(_("The required recording rate is too high to be filtered. Aliasing effects may occur."));
    m_samples = samples;
    Finish(kOk);
}

} // namespace ovk
