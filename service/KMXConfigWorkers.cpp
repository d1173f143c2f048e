/*
 * Moves instrument settings between a KMX device and a settings file on worker threads, and opens
 * the link those transfers use. A download loads the model's catalogue settings into the device,
 * cuts them to the firmware's commands, reads them and writes the file. An upload reads the file
 * into the device and passes it through several filters, each working on the value list the one
 * before left there and recording the names it drops. Those names and the instrument's own
 * outcomes become the closing summary. The workers share the core's link and catalogue, and the
 * filters must keep their order.
 */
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

// Exit does not come back, so the statement after a StopCheck runs only if no stop had been asked
// for by then. Entry relies on this too: its last statement is an Exit, not a return.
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
    // On this return the filter has not run and the device still holds the uncut list, so the
    // caller must not go on to transfer it.
    if (device.ReadSetupHeader(commands) != KMX_SHEAD_OK)
        return false;
    KMXModeSet all;
    all.SetAll();
    // Has to come before the filter call, which is given no command list of its own and depends on
    // the one handed over here.
    catalogue.SetDevice(device.GetDeviceData(), commands, "en", all);
    catalogue.FilterConfigValues(device.GetConfigValues().GetValues(), removed);
    return true;
}

void KeepInstrumentSettings(KMXConfigDevice& device, KMXCommandDatabase& catalogue, wxArrayString& refused)
{
    const KMXConfigValueArray settings = catalogue.LoadConfigValues(device.GetDeviceData().GetModel());
    device.SetConfigValues(KMXConfigValueList::MatchSettings(settings, device.GetConfigValues().GetValues(), refused));
}

// Names are compared without regard to case. With "A" kept and "a" and "B" refused, `repeated`
// gains "a" and `refused` is left with "B". `kept` must be the list as KeepInstrumentSettings left
// it.
void SplitRepeatedSettings(const KMXConfigValueArray& kept, wxArrayString& refused, wxArrayString& repeated)
{
    wxArrayString others;
    for (const wxString& name : refused) {
        bool taken = false;
        for (size_t i = 0; i < kept.GetCount() && !taken; ++i)
            taken = kept[i].GetName().CmpNoCase(name) == 0;
        (taken ? repeated : others).Add(name);
    }
    refused = others;
}

wxString PlainValueFault(const KMXConfigValue& value)
{
    // The parts of a setting of several forms are separated by ";" as the instrument's own
    // answer has them. A part is a number or word, or one text in quotes as the instrument
    // answers a label: nothing in it may start another command or hide one behind a stray
    // quote. A settings file comes from anywhere, and the instrument obeys what it reads.
    const bool severalForms = value.GetGroups() >= 1 || value.GetSuffixCount() >= 1;
    // Starting with one empty part gives Last() something to append to, and lets an empty value
    // pass as a single empty part.
    wxArrayString parts(1, &wxEmptyString);
    bool quoted = false;
    for (wxUniChar c : value.GetValue()) {
        // A line feed ends the instrument's command line: what follows it is a command.
        if (c == '\n')
            return _("its value holds a line feed");
        // Tested before the quotes are looked at, so a control character is refused inside a
        // quoted text as well.
        if (c < 0x20 || c == 0x7f)
            return _("its value holds a control character");
        // Tracks whether a ";" separates or is text: 1;"a;b" becomes the two parts 1 and "a;b". A
        // quote that is never closed swallows the rest of the value into its part, which the
        // checks below then refuse.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            if (!severalForms)
                return _("its value holds a \";\" outside quotes");
            parts.Add(wxString());
            continue;
        }
        parts.Last() += c;
    }
    for (const wxString& part : parts) {
        if (part.StartsWith("\"")) {
            // The length test catches a part that is one lone quote, which both starts and ends
            // with one. An empty text "" passes, while "a""b" is refused for the quotes inside it.
            if (part.length() < 2 || !part.EndsWith("\"") || part.Mid(1, part.length() - 2).Contains("\""))
                return _("its value holds a stray quote");
        } else if (part.Contains("\"")) {
            return _("its value holds a stray quote");
        } else if (part.Contains("*")) {
            return _("its value holds a \"*\", which starts an instrument command");
        }
    }
    return wxString();
}

bool IsPlainSettingValue(const KMXConfigValue& value)
{
    return PlainValueFault(value).empty();
}

void KeepPlainValues(KMXConfigDevice& device, wxArrayString& refused, wxArrayString& faults)
{
    const KMXConfigValueArray& values = device.GetConfigValues().GetValues();
    KMXConfigValueArray plain;
    for (size_t i = 0; i < values.GetCount(); ++i) {
        const wxString fault = PlainValueFault(values[i]);
        if (fault.empty()) {
            plain.Add(values[i]);
        } else {
            // Name and fault are added together, so that entry i of `faults` explains entry i of
            // `refused`; JoinSettingNames pairs them by index.
            refused.Add(values[i].GetName());
            faults.Add(fault);
        }
    }
    if (!refused.IsEmpty())
        device.GetConfigValues().SetValues(plain);
}

namespace {

// A name or a reason from a file or the instrument can be as long as the file: each is shown
// up to a line's worth.
wxString Shortened(const wxString& text, size_t chars)
{
    // The dots come on top of the limit: with 40, a text of 41 characters becomes 43 long, and one
    // of exactly 40 is unchanged.
    return text.length() > chars ? text.Left(chars) + "..." : text;
}

} // namespace

wxString JoinSettingNames(const wxArrayString& names, size_t shown)
{
    return JoinSettingNames(names, wxArrayString(), shown);
}

wxString JoinSettingNames(const wxArrayString& names, const wxArrayString& reasons, size_t shown)
{
    wxString text;
    constexpr size_t kNameChars = 40;
    constexpr size_t kReasonChars = 80;
    for (size_t i = 0; i < names.GetCount() && i < shown; ++i) {
        if (i > 0)
            text += ", ";
        text += Shortened(names[i], kNameChars);
        if (i < reasons.GetCount() && !reasons[i].empty()) {
            wxString reason = reasons[i];
            // Trimming comes before the full stop is looked for, since a line end after it would
            // hide it: "Bad value.\n" is shown as "(Bad value)".
            reason.Trim(false).Trim(true);
            // A reason that is a sentence of its own loses its full stop inside the brackets.
            if (reason.EndsWith("."))
                reason.RemoveLast();
            reason.Replace("\n", " ");
            text += " (" + Shortened(reason, kReasonChars) + ")";
        }
    }
    // The test also keeps the unsigned subtraction from wrapping. 25 names with a limit of 20 end
    // in "and 5 more".
    if (names.GetCount() > shown)
        text += " " + wxString::Format(_("and %u more"), static_cast<unsigned>(names.GetCount() - shown));
    return text;
}

// Appends to what the rows already hold: an upload has put its own refusals in `notSent` by then.
// Each list with reasons must grow in step with its names.
void KMXUploadRows::Add(const std::vector<KMXConfigDevice::SettingOutcome>& outcomes)
{
    for (const KMXConfigDevice::SettingOutcome& o : outcomes) {
        switch (o.kind) {
        case KMXConfigDevice::SettingOutcome::kTaken:
            taken.Add(o.name);
            break;
        case KMXConfigDevice::SettingOutcome::kNotSent:
            notSent.Add(o.name);
            notSentReasons.Add(o.reason);
            break;
        case KMXConfigDevice::SettingOutcome::kNotTaken:
            notTaken.Add(o.name);
            notTakenErrors.Add(o.reason);
            break;
        }
    }
}

wxString KMXUploadRows::Summary() const
{
    // A setting of three rows has two repeats but is one setting.
    wxArrayString repeats;
    for (const wxString& name : repeated) {
        bool seen = false;
        for (const wxString& had : repeats)
            seen = seen || had.CmpNoCase(name) == 0;
        if (!seen)
            repeats.Add(name);
    }
    wxString text = _("Upload finished.");
    // `taken` is left out of the test on purpose of the short form: an upload with nothing refused
    // or left over gives this one line, however many settings it sent.
    if (notTaken.IsEmpty() && notSent.IsEmpty() && foreign.IsEmpty() && repeats.IsEmpty())
        return text;
    const auto count = [](const wxArrayString& names) { return static_cast<unsigned>(names.GetCount()); };
    // The number is the full count even when the names are cut off, so 25 names read as 25 with 20
    // of them listed. An empty list adds no line.
    const auto add = [&](const wxString& format, const wxArrayString& names, const wxArrayString& reasons) {
        if (!names.IsEmpty())
            text += "\n" + wxString::Format(format, count(names), JoinSettingNames(names, reasons));
    };
    const wxArrayString none;
    add(wxPLURAL("%u setting was taken by the instrument: %s.", "%u settings were taken by the instrument: %s.",
                 count(taken)),
        taken, none);
    add(wxPLURAL("%u setting was not taken by the instrument: %s.",
                 "%u settings were not taken by the instrument: %s.", count(notTaken)),
        notTaken, notTakenErrors);
    add(wxPLURAL("%u setting was not sent: %s.", "%u settings were not sent: %s.", count(notSent)), notSent,
        notSentReasons);
    add(wxPLURAL("%u row of the file is no setting of this instrument and was not sent: %s.",
                 "%u rows of the file are no settings of this instrument and were not sent: %s.", count(foreign)),
        foreign, none);
    add(wxPLURAL("%u setting has more than one row in the file; the rows after its first were not sent: %s.",
                 "%u settings have more than one row in the file; the rows after their first were not sent: %s.",
                 count(repeats)),
        repeats, none);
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
    // Entry uses m_path, which is destroyed right after this body, so the thread is stopped here
    // and not left to a base destructor.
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
    // Comes before the result is looked at, so that a download broken off by a stop ends without
    // an error text.
    StopCheck();
    if (result < 0) {
        // Clears away what the failed download left behind, so that later commands on this shared
        // link do not meet it; nothing after Exit would run.
        device.FlushInput();
        device.ClearStatus();
        Exit(-1, _("Error reading configuration."));
    }
    // Reached only after the download has succeeded, so a stop or a read error until then leaves a
    // file already at the path as it was.
    if (WriteConfigFile(m_path, device.GetConfigValues().GetValues()) < 0)
        Exit(-1, _("Error writing configuration to file."));
    const wxArrayString& failed = device.GetFailedSettings();
    if (!failed.IsEmpty()) {
        // Unread settings do not fail the download: they are named here and the thread still ends
        // with 100. The '\0' turns off wxJoin's escaping of the separator.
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
    // `model` goes in as the link's model and, for the refusals that print it, comes back as what
    // the file says.
    const int read = device.GetConfigValues().ReadConfigFile(model, Core().GetUploadPath());
    wxString refusal;
    switch (read) {
    case KMX_CONFIGFILE_OTHER_MODEL:
        refusal = wxString::Format(_("The selected configuration file can only be used with a %s"), model);
        break;
    case KMX_CONFIGFILE_NO_IDENTITY:
        refusal = _("The selected configuration file does not say which instrument it is for (it has no \"*IDN\" "
                    "row); it is not loaded.");
        break;
    case KMX_CONFIGFILE_BAD_IDENTITY:
        // The identification is text from the file, so it goes through JoinSettingNames as a list
        // of one to be cut to 40 characters.
        refusal = wxString::Format(_("The instrument identification \"%s\" of the selected configuration file is not "
                                     "manufacturer, model, serial number and firmware; the file is not loaded."),
                                   JoinSettingNames(wxArrayString(1, &model)));
        break;
    case KMX_CONFIGFILE_TWO_IDENTITIES:
        refusal = _("The selected configuration file names its instrument more than once (several \"*IDN\" rows); "
                    "it is not loaded.");
        break;
    case KMX_CONFIGFILE_NO_TABLE:
        refusal = _("The selected file holds no instrument settings (it has no table \"config\").");
        break;
    default:
        break;
    }
    if (!refusal.empty()) {
        GetPoster()->PostMessage(-1, refusal, 0, 0);
        Exit(-1, refusal);
    }
    // Left for the failures without a text of their own; the refusals above have already ended the
    // thread.
    if (read < 0)
        Exit(-1, _("Error reading configuration from file."));
    // Refused before the instrument hears anything: a file row is a command head, and only
    // the settings a download would have stored may be sent.
    KMXUploadRows rows;
    KeepInstrumentSettings(device, Core().GetCatalogue(), rows.foreign);
    SplitRepeatedSettings(device.GetConfigValues().GetValues(), rows.foreign, rows.repeated);
    // Must follow the split: a setting dropped here for its value would be missing from the kept
    // list, and its second row would be reported as no setting of this instrument.
    KeepPlainValues(device, rows.notSent, rows.notSentReasons);
    if (!rows.foreign.IsEmpty())
        GetPoster()->PostMessage(
            -1, _("These rows of the file are no settings of this instrument and are not sent") + ": " +
                    JoinSettingNames(rows.foreign),
            0, 0);
    if (!rows.repeated.IsEmpty())
        GetPoster()->PostMessage(
            -1, _("These settings have more than one row in the file; the rows after the first are not sent") +
                    ": " + JoinSettingNames(rows.repeated),
            0, 0);
    if (!rows.notSent.IsEmpty())
        GetPoster()->PostMessage(-1,
                                 _("These settings are not sent, since their values could carry a command of "
                                   "their own") +
                                     ": " + JoinSettingNames(rows.notSent, rows.notSentReasons),
                                 0, 0);
    StopCheck();
    wxArrayString removed;
    if (!FilterByFirmware(removed))
        Exit(-1, _("The instrument did not send its list of commands."));
    for (const wxString& name : removed) {
        GetPoster()->PostMessage(
            -1, _("The following command is not compatible with your firmware and is therefore ignored") + ": " + name,
            0, 0);
        rows.notSent.Add(name);
        rows.notSentReasons.Add(_("the instrument's firmware does not list it"));
    }
    StopCheck();
    const int result = device.UploadConfig(GetPoster()->GetTarget(), [this] { return StopRequested(); });
    StopCheck();
    if (result < 0)
        Exit(-1, _("Error uploading configuration."));
    // Settings the instrument refused arrive here as outcomes, not as a negative result, so the
    // end code 100 can come with a summary that lists refusals.
    rows.Add(device.GetUploadOutcomes());
    Exit(100, rows.Summary());
}

KMXConnectThread::KMXConnectThread(KMXConfigCore& core, wxEvtHandler* target) : KMXConfigWorker(core, target) {}

KMXConnectThread::~KMXConnectThread()
{
    Stop();
}

int KMXConnectThread::Entry(int)
{
    KMXConfigDevice& device = Core().GetLink();
    // The old connection goes before the selection is checked, so a connect with no valid
    // selection leaves the link closed.
    device.Close();
    const int selected = Core().GetSelected();
    DeviceDataArray& found = Core().GetFoundDevices();
    if (selected < 0 || static_cast<size_t>(selected) >= found.GetCount())
        Exit(-1, _("Error: Could not connect to device."));
    device.SetDeviceData(found.Item(static_cast<size_t>(selected)));
    StopCheck();
    const int opened = device.Open();
    // As in the transfers, a stop takes precedence over a failure: the thread then ends without
    // the connection error.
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
