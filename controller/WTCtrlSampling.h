#pragma once

// The frame's side of the sampling run (controller/core/WTSamplingRun): the busy windows,
// the sampling dialog, the file dialog, the progress window of the capture, and the current
// recording and mode of the frame. WTCtrl owns one; everything runs on the GUI thread.

#include "controller/core/WTInstrumentLoan.h"
#include "controller/core/WTSamplingRun.h"
#include "instrument/drivers/WTSamplingCapture.h"

#include <wx/string.h>

#include <memory>
#include <optional>

class wxBusyInfo;
class wxGUIEventLoop;
class wxGenericProgressDialog;

namespace ovk {

class WTCtrl;
class WTSamplingDialog;

class WTCtrlSampling : public WTSamplingRunOwner, public WTSamplingProgress
{
public:
    explicit WTCtrlSampling(WTCtrl& frame);
    ~WTCtrlSampling() override;
    WTCtrlSampling(const WTCtrlSampling&) = delete;
    WTCtrlSampling& operator=(const WTCtrlSampling&) = delete;

    // The "Sampling values" command.
    int SamplingRun();

    // WTSamplingRunOwner.
    WTKMXBase* GetDriver() override;
    void SetBusy(const wxString& text) override;
    void WarningBox(const wxString& text) override;
    void ErrorBox(const wxString& text) override;
    void LogError(const wxString& text) override;
    void LogMessage(const wxString& text) override;
    bool ShowSamplingDialog(WTSamplingCapture& capture, WTSamplingAnswer& answer) override;
    wxString AskSamplingFile() override;
    WTSamplingProgress* GetProgress() override { return this; }
    void SetCurrentRecording(WTRecordFile* file) override;
    void EnterSamplingMode(int32_t flags) override;

    // WTSamplingProgress: a progress dialog that can be aborted.
    void Start(const wxString& title, const wxString& message, int maximum, bool hideAtEnd) override;
    bool Update(int value) override;
    bool ConfirmAbort(const wxString& question, const wxString& title) override;
    void Close() override;

private:
    // Test hooks: the entries a person would make in the sampling dialog before "start
    // recording", and where to save its picture.
    struct TestChoice
    {
        wxString fundamental; // "auto" or a number typed
        int harmonics = 40;
        int interharmonics = 0;
        wxArrayString values; // value type texts, "HIAM1"
        bool hold = false;    // stays open until "samplingpress"
    };
    void RegisterTestCommands();
    void FillForTest(WTSamplingDialog& dialog, const TestChoice& choice);

    WTCtrl& m_frame;
    std::unique_ptr<wxBusyInfo> m_busy;
    // The run has the instrument from its start until it hands its file over (or fails): its
    // dialogs and progress window let plug-in messages through meanwhile.
    std::optional<WTInstrumentLoan> m_loan;
    std::unique_ptr<wxGenericProgressDialog> m_progress;
    std::optional<TestChoice> m_testChoice;
    wxString m_testShot;
    WTSamplingDialog* m_held = nullptr;
    wxGUIEventLoop* m_heldLoop = nullptr;
    int m_presses = 0;
};

} // namespace ovk
