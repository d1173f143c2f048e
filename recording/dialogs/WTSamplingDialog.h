#pragma once

#include "core/WTWaveRequest.h"

#include <wx/dialog.h>

#include <vector>

class wxNotebook;

namespace ovk {

class WTFFTPanel;
class WTSamplingCapture;

// Sets up a sampling run: which sampled values to record and how to analyse them. On
// "start recording" it programs the instrument through the capture's driver and knows the
// number of samples; the controller then reads the results.
class WTSamplingDialog : public wxDialog
{
public:
    static constexpr int kOk = 5100;
    static constexpr int kCancel = 5101;

    // The capture has read the instrument's sampling settings; it is not owned.
    WTSamplingDialog(WTSamplingCapture* capture, wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = "samplingdialog");

    std::vector<WTWaveRequest> GetWaveRequests() const;
    int GetMeasuringMode() const;
    int GetNumberOfSamples() const { return m_samples; }
    WTFFTPanel* GetSpectrumPanel() const { return m_spectrum; }
    // Warnings of the last set-up for the log (the window shows no box for them).
    const std::vector<wxString>& GetWarnings() const { return m_warnings; }

    // The start button's work; public so that tests and the controller's hooks can press it.
    void OnOK(wxCommandEvent& event);

private:
    void Finish(int code);

    WTSamplingCapture* m_capture;
    wxNotebook* m_tabs = nullptr;
    WTFFTPanel* m_spectrum = nullptr;
    int m_samples = 0;
    std::vector<wxString> m_warnings;
};

} // namespace ovk
