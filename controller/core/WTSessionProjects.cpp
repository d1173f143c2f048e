/*
 * Lets project commands act on the running session. Most methods pass straight through to the
 * session, its run, its plug-in host or its recording; the logic of its own lies in matching
 * plug-in programs and in moving instrument settings. Both settings transfers need a connected
 * driver, stop a measuring run first, reduce the driver's value list to what the firmware takes
 * and then transfer it inside WithTextAnswers. The driver's own value list is the working copy for
 * both directions, so a transfer replaces what it held before.
 */
#include "controller/core/WTSessionProjects.h"

#include "controller/core/WTCtrlSession.h"
#include "controller/core/WTPluginConnection.h"
#include "core/WTMessage.h"
#include "instrument/catalogue/KMXCommandDatabase.h"
#include "instrument/catalogue/KMXConfigValueList.h"
#include "instrument/drivers/WTKMXBase.h"
#include "service/KMXConfigWorkers.h"
#include "appbase/WTHtmlText.h"

#include <wx/filename.h>
#include <wx/intl.h>

namespace ovk {

namespace {

using M = WTCtrlMode;

// The command catalogue, relative to the application directory (the working directory).
constexpr const char* kCatalogue = "dist/kmxcommands.db";

// Two program paths name the same file: the plug-in reports the path it was started with made
// absolute, the scan may hold it relative to the application directory.
bool SameProgram(const wxString& a, const wxString& b)
{
    // Equal strings need no path work. Otherwise both sides are made absolute against the working
    // directory and their dots resolved: with /opt/app as working directory,
    // "plugins/../plugins/a" and "/opt/app/plugins/a" compare equal.
    if (a == b)
        return true;
    wxFileName fa(a), fb(b);
    fa.MakeAbsolute();
    fb.MakeAbsolute();
    fa.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    fb.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return fa.GetFullPath() == fb.GetFullPath();
}

} // namespace

int WTSessionProjects::GetMode() const
{
    return m_session.GetMode();
}

int32_t WTSessionProjects::GetFlags() const
{
    return m_session.GetFlags();
}

void WTSessionProjects::SetFlags(int32_t bits)
{
    m_session.SetFlags(bits);
}

void WTSessionProjects::ClearFlags(int32_t bits)
{
    m_session.ClearFlags(bits);
}

bool WTSessionProjects::IsRestricted() const
{
    return m_session.IsRestricted();
}

bool WTSessionProjects::HasPlugins() const
{
    // A connection counts only once it is greeted, the same test RequestPluginConfigs uses to pick
    // whom it asks.
    for (const WTPluginConnection* plugin : m_session.GetHost().GetConnections())
        if (plugin->greeted)
            return true;
    return false;
}

void WTSessionProjects::StopPlugins()
{
    m_session.GetRun().StopPlugins();
}

void WTSessionProjects::CloseAllPlugins()
{
    m_session.GetRun().CloseAllPlugins();
}

// Returns false when no greeted plug-in was there to ask; the phase has been begun even then, so
// the caller has no answer to wait for and must go on by itself.
bool WTSessionProjects::RequestPluginConfigs()
{
    bool asked = false;
    // A connection that never named itself owes nothing (it is not waited for either).
    WTPluginHost& host = m_session.GetHost();
    const std::vector<WTPluginConnection*> plugins = host.GetConnections();
    host.BeginPhase(WTCtrlMode::kConfigAckAwaited);
    // Every plug-in is entered as asked before the first request is sent, hence two loops: with
    // one, an answer could be weighed against a list that is still incomplete.
    for (WTPluginConnection* plugin : plugins)
        if (plugin->greeted)
            host.Ask(*plugin, WTCtrlMode::kConfigAckAwaited);
    for (WTPluginConnection* plugin : plugins)
        if (plugin->greeted) {
            plugin->SendType(WTPROTOCOL_CONFIGREQUEST);
            asked = true;
        }
    return asked;
}

bool WTSessionProjects::IsInstrumentConnected() const
{
    return IsDeviceConnected();
}

DeviceData WTSessionProjects::GetConnectedDevice() const
{
    WTKMXBase* driver = GetCurrentDriver();
    // Without a driver the caller gets a default-constructed DeviceData, not an error.
    return driver ? driver->GetDeviceData() : DeviceData();
}

void WTSessionProjects::SaveLastDevice(const DeviceData& device)
{
    m_session.GetConnection().SaveDeviceParams(device);
}

int WTSessionProjects::ConnectMatchingDevice(const DeviceData& wanted)
{
    // Another instrument comes only between runs: its driver replaces the one the acquisition
    // thread reads.
    StopRunForTransfer();
    return m_session.GetConnection().ConnectMatchingDevice(wanted, m_found ? m_found() : DeviceDataArray());
}

int WTSessionProjects::SearchMatchingDevice(const DeviceData& wanted)
{
    // Without a search function the result is -1 and a measuring run goes on untouched. Otherwise
    // the run is stopped before the search starts.
    if (!m_search)
        return -1;
    StopRunForTransfer();
    return m_session.GetConnection().ConnectFoundDevice(wanted, m_search(wanted));
}

void WTSessionProjects::StopRunForTransfer()
{
    // Outside a measuring run nothing is flagged, so a transfer made while idle does not start a
    // run afterwards.
    if (!m_session.IsMeasuring())
        return;
    m_session.SetFlags(M::kRestartPending);
    m_session.GetRun().StopPlugins();
}

// Fills `into` only after a complete read; on every failure it stays as the caller passed it.
// Without a connection it returns false silently, while a failed read is also reported to the
// user.
bool WTSessionProjects::DownloadSettings(KMXConfigValueList& into)
{
    WTKMXBase* driver = GetCurrentDriver();
    if (!IsDeviceConnected())
        return false;
    StopRunForTransfer();
    KMXCommandDatabase catalogue(kCatalogue);
    // The catalogue's rows for this model are the list the download fills, so they must be in the
    // driver before the firmware filter and the transfer run.
    driver->SetConfigValues(catalogue.LoadConfigValues(driver->GetDeviceData().GetModel()));
    bool read = false;
    // The lambda writes `read` by reference and the result is tested right after, so this relies
    // on the work being finished when the call returns. A failed filter leaves `read` false and
    // ends in the same error as a failed transfer.
    m_session.GetConnection().WithTextAnswers([&] {
        wxArrayString removed;
        if (!FilterConfigByFirmware(*driver, catalogue, removed))
            return;
        read = driver->DownloadConfig(m_target, {}) == KMXConfigDevice::kTransferDone;
    });
    if (!read) {
        m_session.ReportToUser(WTInstrumentOwner::kError, _("Error reading configuration."));
        return false;
    }
    into = driver->GetConfigValues();
    // The identification travels with the values: UploadSettings later compares its model with
    // that of the connected instrument.
    into.SetIdentification(driver->GetDeviceData().GetIdnString());
    return true;
}

void WTSessionProjects::UploadSettings(const KMXConfigValueList& settings)
{
    WTKMXBase* driver = GetCurrentDriver();
    if (!IsDeviceConnected())
        return;
    // As a settings file: the settings of another model are refused, rows that are no
    // settings of this model and the ones this firmware does not list are dropped (and
    // named), and the upload itself sends no value that could add a command of its own.
    DeviceData made;
    const wxString model = driver->GetDeviceData().GetModel();
    // Only an identification that parses and names a different model refuses the upload. An empty
    // or unreadable one passes, and the row filter below decides what is sent. A refusal comes
    // before the driver's list is replaced and before the run is stopped, so both stay as they
    // were.
    if (!settings.GetIdentification().empty() && made.ParseIdn(settings.GetIdentification()) >= 0 &&
        made.GetModel() != model) {
        m_session.ReportToUser(WTInstrumentOwner::kError,
                               wxString::Format(_("The selected configuration file can only be used with a %s"),
                                                HtmlEscape(made.GetModel())));
        return;
    }
    // The filters below work on the driver's list, so the rows they drop are missing there but
    // remain in the caller's `settings`.
    driver->GetConfigValues() = settings;
    KMXCommandDatabase catalogue(kCatalogue);
    // Only what a download from this model would have stored goes to the instrument.
    wxArrayString foreign;
    KeepInstrumentSettings(*driver, catalogue, foreign);
    if (!foreign.IsEmpty())
        m_session.ReportToUser(WTInstrumentOwner::kError,
                               _("These rows of the project are no settings of this instrument and are not sent") +
                                   ": " + HtmlEscape(JoinSettingNames(foreign)));
    StopRunForTransfer();
    wxArrayString removed;
    bool uploaded = false;
    m_session.GetConnection().WithTextAnswers([&] {
        if (!FilterConfigByFirmware(*driver, catalogue, removed))
            return;
        uploaded = driver->UploadConfig(m_target, {}) == KMXConfigDevice::kTransferDone;
    });
    // Names are collected during the transfer and reported after it, also when the upload itself
    // failed.
    for (const wxString& name : removed)
        m_session.ReportToUser(WTInstrumentOwner::kError,
                               _("The following command is not compatible with your firmware and is therefore "
                                 "ignored") +
                                   ": " + HtmlEscape(name));
    if (!uploaded)
        m_session.ReportToUser(WTInstrumentOwner::kError, _("Error uploading configuration."));
}

void WTSessionProjects::RefreshValueCatalogue()
{
    m_session.RefreshValueCatalogue();
}

RecordingTriggerList& WTSessionProjects::GetTriggers()
{
    return m_session.GetTriggers();
}

bool WTSessionProjects::StartProjectPlugin(const wxString& program, int slot)
{
    WTPluginHost& host = m_session.GetHost();
    // A program without any slash or backslash is taken as a bare name and compared with the file
    // name less directory and extension: "scope" matches "plugins/scope.bin". With a separator,
    // the whole path must match.
    const bool byName = !program.Contains("/") && !program.Contains("\\");
    for (const WTPluginDescription& description : host.GetDescriptions()) {
        const bool match = byName ? wxFileName(description.programPath).GetName() == program
                                  : SameProgram(description.programPath, program);
        // The first match decides: if its start fails, that result is returned and no later
        // description is tried. `slot` is this method's own copy, so a change made through the
        // pointer does not reach the caller.
        if (match)
            return host.StartPlugin(description, &slot);
    }
    return false;
}

bool WTSessionProjects::ContinueOpenRecording()
{
    // True only if a recording was pending. The call uses up the pending path, so a second one
    // returns false, and the opening itself may still be to come when this returns.
    return m_session.GetRecording().OnAllPluginsClosed();
}

void WTSessionProjects::ForgetOpenRecording()
{
    m_session.GetRecording().ForgetOpenRecording();
}

void WTSessionProjects::StopMeasuring()
{
    m_session.StopMeasuring();
}

} // namespace ovk
