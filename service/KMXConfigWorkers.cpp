#include "service/KMXConfigWorkers.h"

#include "core/KMXModeSet.h"
#include "instrument/catalogue/KMXConfigValueList.h"
#include "service/KMXConfigCore.h"

#include <wx/intl.h>

namespace ovk {

KMXConfigWorker::KMXConfigWorker(KMXConfigCore& core, wxEvtHandler* target)
    : Thread(&core, target, false), m_core(core)
{
}

KMXConfigWorker::~KMXConfigWorker() = default;

void KMXConfigWorker::StopCheck()
{
    if (StopRequested())
        Exit(-1, wxString());
}

bool FilterConfigByFirmware(KMXConfigDevice& device, KMXCommandDatabase& catalogue, wxArrayString& removed)
{
    wxArrayString commands;
    // "shead?" belongs to the short command set, which the link may not have switched to yet.
    device.SetLanguage(1);
    if (device.ReadSetupHeader(commands) != KMX_SHEAD_OK)
        return false;
    KMXModeSet all;
    all.SetAll();
    catalogue.SetDevice(device.GetDeviceData(), commands, "en", all);
    catalogue.FilterConfigValues(device.GetConfigValues().GetValues(), removed);
    return true;
}

void KeepInstrumentSettings(KMXConfigDevice& device, KMXCommandDatabase& catalogue, wxArrayString& refused)
{
    const KMXConfigValueArray settings = catalogue.LoadConfigValues(device.GetDeviceData().GetModel());
    device.SetConfigValues(KMXConfigValueList::MatchSettings(settings, device.GetConfigValues().GetValues(), refused));
}

wxString JoinSettingNames(const wxArrayString& names, size_t shown)
{
    wxString text;
    // A name from a file can be as long as the file: each is shown up to a line's worth.
    constexpr size_t kNameChars = 40;
    for (size_t i = 0; i < names.GetCount() && i < shown; ++i) {
        if (i > 0)
            text += ", ";
        text += names[i].length() > kNameChars ? names[i].Left(kNameChars) + "..." : names[i];
    }
    if (names.GetCount() > shown)
        text += " " + wxString::Format(_("and %u more"), static_cast<unsigned>(names.GetCount() - shown));
    return text;
}

bool KMXConfigWorker::FilterByFirmware(wxArrayString& removed)
{
    return FilterConfigByFirmware(m_core.GetLink(), m_core.GetCatalogue(), removed);
}

KMXSaveThread::KMXSaveThread(KMXConfigCore& core, wxEvtHandler* target, const wxString& path)
    : KMXConfigWorker(core, target), m_path(path)
{
}

KMXSaveThread::~KMXSaveThread()
{
    Stop();
}

int KMXSaveThread::Entry(int)
{
    StopCheck();
    KMXConfigDevice& device = Core().GetLink();
    device.SetConfigValues(Core().GetCatalogue().LoadConfigValues(device.GetDeviceData().GetModel()));
    wxArrayString removed;
    // Without the instrument's command list every setting would be dropped, and an empty
    // file would pass for the instrument's settings.
    if (!FilterByFirmware(removed))
        Exit(-1, _("The instrument did not send its list of commands."));
    StopCheck();
    GetPoster()->PostProgress(1, _("Initiating download..."), 0, 0);
    StopCheck();
    const int result = device.DownloadConfig(GetPoster()->GetTarget(), [this] { return StopRequested(); });
    StopCheck();
    if (result < 0) {
        device.FlushInput();
        device.ClearStatus();
        Exit(-1, _("Error reading configuration."));
    }
    if (WriteConfigFile(m_path, device.GetConfigValues().GetValues()) < 0)
        Exit(-1, _("Error writing configuration to file."));
    const wxArrayString& failed = device.GetFailedSettings();
    if (!failed.IsEmpty()) {
        GetPoster()->PostMessage(0,
                                 wxString::Format(_("%u settings could not be read and are not in the file: %s"),
                                                  static_cast<unsigned>(failed.GetCount()), wxJoin(failed, ',', '\0')),
                                 0, 0);
    }
    Exit(100, _("Configuration saved."));
}

KMXLoadThread::KMXLoadThread(KMXConfigCore& core, wxEvtHandler* target) : KMXConfigWorker(core, target) {}

KMXLoadThread::~KMXLoadThread()
{
    Stop();
}

int KMXLoadThread::Entry(int)
{
    KMXConfigDevice& device = Core().GetLink();
    const wxString expected = device.GetDeviceData().GetModel();
    wxString model = expected;
    const int read = device.GetConfigValues().ReadConfigFile(model, Core().GetUploadPath());
    if (read == KMX_CONFIGFILE_OTHER_MODEL) {
        const wxString text = wxString::Format(_("The selected configuration file can only be used with a %s"), model);
        GetPoster()->PostMessage(-1, text, 0, 0);
        Exit(-1, text);
    }
    if (read < 0)
        Exit(-1, _("Error reading configuration from file."));
    // Refused before the instrument hears anything: a file row is a command head, and only
    // the settings a download would have stored may be sent.
    wxArrayString foreign;
    KeepInstrumentSettings(device, Core().GetCatalogue(), foreign);
    if (!foreign.IsEmpty())
        GetPoster()->PostMessage(
            -1, _("These rows of the file are no settings of this instrument and are not sent") + ": " +
                    JoinSettingNames(foreign),
            0, 0);
    StopCheck();
    wxArrayString removed;
    if (!FilterByFirmware(removed))
        Exit(-1, _("The instrument did not send its list of commands."));
    for (const wxString& name : removed)
        GetPoster()->PostMessage(
            -1, _("The following command is not compatible with your firmware and is therefore ignored") + ": " + name,
            0, 0);
    StopCheck();
    const int result = device.UploadConfig(GetPoster()->GetTarget(), [this] { return StopRequested(); });
    StopCheck();
    if (result < 0)
        Exit(-1, _("Error uploading configuration."));
    wxArrayString missed = foreign;
    for (const wxString& name : removed)
        missed.Add(name);
    for (const wxString& name : device.GetFailedSettings())
        missed.Add(name);
    if (!missed.IsEmpty())
        Exit(100, wxString::Format(_("Upload finished; %u settings of the file were not taken by the instrument: %s."),
                                   static_cast<unsigned>(missed.GetCount()), JoinSettingNames(missed)));
    Exit(100, _("Upload finished."));
}

KMXConnectThread::KMXConnectThread(KMXConfigCore& core, wxEvtHandler* target) : KMXConfigWorker(core, target) {}

KMXConnectThread::~KMXConnectThread()
{
    Stop();
}

int KMXConnectThread::Entry(int)
{
    KMXConfigDevice& device = Core().GetLink();
    device.Close();
    const int selected = Core().GetSelected();
    DeviceDataArray& found = Core().GetFoundDevices();
    if (selected < 0 || static_cast<size_t>(selected) >= found.GetCount())
        Exit(-1, _("Error: Could not connect to device."));
    device.SetDeviceData(found.Item(static_cast<size_t>(selected)));
    StopCheck();
    const int opened = device.Open();
    StopCheck();
    if (opened < 0)
        Exit(-1, _("Error: Could not connect to device."));
    GetPoster()->PostProgress(50, _("Connecting..."), 0, 0);
    if (device.SetLanguage(1) < 0)
        Exit(-1, _("Error communicating with device"));
    StopCheck();
    Exit(0, _("Connected to") + " " + device.GetDescription());
}

} // namespace ovk
