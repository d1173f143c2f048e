/*
 * Runs the editor window: a script pane above, a read-only state pane below, and a device
 * connection that may be absent. Menu items and tools share their ids and so their handlers, which
 * work on the script pane and report through the state pane. The script control's save point tells
 * whether there are unsaved changes; New, Open and Close ask before dropping them, and the title
 * shows them. A file is checked for refused characters before it replaces the script, and the file
 * name changes only once a load or save has succeeded.
 */
#include "scripteditor/gui/ScriptEditorFrame.h"

#include "core/WTSafeOutputFile.h"
#include "scripteditor/EditorSettings.h"
#include "scripteditor/gui/KmxsedHelpController.h"
#include "scripteditor/gui/MyStyledTextCtrl.h"
#include "scripteditor/gui/ScriptColours.h"
#include "scripteditor/ScriptText.h"
#include "scripteditor/ScriptTokenizer.h"
#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"

#include <wx/cmndata.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/wfstream.h>

#include <vector>

namespace ovk {

namespace {

// The script files' encoding, as the instrument's: one byte per character.
const wxCSConv& Latin1()
{
    // Reading and writing share this conversion, so that a byte such as 0xE4 becomes the character
    // U+00E4 and goes back to the file as 0xE4.
    static const wxCSConv conv(wxFONTENCODING_ISO8859_1);
    return conv;
}

// The handlers are global to the toolkit, which takes ownership of them. The static's initialiser
// therefore runs once per program, however many frames are made, and the PNG handler is added only
// if nobody has registered one.
void RegisterArchiveReading()
{
    static const bool done = [] {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        return true;
    }();
    (void)done;
}

// Translated at the first call and kept from then on: the program's language must be set before
// that.
const wxString& ScriptFilter()
{
    static const wxString filter = _("Script files (*.scp)|*.scp");
    return filter;
}

} // namespace

ScriptEditorFrame::ScriptEditorFrame(const DeviceData& deviceData, const wxString& cataloguePath,
                                     const wxString& helpFile, const wxString& resourceArchive, wxWindow* parent,
                                     const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(parent, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame"),
      m_device(deviceData),
      m_catalogue(cataloguePath),
      m_fileName(_("unnamed")),
      m_cataloguePath(cataloguePath),
      m_helpFile(helpFile),
      m_resourceArchive(resourceArchive)
{
    // Must come before the first LoadPicture, which needs the zip handler to reach a picture and
    // the PNG handler to decode it.
    RegisterArchiveReading();
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    const wxBitmap icon = LoadPicture("kmxsed.png");
    if (icon.IsOk()) {
        wxIcon frameIcon;
        frameIcon.CopyFromBitmap(icon);
        SetIcon(frameIcon);
    }
    m_help = std::make_unique<KmxsedHelpController>(wxHF_DEFAULT_STYLE, this);
    // The help book is optional: without its file the window still opens, with a help controller
    // that holds no book.
    if (!helpFile.empty() && wxFileName::FileExists(helpFile))
        m_help->AddBook(wxFileName(helpFile), false);

    BuildMenus();
    BuildToolBar();
    BuildControls();

    // Open gives 0 on success. With no interface configured it is not even tried; in that case,
    // and after a failed attempt, the frame still serves for editing and takes the model from the
    // configured data instead of the instrument.
    if (deviceData.GetInterfaceType() != KMX_IF_NONE && m_device.Open() == 0) {
        m_device.SetLanguage(1);
        // ScriptTransfer expects text answers, so the format is set before any script is
        // exchanged.
        m_device.SendCommand("FRMT 0");
        m_model = m_device.GetModel();
    } else {
        m_model = deviceData.GetModel();
    }
    // Needs the tool bar and the status bar, so it follows the Build calls; Send and Receive stay
    // disabled without a connection.
    SetConnectionState(m_device.IsOpen());
    LoadCommandList();

    m_printData = std::make_unique<wxPrintData>();
    m_printData->SetOrientation(wxPORTRAIT);
    m_printData->SetPaperId(wxPAPER_A4);
    // The page setup takes a copy of the print data, so orientation and paper have to be set
    // first.
    m_pageSetup = std::make_unique<wxPageSetupDialogData>(*m_printData);
    UpdateTitle();
    SetSize(wxSize(500, 600));
}

ScriptEditorFrame::~ScriptEditorFrame()
{
    // OnClose closes the device too; this covers a frame destroyed without a close event.
    m_device.Close();
}

// Reads a PNG out of the resource archive through an address of the form
// "<archive>#zip:kmxsed.png". A missing archive, entry or decodable image gives wxNullBitmap, so
// callers test IsOk().
wxBitmap ScriptEditorFrame::LoadPicture(const wxString& name) const
{
    if (m_resourceArchive.empty() || !wxFileName::FileExists(m_resourceArchive))
        return wxNullBitmap;
    wxFileSystem fs;
    const wxString url = wxFileSystem::FileNameToURL(wxFileName(m_resourceArchive)) + "#zip:" + name;
    // The stream belongs to this object, which must live until the image has been decoded.
    std::unique_ptr<wxFSFile> file(fs.OpenFile(url));
    if (!file || !file->GetStream())
        return wxNullBitmap;
    wxImage image(*file->GetStream(), wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxNullBitmap;
}

void ScriptEditorFrame::BuildMenus()
{
    auto* file = new wxMenu;
    // The part after the tab is the keyboard shortcut; a translation has to keep it.
    file->Append(kIdNew, _("&New\tCtrl-N"));
    file->Append(kIdOpen, _("Open &File\tCtrl-O"));
    file->Append(kIdSave, _("&Save File\tCtrl-S"));
    file->Append(kIdSaveAs, _("&Save As File"));
    file->AppendSeparator();
    file->Append(kIdPrint, _("&Print\tCtrl-P"));
    file->Append(kIdPageView, _("Page&view"));
    file->AppendSeparator();
    file->Append(kIdExit, _("E&xit\tAlt-F4"));
    auto* edit = new wxMenu;
    edit->Append(kIdUndo, _("&Undo\tCtrl-Z"));
    edit->Append(kIdRedo, _("&Redo\tCtrl-Y"));
    edit->AppendSeparator();
    edit->Append(kIdCut, _("Cu&t\tCtrl-X"));
    edit->Append(kIdCopy, _("&Copy\tCtrl-C"));
    edit->Append(kIdPaste, _("&Paste\tCtrl-V"));
    auto* sync = new wxMenu;
    sync->Append(kIdSend, _("&Send Script\tCtrl-G"));
    sync->Append(kIdReceive, _("&Receive Script\tCtrl-L"));
    sync->Append(kIdClearState, _("&Clear State\tCtrl-Shift-C"));
    auto* help = new wxMenu;
    help->Append(kIdHelp, _("Kmxsed &Help\tF1"));
    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(edit, _("&Edit"));
    bar->Append(sync, _("&Sync"));
    bar->Append(help, _("&Help"));
    SetMenuBar(bar);

    Bind(wxEVT_MENU, &ScriptEditorFrame::OnNew, this, kIdNew);
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnOpen, this, kIdOpen);
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnSave, this, kIdSave);
    // Shares OnSave with the line above; the handler tells the two apart by the event's id.
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnSave, this, kIdSaveAs);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Print(); }, kIdPrint);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { PageView(); }, kIdPageView);
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnExit, this, kIdExit);
    // Binds the whole id range from Undo to Paste: the five edit ids must stay together, with Undo
    // the lowest and Paste the highest, and no other command's id may fall between them.
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnEdit, this, kIdUndo, kIdPaste);
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnSendScript, this, kIdSend);
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnReceiveScript, this, kIdReceive);
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnClearState, this, kIdClearState);
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnProgramSetup, this, kIdSetup);
    Bind(wxEVT_MENU, &ScriptEditorFrame::OnHelp, this, kIdHelp);
    Bind(wxEVT_CLOSE_WINDOW, &ScriptEditorFrame::OnClose, this);
    // The script control posts this event to its parent, which is this frame.
    Bind(EVT_SCRIPT_INVALID_CHAR, &ScriptEditorFrame::OnInvalidChar, this);
}

void ScriptEditorFrame::BuildToolBar()
{
    wxToolBar* bar = CreateToolBar(wxTB_HORIZONTAL | wxNO_BORDER, wxID_ANY, "toolbar");
    // A tool click arrives as a menu event with the tool's id, so the bindings in BuildMenus serve
    // the tools as well. The settings command has no menu item and is reached from here.
    auto add = [&](int id, const wxString& picture, const wxString& label, const wxString& tip) {
        wxBitmap bitmap = LoadPicture(picture);
        // A picture that cannot be loaded gives way to a bitmap of 22 by 22 pixels, so the tool
        // keeps its place and works.
        if (!bitmap.IsOk())
            bitmap = wxBitmap(22, 22);
        bar->AddTool(id, label, bitmap, tip);
    };
    add(kIdExit, "quit.png", _("Quit"), _("Close the plugin"));
    bar->AddSeparator();
    add(kIdNew, "filenew.png", _("New script"), _("Start a new script"));
    add(kIdOpen, "fileopen.png", _("Open script"), _("Open an existing script"));
    add(kIdSave, "filesave.png", _("Save script"), _("Save the script"));
    add(kIdSaveAs, "filesaveas.png", _("Save script as"), _("Save the script with a new name"));
    bar->AddSeparator();
    add(kIdReceive, "download.png", _("Load script from KMX"), _("Load the script from the KMX"));
    add(kIdSend, "upload.png", _("Send script to KMX"), _("Send the script to the KMX"));
    bar->AddSeparator();
    add(kIdSetup, "configure.png", _("Editor settings"), _("Change the editor settings"));
    bar->AddSeparator();
    add(kIdHelp, "help.png", _("Help"), _("Display the application help"));
    // The tools added above take effect only with this call.
    bar->Realize();
}

void ScriptEditorFrame::BuildControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
               wxEXPAND | wxALL, 1);
    m_script = new MyStyledTextCtrl(this, kIdScript);
    sizer->Add(m_script, 1, wxEXPAND | wxALL, 2);
    sizer->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 1);
    sizer->Add(new wxStaticText(this, wxID_ANY, _("Script and connection state")), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 1);
    m_state = new wxStyledTextCtrl(this, kIdState, wxDefaultPosition, wxSize(10, 60), 0, "stcwindow");
    sizer->Add(m_state, 0, wxEXPAND | wxALL, 2);
    SetSizer(sizer);
    wxStatusBar* status = CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
    (void)status;

    ApplyScriptColours(*m_script, *m_state);
    // Both panes are recoloured when the theme changes. Skip() lets the toolkit's own handling run
    // too, which passes the change on to the child windows.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        ApplyScriptColours(*m_script, *m_state);
        event.Skip();
    });
    // With the container lexer the control does no styling itself: it asks for it with the
    // STYLENEEDED event, bound below for both panes.
    m_script->SetLexer(wxSTC_LEX_CONTAINER);
    m_script->SetEOLMode(wxSTC_EOL_CRLF);
    // Tab width and number margin are starting values only; ApplySettings replaces them at the end
    // of this method.
    m_script->SetTabWidth(1);
    m_script->SetUseHorizontalScrollBar(false);
    m_script->SetMarginType(1, wxSTC_MARGIN_NUMBER);
    m_script->SetMarginWidth(1, 20);
    m_script->EmptyUndoBuffer();

    m_state->SetMarginWidth(1, 20);
    m_state->SetLexer(wxSTC_LEX_CONTAINER);
    // Read-only holds for code as well as for the user, so AppendState and OnClearState lift it
    // around their changes.
    m_state->SetReadOnly(true);
    m_state->SetUseHorizontalScrollBar(false);

    m_script->Bind(wxEVT_STC_STYLENEEDED, &ScriptEditorFrame::OnStyleNeeded, this);
    m_state->Bind(wxEVT_STC_STYLENEEDED, &ScriptEditorFrame::OnStyleNeeded, this);
    ApplySettings();
}

// Brings the stored settings into the panes, so both controls must exist. Line numbers are hidden
// by a margin of width 0, and the state pane's margin takes the same width as the script's.
void ScriptEditorFrame::ApplySettings()
{
    const EditorSettings& settings = GetEditorSettings();
    m_script->SetTabWidth(settings.tabWidth);
    if (settings.showLineNumbers) {
        m_script->SetMarginType(1, wxSTC_MARGIN_NUMBER);
        m_script->SetMarginWidth(1, 20);
        m_state->SetMarginWidth(1, 20);
    } else {
        m_script->SetMarginWidth(1, 0);
        m_state->SetMarginWidth(1, 0);
    }
}

void ScriptEditorFrame::UpdateTitle()
{
    const bool modified = m_script->GetModify();
    // Compares with what the title last showed, so that repeated calls do not set the same title
    // again.
    if (m_titleModified == static_cast<int>(modified) && m_titleFile == m_fileName)
        return;
    SetTitle(wxString::Format("%s %s - Kmxsed", m_fileName, modified ? _("[changed]") : wxString()));
    m_titleModified = modified;
    m_titleFile = m_fileName;
}

void ScriptEditorFrame::SetConnectionState(bool connected)
{
    SetStatusText(m_device.GetDeviceData().ToString() + (connected ? _(" connected") : _(" disconnected")), 0);
    if (wxToolBar* bar = GetToolBar()) {
        bar->EnableTool(kIdSend, connected);
        bar->EnableTool(kIdReceive, connected);
    }
}

void ScriptEditorFrame::AppendState(const wxString& text)
{
    m_state->SetReadOnly(false);
    m_state->AddText(text);
    m_state->ScrollToLine(m_state->GetLineCount() - 1);
    m_state->SetReadOnly(true);
}

// True means go on: nothing is unsaved, or the user agreed to lose it. "No" is the default button,
// so a hasty Enter keeps the script.
bool ScriptEditorFrame::ConfirmDiscardChanges()
{
    if (!m_script->GetModify())
        return true;
    return WTMessageBox(_("You have unsaved changes!\nIf you continue, all these changes\nwill be lost!\nContinue?"),
                        _("Unsaved changes!"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES;
}

void ScriptEditorFrame::OnNew(wxCommandEvent&)
{
    if (!ConfirmDiscardChanges())
        return;
    m_script->ClearAll();
    // Clearing the text is itself a change, so the save point comes after it; the other way round
    // the new script would show as changed.
    m_script->SetSavePoint();
    m_fileName = _("unnamed");
    UpdateTitle();
}

void ScriptEditorFrame::OnOpen(wxCommandEvent&)
{
    if (!ConfirmDiscardChanges())
        return;
    const wxString path = WTFileSelector(this, _("Open file dialog"), WTStartFolder(kScriptFolderKey), wxString(),
                                         ScriptFilter(), wxFD_OPEN);
    if (path.empty())
        return;
    wxFFileInputStream in(path);
    if (!in.IsOk()) {
        // The leading "!" makes the state pane's tokenizer style the message as an error up to its
        // line feed.
        AppendState("!" + wxString::Format(_("The file '%s' could not be read."), path) + "\n");
        return;
    }
    std::vector<char> bytes;
    char buffer[4096];
    while (!in.Eof()) {
        in.Read(buffer, sizeof buffer);
        // Only the bytes really read are taken: a file of 5000 bytes comes as 4096 and then 904. A
        // read that gives nothing ends the loop even if the stream does not report its end.
        bytes.insert(bytes.end(), buffer, buffer + in.LastRead());
        if (in.LastRead() == 0)
            break;
    }
    // Line ends are converted before the check, so the reported position refers to the same text
    // the control would receive.
    const wxString text = ScriptText::ToUnixLineEnds(wxString(bytes.data(), Latin1(), bytes.size()));
    const long invalid = ScriptText::FindInvalidChar(text);
    if (invalid >= 0) {
        // Opened as it is, the file could end the instrument's quoted script early.
        AppendState("!" + wxString::Format(_("The file '%s' was not opened: %s"), path,
                                           ScriptText::DescribeInvalidChar(text, invalid)) + "\n");
        return;
    }
    // This call bypasses the control's check of inserted text, so it must stay behind the check
    // above.
    m_script->SetScriptText(text);
    // Without this, Undo could bring the previous script back under the new file's name.
    m_script->EmptyUndoBuffer();
    m_fileName = path;
    WTRememberFolder(kScriptFolderKey, path);
    m_script->SetSavePoint();
    UpdateTitle();
}

void ScriptEditorFrame::OnSave(wxCommandEvent& event)
{
    wxString path = m_fileName;
    // The translated "unnamed" doubles as the mark of a script that has no file yet, so even a
    // plain Save asks for a path then.
    if (event.GetId() == kIdSaveAs || m_fileName == _("unnamed")) {
        path = WTFileSelector(this, _("Save file dialog"), WTStartFolder(kScriptFolderKey), wxString(), ScriptFilter(),
                              wxFD_SAVE);
        if (path.empty())
            return;
        // The selector is opened without the toolkit's overwrite prompt, so the question is put
        // here. Choosing the script's own file again in Save As does not raise it.
        if (path != m_fileName && wxFileName::FileExists(path) &&
            WTMessageBox(wxString::Format(_("The file '%s' exists already.\nReplace it?"), path),
                         _("Save file dialog"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES)
            return;
    }
    // SaveTo has already told the user about a failure; the old name and the changed mark stay, so
    // nothing passes for saved.
    if (!SaveTo(path))
        return;
    m_fileName = path;
    WTRememberFolder(kScriptFolderKey, path);
    m_script->SetSavePoint();
    UpdateTitle();
}

bool ScriptEditorFrame::SaveTo(const wxString& path)
{
    wxString text = m_script->GetText();
    if (GetEditorSettings().lineEndMode == EditorSettings::kLineEndUnix)
        text = ScriptText::ToUnixLineEnds(text);
    const wxCharBuffer bytes = text.mb_str(Latin1());
    WTSafeOutputFile out;
    const std::string target(path.fn_str());
    // The steps run from left to right and stop at the first failure, so Commit is reached only
    // after a complete write.
    bool ok = out.Open(target) && out.Write(bytes.data(), bytes.length()) && out.Commit();
    if (!ok) {
        out.Discard();
        WTMessageBox(wxString::Format(_("The file '%s' could not be written: %s"), path,
                                      wxString::FromUTF8(out.GetError())),
                     _("Save file dialog"), wxOK | wxICON_ERROR, this);
    }
    return ok;
}

void ScriptEditorFrame::OnExit(wxCommandEvent&)
{
    // Without force the close event can be vetoed, which lets OnClose ask about unsaved changes.
    Close(false);
}

void ScriptEditorFrame::OnClose(wxCloseEvent& event)
{
    // A forced close cannot be vetoed, so the question is skipped: a "No" could not be honoured.
    if (event.CanVeto() && !ConfirmDiscardChanges()) {
        event.Veto();
        return;
    }
    m_device.Close();
    // The help window is a frame of its own and is closed along with the editor.
    if (m_help)
        m_help->Quit();
    Hide();
    // With a close handler set, the frame is only hidden here and its further fate is left to the
    // handler; otherwise it destroys itself. Nothing of the frame is touched afterwards.
    if (m_closeHandler)
        m_closeHandler();
    else
        Destroy();
}

void ScriptEditorFrame::OnClearState(wxCommandEvent&)
{
    m_state->SetReadOnly(false);
    m_state->SetText(wxString());
    m_state->SetReadOnly(true);
}

void ScriptEditorFrame::OnHelp(wxCommandEvent&)
{
    m_help->DisplayContents();
}

void ScriptEditorFrame::OnEdit(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case kIdUndo: m_script->Undo(); break;
    case kIdRedo: m_script->Redo(); break;
    case kIdCut: m_script->Cut(); break;
    case kIdCopy: m_script->Copy(); break;
    // Runs the script control's own Paste, which refuses a text with an invalid character before
    // the selection is lost.
    case kIdPaste: m_script->Paste(); break;
    default: break;
    }
}

// The event's int tells the cases apart: 0 for a typed character, otherwise the refused
// character's index in the inserted text plus one, so a fault at its very start arrives as 1.
void ScriptEditorFrame::OnInvalidChar(wxCommandEvent& event)
{
    // A refused paste says where and why. Other typed characters are dropped without a word,
    // but a blank is what a user types between words: the pane says once what to type instead.
    if (event.GetInt() > 0) {
        AppendState("!" + event.GetString());
        return;
    }
    if (event.GetExtraLong() != ' ')
        return;
    const wxString hint = _("A blank is typed as Tab (sent as a blank).\n");
    // Looks only at the end of the pane: a held space bar adds the hint once, but after another
    // message it can appear again.
    if (!m_state->GetText().EndsWith(hint))
        AppendState(hint);
}

} // namespace ovk
