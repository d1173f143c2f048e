// The script editor's exchanges with the instrument, its colouring and command help, the
// settings and printing.
#include "scripteditor/EditorSettings.h"
#include "scripteditor/gui/KmxsedPreferenceDialog.h"
#include "scripteditor/gui/MyStyledTextCtrl.h"
#include "scripteditor/ScriptCommandHelp.h"
#include "scripteditor/gui/ScriptEditorFrame.h"
#include "scripteditor/ScriptText.h"
#include "scripteditor/ScriptTokenizer.h"
#include "scripteditor/ScriptTransfer.h"
#include "scripteditor/gui/wxStyledTextCtrlPrintout.h"
#include "appbase/modal/WTModal.h"

#include <wx/cmndata.h>
#include <wx/filename.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/stc/stc.h>

#include <algorithm>

namespace ovk {

namespace {

// The editor's position of a character index (the control counts UTF-8 bytes).
int BytePosition(const wxString& text, long position)
{
    if (position <= 0)
        return 0;
    return static_cast<int>(text.Left(static_cast<size_t>(position)).utf8_str().length());
}

} // namespace

void ScriptEditorFrame::PlaceCaretOn(long position)
{
    const wxString text = m_script->GetText();
    const int at = BytePosition(text, position);
    // Only the caret marks the character: a selection would also be offered to the whole
    // desktop as the primary selection.
    m_script->GotoPos(at);
    m_script->EnsureCaretVisible();
}

void ScriptEditorFrame::SendScript()
{
    if (!m_device.IsOpen()) {
        AppendState(_("!\"No connection!\"\n"));
        return;
    }
    // The instrument takes an empty script as readily as any other and forgets its own.
    if (ScriptText::IsEmptyScript(m_script->GetText()) &&
        WTMessageBox(_("The script is empty.\nSending it replaces the script in the KMX with an empty one.\n"
                       "Send it anyway?"),
                     _("Empty script"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES)
        return;
    if (m_script->GetLength() == 0 || m_script->GetCharAt(m_script->GetLength() - 1) != '\n') {
        m_script->DocumentEnd();
        m_script->InsertText(m_script->GetLength(), "\n");
        m_script->DocumentEnd();
    }
    const wxString text = m_script->GetText();
    ScriptTransfer transfer(m_device);
    const ScriptTransfer::SendResult result = transfer.Send(text);
    switch (result.kind) {
    case ScriptTransfer::SendResult::kAccepted:
        // The instrument now holds this text. A script without a file has no other copy to
        // be kept in, so it counts as kept; one of a file stays changed while the file is
        // older, and closing it still offers to save it.
        if (m_fileName == _("unnamed"))
            m_script->SetSavePoint();
        UpdateTitle();
        AppendState(_("script transfer successful\n"));
        break;
    case ScriptTransfer::SendResult::kRefused:
        PlaceCaretOn(result.textPosition);
        AppendState("!" + result.message + "\n");
        break;
    case ScriptTransfer::SendResult::kInvalidChar:
        PlaceCaretOn(result.textPosition);
        AppendState("!" + wxString::Format(_("Not sent: %s"), result.message) + "\n");
        break;
    case ScriptTransfer::SendResult::kNoAnswer:
        AppendState("!" + wxString::Format(_("script transfer failed: no answer from the KMX (error list: %s)"),
                                           result.message) + "\n");
        break;
    case ScriptTransfer::SendResult::kNotOpen:
        AppendState(_("!\"No connection!\"\n"));
        break;
    }
}

void ScriptEditorFrame::ReceiveScript()
{
    if (!m_device.IsOpen()) {
        AppendState(_("!\"No connection!\"\n"));
        return;
    }
    if (!ConfirmDiscardChanges())
        return;
    ScriptTransfer transfer(m_device);
    wxString text;
    switch (transfer.Receive(text)) {
    case ScriptTransfer::kReceived:
        m_script->SetScriptText(text);
        m_script->EmptyUndoBuffer();
        m_script->SetSavePoint();
        m_fileName = _("unnamed");
        UpdateTitle();
        {
            const long lines = ScriptText::CountLines(text);
            AppendState(wxString::Format(wxPLURAL("script received: %ld line\n", "script received: %ld lines\n",
                                                  static_cast<unsigned>(lines)),
                                         lines));
        }
        break;
    case ScriptTransfer::kReceiveWriteFailed:
        // Not asked at all (the line still out of step after a late answer): the link says why.
        if (!m_device.GetLastError().empty()) {
            AppendState("!" + m_device.GetLastError() + "\n");
            break;
        }
        AppendState(_("!transfer error or invalid connection\n"));
        break;
    case ScriptTransfer::kReceiveReadFailed:
        AppendState(_("!transfer error or invalid connection\n"));
        break;
    case ScriptTransfer::kReceiveLate:
        AppendState(_("!the instrument did not answer in time\n"));
        break;
    default:
        break;
    }
    Refresh();
}

void ScriptEditorFrame::OnSendScript(wxCommandEvent&)
{
    SendScript();
}

void ScriptEditorFrame::OnReceiveScript(wxCommandEvent&)
{
    ReceiveScript();
}

void ScriptEditorFrame::LoadCommandList()
{
    // The model comes from the instrument: only a model the catalogue knows names a table.
    if (m_model.empty() || !KMXCommandDatabase::IsKnownModel(m_model))
        return;
    const wxArrayString names = m_catalogue.LoadScriptNames(m_model);
    for (const wxString& name : names)
        AddCommandName(name);
}

void ScriptEditorFrame::ShowCommandHelp(int position, const wxString& word)
{
    if (!GetEditorSettings().showValueTooltips)
        return;
    if (!wxFileName::FileExists(m_cataloguePath)) {
        m_lastCommandHelp = _("No information!");
        m_script->CallTipShow(position, m_lastCommandHelp);
        return;
    }
    wxString abstract;
    wxString syntax;
    if (!m_catalogue.GetScriptHelp(m_model, word, abstract, syntax))
        return;
    m_lastCommandHelp = BuildCommandHelp(abstract, syntax);
    m_script->CallTipShow(position, m_lastCommandHelp);
}

void ScriptEditorFrame::OnStyleNeeded(wxStyledTextEvent& event)
{
    if (event.GetEventObject() == m_state || event.GetId() == kIdState)
        StyleStatePane(event.GetPosition());
    else
        StyleScript(event.GetPosition());
}

void ScriptEditorFrame::StyleStatePane(int end)
{
    const wxCharBuffer text = m_state->GetTextRangeRaw(0, end);
    m_state->StartStyling(0);
    const char* cursor = text.data();
    int style = 0;
    int length = 0;
    int done = 0;
    while (cursor && NextStateToken(cursor, style, length)) {
        m_state->SetStyling(length, style);
        done += length;
    }
    if (done < end)
        m_state->SetStyling(end - done, kStateStyleText);
}

void ScriptEditorFrame::StyleScript(int end)
{
    const int styledBefore = m_script->GetEndStyled();
    const wxCharBuffer text = m_script->GetTextRangeRaw(0, end);
    m_script->StartStyling(0);
    const char* cursor = text.data();
    int style = 0;
    int length = 0;
    int done = 0;
    bool help = false;
    wxString word;
    while (cursor && NextScriptToken(cursor, length, style)) {
        m_script->SetStyling(length, style);
        done += length;
        if (style == kScriptStyleCommand && done == styledBefore + 1) {
            help = true;
            word = wxString::FromUTF8(GetLastWord());
        }
    }
    // A NUL byte in the text ends the tokens early; the rest is plain text.
    if (done < end)
        m_script->SetStyling(end - done, kScriptStyleDefault);
    if (help)
        ShowCommandHelp(styledBefore, word);
    if (m_script->GetModify())
        UpdateTitle();
}

void ScriptEditorFrame::OnProgramSetup(wxCommandEvent&)
{
    if (RunEditorSettingsDialog(this, GetEditorSettings()))
        ApplySettings();
}

bool ScriptEditorFrame::Print()
{
    m_printData->SetOrientation(wxPORTRAIT);
    m_printData->SetPaperId(wxPAPER_A4);
    wxPrintDialogData dialogData(*m_printData);
    dialogData.EnablePageNumbers(true);
    wxPrinter printer(&dialogData);
    wxStyledTextCtrlPrintout printout(m_script, wxString());
    if (!printer.Print(this, &printout, true) && wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        WTMessageBox(_("There was a problem with printing.\nPerhaps your current printer is not correctly setup?"),
                     _("Previewing"), wxOK, this);
        return false;
    }
    *m_printData = printer.GetPrintDialogData().GetPrintData();
    return true;
}

bool ScriptEditorFrame::PageView()
{
    wxPrintDialogData dialogData(*m_printData);
    wxPrintData previewData(*m_printData);
    previewData.SetOrientation(wxPORTRAIT);
    previewData.SetPaperId(wxPAPER_A4);
    dialogData.SetPrintData(previewData);
    auto* preview = new wxPrintPreview(new wxStyledTextCtrlPrintout(m_script, wxString()),
                                       new wxStyledTextCtrlPrintout(m_script, wxString()), &dialogData);
    if (!preview->IsOk()) {
        delete preview;
        WTMessageBox(_("There was a problem previewing.\nPerhaps your current printer is not set correctly?"),
                     _("Previewing"), wxOK, this);
        return false;
    }
    preview->SetZoom(100);
    auto* frame = new wxPreviewFrame(preview, this, _("Print Preview"), wxPoint(100, 100), wxSize(600, 650),
                                     wxDEFAULT_FRAME_STYLE, "frame");
    frame->Initialize();
    // As wide as its row of buttons at least (which is wider in some languages): a squeezed
    // button is drawn narrower than it can be.
    frame->SetSize(wxSize(std::max(frame->GetSize().x, frame->GetBestSize().x), frame->GetSize().y));
    frame->Centre(wxBOTH);
    frame->Show(true);
    return true;
}

} // namespace ovk
