#pragma once

#include "core/WTHarmRequest.h"
#include "core/WTWaveRequest.h"
#include "core/WTWaveformParams.h"

#include <wx/panel.h>

#include <vector>

class wxBookCtrlEvent;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxSpinCtrl;
class wxTextCtrl;

namespace ovk {

class WTKMXBase;
class WTValueSelectionPanel;

// The "Spectrum" page of the sampling dialog: the fundamental frequency (measured on a
// channel or typed), the highest harmonic, the interharmonics and the harmonic values to
// compute.
class WTFFTPanel : public wxPanel
{
public:
    static constexpr int kStartId = 5100;
    static constexpr int kAbortId = 5101;

    // driver: asked for the channel lists once; without one the parameters' lists serve.
    WTFFTPanel(const WTWaveformParams& parameters, WTKMXBase* driver, wxWindow* parent, wxWindowID id = wxID_ANY,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxTAB_TRAVERSAL, const wxString& name = "fftpanel");

    // Hz; NaN when "auto" is checked but no channel with a frequency is chosen.
    float GetFundamentalFrequency() const;
    int GetMaximumHarmonic() const;
    int GetInterharmonics() const;
    std::vector<WTWaveRequest> GetWaveRequests() const;
    std::vector<WTHarmRequest> GetHarmRequests() const;
    const std::vector<WTHarmRequest>& GetValueTypes() const { return m_types; }

    wxCheckBox* GetAutoBox() const { return m_auto; }
    wxChoice* GetChannelChoice() const { return m_channel; }
    wxTextCtrl* GetFrequencyField() const { return m_frequency; }
    wxSpinCtrl* GetHarmonicField() const { return m_harmonics; }
    wxSpinCtrl* GetInterharmonicField() const { return m_interharmonics; }
    WTValueSelectionPanel* GetSelection() const { return m_selection; }

private:
    void FillValueTypes(WTKMXBase* driver);
    void OnAutoFrequency();
    void OnPageChanged(wxBookCtrlEvent& event);
    void FollowAutoBox();

    wxNotebook* m_tabs = nullptr;
    wxCheckBox* m_auto = nullptr;
    wxChoice* m_channel = nullptr;
    wxTextCtrl* m_frequency = nullptr;
    wxSpinCtrl* m_interharmonics = nullptr;
    wxSpinCtrl* m_harmonics = nullptr;
    WTValueSelectionPanel* m_selection = nullptr;
    WTWaveformParams m_params;
    std::vector<WTHarmRequest> m_types;
    bool m_anyFrequency = false;
};

} // namespace ovk
