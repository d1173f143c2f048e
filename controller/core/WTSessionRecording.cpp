#include "controller/core/WTSessionRecording.h"

#include "controller/core/WTCtrlSession.h"
#include "core/WTMessage.h"
#include "core/WTRecordFile.h"
#include "instrument/drivers/WTKMXBase.h"

#include <wx/config.h>

namespace ovk {

namespace {

using M = WTCtrlMode;

constexpr const char* kRecordFolderKey = "/paths/recorddir";

} // namespace

// --- commands ----------------------------------------------------------------------------

void WTSessionRecording::StartContinuous()
{
    m_session.GetCtrlMode().ClearFlags(M::kStepRecording | M::kEventRecording);
    m_session.GetAssembler().WriteLatestFrame(true);
    m_control.StartRecording();
}

void WTSessionRecording::StartOrStep()
{
    WTCtrlMode& mode = m_session.GetCtrlMode();
    if (mode.GetMode() == M::kRecording && mode.HasFlags(M::kStepRecording)) {
        m_session.GetAssembler().WriteLatestFrame(false);
        return;
    }
    m_session.GetAssembler().SetRecordEvery(false);
    mode.ClearFlags(M::kEventRecording);
    mode.SetFlags(M::kStepRecording);
    m_control.StartRecording();
}

void WTSessionRecording::StartOnEvent()
{
    m_session.GetAssembler().SetRecordEvery(false);
    m_session.GetCtrlMode().ClearFlags(M::kStepRecording);
    m_session.GetCtrlMode().SetFlags(M::kEventRecording);
    m_control.StartRecording();
}

void WTSessionRecording::OpenRecordingCommand()
{
    if (m_session.GetCtrlMode().HasFlags(M::kClosing))
        return;
    // The file is chosen, and found to be a recording, while the plug-ins still run: a
    // cancelled choice or a file that is no recording keeps them, their values and the run.
    const wxString path = m_control.ChooseRecording();
    if (path.empty() || m_session.GetCtrlMode().HasFlags(M::kClosing) || !m_control.CheckOpens(path))
        return;
    m_openRecordingPath = path;
    m_session.GetRun().CloseAllPlugins();
}

bool WTSessionRecording::OnAllPluginsClosed()
{
    if (m_openRecordingPath.empty())
        return false;
    const wxString path = m_openRecordingPath;
    m_openRecordingPath.clear();
    // The questions run after the handler of the last close acknowledgement has returned.
    auto open = [this, path] { m_control.OpenRecording(path); };
    if (m_view)
        m_view->RunLater(open);
    else
        open();
    return true;
}

wxString WTSessionRecording::DescribeState() const
{
    wxString state;
    const WTRecordFile* file = m_session.GetRecordFile();
    state << "recordfile=" << (file ? file->GetPath() : wxString()) << "\n";
    // While measuring, the acquisition thread appends to the file: its count comes through
    // the assembler.
    const int64_t rows = !file                   ? 0
                         : m_session.IsMeasuring() ? m_session.GetAssembler().GetRowsWritten()
                                                   : file->GetRowCount();
    state << "recordrows=" << rows << "\n";
    state << "recordevery=" << (m_session.GetAssembler().IsRecordingEvery() ? 1 : 0) << "\n";
    state << "triggers=" << m_session.GetTriggers().GetTriggerCount() << "\n";
    return state;
}

// --- WTRecordingSession ------------------------------------------------------------------

int WTSessionRecording::GetMode() const
{
    return m_session.GetMode();
}

void WTSessionRecording::SetMode(int mode)
{
    m_session.SetMode(mode);
}

int32_t WTSessionRecording::GetFlags() const
{
    return m_session.GetFlags();
}

void WTSessionRecording::SetFlags(int32_t bits)
{
    m_session.SetFlags(bits);
}

void WTSessionRecording::ClearFlags(int32_t bits)
{
    m_session.ClearFlags(bits);
}

bool WTSessionRecording::HasDeviceCommands() const
{
    return m_session.GetValueCatalogue().HasDeviceCommands();
}

bool WTSessionRecording::IsKMX2() const
{
    const WTKMXBase* driver = GetCurrentDriver();
    return driver && driver->GetDeviceData().GetModel() == "KMX2";
}

bool WTSessionRecording::MakeCatalogueRequest(const wxString& value, int channel, WTRequest& request) const
{
    for (const KMXValueEntry& entry : m_session.GetValueCatalogue().GetValueList())
        if (entry.GetValue().GetName() == value)
            return request.SetFromValue(entry, channel, -1, -1);
    return false;
}

int WTSessionRecording::AddControllerValue(const WTRequest& request)
{
    return m_session.GetRequestList().AddForController(request);
}

std::vector<WTRequest> WTSessionRecording::GetBlockRequests() const
{
    return m_session.GetRequestList().GetBlockRequests();
}

bool WTSessionRecording::HasDigitalInputsTriggers() const
{
    return m_session.GetTriggers().HasDigitalInputsTriggers();
}

std::vector<WTRequest> WTSessionRecording::GetMeasuringValueRequests() const
{
    return m_session.GetTriggers().GetMeasuringValueRequests();
}

WTRecordFile* WTSessionRecording::CreateRecordFile(const wxString& path)
{
    wxString idn;
    if (const WTKMXBase* driver = GetCurrentDriver())
        idn = driver->GetDeviceData().GetIdnString();
    // A file that could not be made still ends the one held so far.
    m_session.ReplaceRecordFile(std::unique_ptr<WTRecordFile>(
        m_session.GetValueRequests().CreateRecordFile(path, WTRecordFile::TypeValues, idn)));
    return m_session.GetRecordFile();
}

WTRecordFile* WTSessionRecording::GetRecordFile()
{
    return m_session.GetRecordFile();
}

WTRecordFile* WTSessionRecording::OpenRecordFile(const wxString& path, wxString& why)
{
    auto file = std::make_unique<WTRecordFile>();
    if (!file->Open(path)) {
        // The file held so far stays: the controller stays in the mode it was in.
        why = file->GetLastError();
        return nullptr;
    }
    m_session.ReplaceRecordFile(std::move(file));
    return m_session.GetRecordFile();
}

void WTSessionRecording::StopPlugins()
{
    m_session.GetRun().StopPlugins();
}

void WTSessionRecording::SendNoSource()
{
    m_session.GetRun().SendToAllPlugins(WTPROTOCOL_NOSOURCE);
}

wxString WTSessionRecording::GetRecordFolder() const
{
    return wxConfigBase::Get()->Read(kRecordFolderKey, wxString());
}

void WTSessionRecording::SetRecordFolder(const wxString& folder)
{
    wxConfigBase::Get()->Write(kRecordFolderKey, folder);
    wxConfigBase::Get()->Flush();
}

void WTSessionRecording::SetWriteEveryCycle(bool every)
{
    // On: WriteLatestFrame(true). Off must not write a step, so it is the flag alone. A start
    // whose event comes after the stop trigger fired (the acquisition thread ended the rows
    // already) writes nothing more.
    if (every && m_session.GetTriggers().HasRecordingStopped())
        return;
    if (every)
        m_session.GetAssembler().WriteLatestFrame(true);
    else
        m_session.GetAssembler().SetRecordEvery(false);
}

void WTSessionRecording::LogError(const wxString& text)
{
    m_session.ReportToUser(WTInstrumentOwner::kError, text);
}

} // namespace ovk
