#pragma once

#include "instrument/io/DeviceData.h"
#include "instrument/catalogue/KMXCommandDatabase.h"
#include "instrument/drivers/KMXConfigDevice.h"

#include <wx/frame.h>

#include <functional>
#include <memory>

class wxHtmlHelpController;
class wxPageSetupDialogData;
class wxPrintData;
class wxStyledTextCtrl;
class wxStyledTextEvent;

namespace ovk {

class MyStyledTextCtrl;

// The script editor: the instrument's user script is edited here, loaded from and saved to
// ".scp" files, received from and sent to the instrument over the window's own connection.
// A read-only state pane below the script collects the transfer results and error lines.
class ScriptEditorFrame : public wxFrame
{
public:
    // Script files are opened and saved where the last one was.
    static constexpr const char* kScriptFolderKey = "/paths/scriptdir";
    enum
    {
        kIdExit = 6000,
        kIdNew = 6004,
        kIdOpen = 6005,
        kIdSave = 6006,
        kIdSaveAs = 6007,
        kIdPrint = 6008,
        kIdPageView = 6009,
        kIdScript = 6010,
        kIdState = 6011,
        kIdSetup = 6012,
        kIdReceive = 6013,
        kIdSend = 6014,
        kIdClearState = 6015,
        kIdHelp = 6017,
        kIdUndo = 6018,
        kIdRedo = 6019,
        kIdCopy = 6020,
        kIdCut = 6021,
        kIdPaste = 6022
    };

    ScriptEditorFrame(const DeviceData& deviceData, const wxString& cataloguePath, const wxString& helpFile,
                      const wxString& resourceArchive, wxWindow* parent, const wxString& title,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ScriptEditorFrame() override;

    void UpdateTitle();
    void SetConnectionState(bool connected);
    void AppendState(const wxString& text);
    bool ConfirmDiscardChanges();
    void ReceiveScript();
    void SendScript();
    void LoadCommandList();
    void ShowCommandHelp(int position, const wxString& word);
    bool Print();
    bool PageView();
    // Applies the editor settings to both controls.
    void ApplySettings();

    // With a handler, a close only hides the window and calls it: the owner destroys the
    // window after its own event loop.
    void SetCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    MyStyledTextCtrl* GetScriptControl() const { return m_script; }
    wxStyledTextCtrl* GetStatePane() const { return m_state; }
    const wxString& GetFileName() const { return m_fileName; }
    KMXConfigDevice& GetDevice() { return m_device; }
    wxHtmlHelpController* GetHelpController() const { return m_help.get(); }
    // The text of the last command help shown (a call tip's text cannot be read back).
    const wxString& GetLastCommandHelp() const { return m_lastCommandHelp; }

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildControls();
    wxBitmap LoadPicture(const wxString& name) const;
    // The caret on the character at `position` (characters of the editor's text), in view.
    void PlaceCaretOn(long position);
    bool SaveTo(const wxString& path);

    void OnNew(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSendScript(wxCommandEvent& event);
    void OnReceiveScript(wxCommandEvent& event);
    void OnClearState(wxCommandEvent& event);
    void OnProgramSetup(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnInvalidChar(wxCommandEvent& event);
    void OnStyleNeeded(wxStyledTextEvent& event);
    void StyleStatePane(int end);
    void StyleScript(int end);

    MyStyledTextCtrl* m_script = nullptr;
    wxStyledTextCtrl* m_state = nullptr;
    KMXConfigDevice m_device;
    KMXCommandDatabase m_catalogue;
    wxString m_model;
    wxString m_fileName;
    wxString m_lastCommandHelp;
    std::unique_ptr<wxHtmlHelpController> m_help;
    std::unique_ptr<wxPrintData> m_printData;
    std::unique_ptr<wxPageSetupDialogData> m_pageSetup;
    wxString m_cataloguePath;
    wxString m_helpFile;
    wxString m_resourceArchive;
    // What UpdateTitle last showed; the title is only set again when either changes.
    wxString m_titleFile;
    int m_titleModified = -1;
    std::function<void()> m_closeHandler;
};

} // namespace ovk
