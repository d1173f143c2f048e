#include "controller/core/WTInstrumentConnection.h"

#include "controller/core/WTCtrlMode.h"
#include "instrument/io/KMXDevice.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/catalogue/KMXValueCatalogue.h"
#include "instrument/drivers/WTKMXBase.h"
#include "service/KMXConfigActionCtrl.h"
#include "service/KMXConfigCore.h"
#include "appbase/WTHtmlText.h"

#include <wx/config.h>
#include <wx/intl.h>

#include <memory>

namespace ovk {

namespace {

std::unique_ptr<WTKMXBase>& DriverSlot()
{
    static std::unique_ptr<WTKMXBase> driver;
    return driver;
}

// The current driver's connect has finished.
bool& ConnectFinished()
{
    static bool finished = false;
    return finished;
}

// The driver's link is open, connected or not yet.
bool LinkOpen()
{
    return GetCurrentDriver() != nullptr && GetCurrentDriver()->IsOpen();
}

// The error list's first entry is its code; "0" (0,"No error") means the list was empty.
bool ErrorListEmpty(const wxString& errors)
{
    wxString trimmed = errors;
    trimmed.Trim(false).Trim(true);
    return trimmed.StartsWith("0");
}

// Closes the busy window however the work ends.
class BusyScope
{
public:
    BusyScope(WTInstrumentOwner& owner, const wxString& text) : m_owner(owner) { m_owner.ShowBusy(text); }
    ~BusyScope() { m_owner.ShowBusy(wxString()); }

private:
    WTInstrumentOwner& m_owner;
};

} // namespace

WTKMXBase* GetCurrentDriver()
{
    return DriverSlot().get();
}

bool IsDeviceConnected()
{
    return LinkOpen() && ConnectFinished();
}

void CloseDeviceLink()
{
    if (WTKMXBase* driver = GetCurrentDriver())
        driver->Close();
}

void OpenDeviceLink()
{
    if (WTKMXBase* driver = GetCurrentDriver())
        driver->Open();
}

void AdoptDriverForTest(std::unique_ptr<WTKMXBase> driver)
{
    DriverSlot() = std::move(driver);
    ConnectFinished() = DriverSlot() != nullptr;
}

WTInstrumentConnection::WTInstrumentConnection(WTInstrumentOwner& owner, WTCtrlMode& mode,
                                               KMXMeasuringMode& measuringMode,
                                               KMXValueCatalogue& catalogue,
                                               KMXConfigCore& configCore,
                                               KMXConfigActionCtrl& actions)
    : m_owner(owner), m_mode(mode), m_measuringMode(measuringMode), m_catalogue(catalogue),
      m_configCore(configCore), m_actions(actions)
{
    m_retryTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RetryConnect(); });
}

WTInstrumentConnection::~WTInstrumentConnection()
{
    CloseDevice();
}

wxConfigBase* WTInstrumentConnection::Config() const
{
    return m_config ? m_config : wxConfigBase::Get(false);
}

bool WTInstrumentConnection::Write(const wxString& command)
{
    WTKMXBase* driver = GetCurrentDriver();
    return driver != nullptr && driver->KMXDevice::Write(command) > 0;
}

bool WTInstrumentConnection::ResetDevice()
{
    WTKMXBase* driver = GetCurrentDriver();
    if (driver == nullptr)
        return false;
    wxString answer;
    driver->KMXDevice::Query("*RST;*OPC?", answer);
    driver->SetLanguage(1);
    driver->KMXDevice::Write("FRMT 1");
    return true;
}

void WTInstrumentConnection::SetTextAnswers(bool text)
{
    Write(text ? "FRMT 0" : "FRMT 1");
}

int WTInstrumentConnection::CreateDeviceModel(const DeviceData& device)
{
    if (GetCurrentDriver())
        CloseDevice();
    std::unique_ptr<WTKMXBase> driver = WTKMXBase::Create(device);
    if (!driver)
        return -1;
    const int result = driver->Open();
    // A driver whose link did not open is no instrument: nothing may later reopen a port
    // that failed, and "connected" must not depend on which of the two was looked at.
    if (result < 0)
        return result;
    DriverSlot() = std::move(driver);
    ConnectFinished() = false;
    return 0;
}

void WTInstrumentConnection::CloseDevice()
{
    StopRetry();
    m_missing.clear();
    std::unique_ptr<WTKMXBase>& driver = DriverSlot();
    ConnectFinished() = false;
    if (!driver)
        return;
    if (driver->IsOpen()) {
        // A line out of step would first wait for its late answer: it is closed as it is,
        // and what it owes is the next link's.
        if (!driver->OwesAnswer())
            driver->KMXDevice::Write("GTL");
        driver->Close();
    }
    driver.reset();
}

void WTInstrumentConnection::StopRetry()
{
    m_retryTimer.Stop();
    m_tries = 0;
    m_toldOutOfStep = false;
}

wxString WTInstrumentConnection::FinishConnect()
{
    WTKMXBase* driver = GetCurrentDriver();
    driver->SetLanguage(1);
    Write("*CLS;FRMT 1");
    driver->ClearStatus();
    // An answer owed from before (a link closed on a late answer) keeps the line out of
    // step: nothing it reads now would be the instrument's answer to this connect.
    if (driver->OwesAnswer())
        return "*IDN?";
    if (!UpdateMeasuringMode())
        return "MODE?";
    if (Config() && Config()->ReadBool(kLocalEnableKey, false))
        Write("LEN");
    m_catalogue.Clear();
    m_catalogue.SetDevice(driver->GetDeviceData(), m_measuringMode);
    // Requests are rebuilt from the catalogue's entries, so a plug-in that restores its
    // stored values right after start-up needs the instrument's command list already; the
    // device is idle here, which reading the setup header requires anyway.
    m_owner.SuspendWatchdog(true);
    int header = KMX_SHEAD_OK;
    {
        BusyScope busy(m_owner, _("Retrieving measuring value list from KMX..."));
        header = driver->ReadSetupHeader(m_catalogue.GetCommandList());
    }
    const bool variables = header == KMX_SHEAD_OK && ReadScriptVariables(false);
    m_catalogue.SetDevice(driver->GetDeviceData(), m_measuringMode);
    m_owner.SuspendWatchdog(false);
    if (header != KMX_SHEAD_OK)
        return "shead? 1";
    if (!variables)
        return "*TST? 10";
    return wxString();
}

wxString WTInstrumentConnection::DescribeMissing() const
{
    if (m_missing == "*IDN?")
        return _("The instrument's answers are late and no longer match the questions asked.");
    return wxString::Format(_("The instrument did not answer \"%s\" in time."), m_missing);
}

void WTInstrumentConnection::TellMissing(const DeviceData& device, bool again)
{
    const wxString problem = DescribeMissing();
    m_owner.ShowDeviceProblem(device, problem);
    const wxString next = again ? _("It is connected as soon as its answers are in step again, or use Reconnect.")
                                : _("Check the instrument, then use Reconnect.");
    m_owner.ReportToUser(again ? WTInstrumentOwner::kWarning : WTInstrumentOwner::kError,
                         wxString::Format(_("%s is not connected: %s %s"), HtmlEscape(device.GetModel()),
                                          HtmlEscape(problem), next));
}

bool WTInstrumentConnection::RetryConnect()
{
    WTKMXBase* driver = GetCurrentDriver();
    if (m_missing.empty() || !LinkOpen()) {
        m_retryTimer.Stop();
        return IsDeviceConnected();
    }
    // Only what has come by now is looked at: the user's window does not wait for the line.
    if (driver->BringInStep(0) != 0) {
        if (driver->InStepGivenUp() && !m_toldOutOfStep) {
            m_toldOutOfStep = true;
            m_missing = "*IDN?";
            TellMissing(driver->GetDeviceData(), false);
            m_retryTimer.Stop();
        }
        return false;
    }
    m_missing = FinishConnect();
    if (m_missing.empty()) {
        StopRetry();
        ConnectFinished() = true;
        m_owner.ShowDeviceState(driver->GetDeviceData(), true);
        SaveDeviceParams(driver->GetDeviceData());
        m_owner.RefreshCommandStates();
        m_mode.ClearFlags(WTCtrlMode::kValueDialogPending);
        m_owner.ReportToUser(WTInstrumentOwner::kMessage,
                             wxString::Format(_("%s is connected."), HtmlEscape(driver->GetDeviceData().GetModel())));
        return true;
    }
    // Asked again on a line in step and still not answered: the instrument does not give it.
    if (++m_tries >= kConnectTries) {
        TellMissing(driver->GetDeviceData(), false);
        m_retryTimer.Stop();
    } else {
        m_owner.ShowDeviceProblem(driver->GetDeviceData(), DescribeMissing());
    }
    return false;
}

int WTInstrumentConnection::ApplyDevice(const DeviceData& device)
{
    if (CreateDeviceModel(device) < 0) {
        m_owner.ShowDeviceState(device, false);
        return -1;
    }
    WTKMXBase* driver = GetCurrentDriver();
    m_missing = FinishConnect();
    if (!m_missing.empty()) {
        // A failure is not reported as a connection: the user is told which answer did
        // not come, and the connect goes on once the line is in step.
        TellMissing(driver->GetDeviceData(), true);
        m_owner.RefreshCommandStates();
        m_retryTimer.Start(m_retryPollMs);
        return kIncomplete;
    }
    ConnectFinished() = true;
    m_owner.ShowDeviceState(driver->GetDeviceData(), true);
    SaveDeviceParams(driver->GetDeviceData());
    m_owner.RefreshCommandStates();
    m_mode.ClearFlags(WTCtrlMode::kValueDialogPending);
    return 0;
}

int WTInstrumentConnection::ChooseDevice(const DeviceData& device, bool idle)
{
    if (!idle) {
        // Replacing the driver under a run would pull the link from the acquisition thread.
        m_owner.ReportToUser(WTInstrumentOwner::kMessage,
                             wxString::Format(_("Found device %s is not connected while measuring."),
                                              HtmlEscape(device.GetModel() + " " + device.GetSerialNumber())));
        return 1;
    }
    if (!device.IsSupportedModel()) {
        // Nothing to try on the link: the reason is the model, not the connection.
        const wxString model = device.GetModel().empty() ? wxString(_("an unknown model")) : device.GetModel();
        m_owner.ReportToUser(WTInstrumentOwner::kWarning,
                             wxString::Format(_("The instrument at <i>%s</i> is %s, which is not supported. "
                                                "Wattora works with the KMX2, KMX6 and KMX8."),
                                              HtmlEscape(device.GetPort()), HtmlEscape(model)));
        m_owner.ShowDeviceState(device, false);
        return -1;
    }
    const int result = ApplyDevice(device);
    if (result == -1) {
        KMXDevice described(device);
        m_owner.ReportToUser(WTInstrumentOwner::kWarning,
                             wxString::Format(_("Cannot connect to device <i>%s</i>\nPlease check the "
                                                "connection or use 'search for devices'"),
                                              HtmlEscape(described.GetDescription())));
    }
    return result;
}

int WTInstrumentConnection::CompareDevice(const DeviceData& found, const DeviceData& wanted)
{
    if (!found.IsValid() || found.GetModel() != wanted.GetModel())
        return kNoMatch;
    const bool sameSerial = found.GetSerialNumber() == wanted.GetSerialNumber();
    const bool sameFirmware = found.GetFirmware() == wanted.GetFirmware();
    if (sameSerial)
        return sameFirmware ? kSame : kOtherFirmware;
    return sameFirmware ? kOtherSerial : kOtherSerialAndFirmware;
}

int WTInstrumentConnection::IdentifyDevice(const DeviceData& device, DeviceData* identified)
{
    // The main link holds its port exclusively; probing it would only fail (or, on a shared
    // line, talk into the running link).
    if (LinkOpen() && GetCurrentDriver()->GetDeviceData().GetPort() == device.GetPort() &&
        GetCurrentDriver()->GetDeviceData().GetInterfaceType() == device.GetInterfaceType())
        return kNoMatch;
    KMXDevice link(device);
    if (link.Open() < 0)
        return kNoMatch;
    // An instrument that went on measuring while its cable was out sends its backlog and its
    // stream first; the answer would be looked for among them.
    const KMXLinkLimits limits = KMXLinkLimits::Get();
    if (link.Write("CONT OFF") < 0 || link.GetIO()->Discard(0, limits.drainMs, limits.settleMs) < 0) {
        link.Close();
        return kNoMatch;
    }
    if (link.Write("*IDN?") < 0) {
        link.Close();
        return kNoMatch;
    }
    wxString answer;
    const int read = link.ReadAnswer(answer, KMXLinkLimits::Get().answerMs);
    link.Close();
    if (read < 0)
        return kNoMatch;
    DeviceData copy = device;
    if (copy.ParseIdn(answer.BeforeFirst(';')) < 0)
        return kNoMatch;
    if (identified)
        *identified = copy;
    return CompareDevice(copy, device);
}

int WTInstrumentConnection::ConnectMatchingDevice(const DeviceData& wanted, const DeviceDataArray& found)
{
    int result = kNoMatch;
    if (IsDeviceConnected()) {
        const int r = CompareDevice(GetCurrentDriver()->GetDeviceData(), wanted);
        if (r == kSame || r == kOtherFirmware)
            return r;
        if (r == kOtherSerial || r == kOtherSerialAndFirmware)
            result = r;
    }
    bool portTaken = false;
    const int c = ConnectFoundDevice(wanted, found, &portTaken);
    if (c >= 0)
        return c;
    if (portTaken)
        return result;
    DeviceData fresh;
    const int r = IdentifyDevice(wanted, &fresh);
    if (r < 0)
        return result;
    ApplyDevice(fresh);
    return r;
}

int WTInstrumentConnection::ConnectFoundDevice(const DeviceData& wanted, const DeviceDataArray& found, bool* portTaken)
{
    for (const DeviceData& candidate : found) {
        const int c = CompareDevice(candidate, wanted);
        if (portTaken && candidate.GetPort() == wanted.GetPort())
            *portTaken = true;
        DeviceData fresh;
        if ((c == kSame || c == kOtherFirmware) && IdentifyDevice(candidate, &fresh) >= 0) {
            ApplyDevice(fresh);
            return c;
        }
    }
    return kNoMatch;
}

bool WTInstrumentConnection::SaveDeviceParams(const DeviceData& device)
{
    wxConfigBase* config = Config();
    if (config == nullptr)
        return true;
    const wxString group = kParamsGroup;
    config->Write(group + "/idn", device.GetIdnString());
    config->Write(group + "/type", static_cast<long>(device.GetInterfaceType()));
    config->Write(group + "/port", device.GetPort());
    config->Write(group + "/baud", device.GetParameter());
    config->Flush();
    return true;
}

bool WTInstrumentConnection::LoadDeviceParams(DeviceData& device) const
{
    wxConfigBase* config = Config();
    if (config == nullptr)
        return false;
    const wxString group = kParamsGroup;
    wxString idn;
    wxString port;
    long type = KMX_IF_NONE;
    long baud = -1;
    if (!config->Read(group + "/port", &port) || port.empty())
        return false;
    config->Read(group + "/idn", &idn);
    config->Read(group + "/type", &type);
    config->Read(group + "/baud", &baud);
    device = DeviceData(idn, port, baud, static_cast<int>(type));
    return true;
}

bool WTInstrumentConnection::PrepareDevice()
{
    WTKMXBase* driver = GetCurrentDriver();
    if (!IsDeviceConnected())
        return true;
    driver->FlushInput();
    driver->SetLanguage(1);
    const bool localEnable = Config() && Config()->ReadBool(kLocalEnableKey, false);
    if (!Write("*CLS;SYST:LANG OVK"))
        return false;
    if (localEnable && !Write("LEN"))
        return false;
    return Write("FRMT 1");
}

bool WTInstrumentConnection::ReadDeviceErrorList()
{
    WTKMXBase* driver = GetCurrentDriver();
    if (!IsDeviceConnected())
        return false;
    bool written = false;
    WithTextAnswers([&] {
        wxString errors;
        written = Write("ERRALL?");
        if (written)
            driver->ReadAnswer(errors, KMXLinkLimits::Get().answerMs);
    });
    return written;
}

bool WTInstrumentConnection::UpdateMeasuringMode()
{
    WTKMXBase* driver = GetCurrentDriver();
    if (driver != nullptr && driver->IsOpen() && driver->QueryMode(m_measuringMode))
        return true;
    m_owner.ReportToUser(WTInstrumentOwner::kError, _("Error updating measuring mode"));
    return false;
}

bool WTInstrumentConnection::ReadScriptVariables(bool tell)
{
    WTKMXBase* driver = GetCurrentDriver();
    if (!LinkOpen())
        return false;
    BusyScope busy(m_owner, _("Retrieving script variable list from KMX..."));
    wxString answer;
    if (!driver->QueryBlock("*TST? 10", answer)) {
        // The values the script computes stay as they were; the user knows why.
        if (tell)
            m_owner.ReportToUser(WTInstrumentOwner::kWarning,
                                 driver->OwesAnswer() && !driver->GetLastError().empty()
                                     ? wxString::Format(_("The script variables were not read: %s"),
                                                        driver->GetLastError())
                                     : wxString(_("The script variables were not read: the instrument did "
                                                  "not answer \"*TST? 10\" in time.")));
        return false;
    }
    m_catalogue.SetDevice(driver->GetDeviceData(), m_measuringMode);
    KMXValueEntryArray removed;
    KMXValueEntryArray changed;
    m_catalogue.UpdateScriptVariables(answer, removed, changed);
    return true;
}

void WTInstrumentConnection::RefreshValueCatalogue()
{
    WTKMXBase* driver = GetCurrentDriver();
    if (!LinkOpen())
        return;
    m_owner.SuspendWatchdog(true);
    {
        BusyScope busy(m_owner, _("Retrieving measuring value list from KMX..."));
        driver->ReadSetupHeader(m_catalogue.GetCommandList());
    }
    ReadScriptVariables();
    m_catalogue.SetDevice(driver->GetDeviceData(), m_measuringMode);
    m_owner.SuspendWatchdog(false);
}

bool WTInstrumentConnection::SetDeviceClock(const wxDateTime& when)
{
    WTKMXBase* driver = GetCurrentDriver();
    bool ok = IsDeviceConnected();
    if (ok) {
        ok = Write(when.Format("DATE %Y,%m,%d")) && Write(when.Format("TIME %H,%M,%S"));
        wxString errors;
        // The error list is text in every format; it is still read with the link in text
        // answers, as everything the controller reads as text.
        WithTextAnswers([&] {
            if (!Write("ERRALL?") || driver->ReadAnswer(errors, KMXLinkLimits::Get().answerMs) <= 0)
                errors.clear();
        });
        ok = ok && ErrorListEmpty(errors);
        driver->ClearStatus();
    }
    if (!ok)
        m_owner.ReportToUser(WTInstrumentOwner::kError, _("Could not set KMX date and time."));
    return ok;
}

int WTInstrumentConnection::StartConfigAction(int action)
{
    WTKMXBase* driver = GetCurrentDriver();
    if (driver == nullptr) {
        m_owner.ReportToUser(WTInstrumentOwner::kError, _("Error: Could not start action"));
        return KMXConfigActionCtrl::kNotStarted;
    }
    m_holder = WTInstrumentHolder::ConfigurationAction;
    CloseDeviceLink();
    if (!m_configCore.IsLinkOpen()) {
        m_configCore.SetDevice(driver->GetDeviceData());
        m_configCore.OpenLink();
    }
    if (!m_configCore.IsLinkOpen() && action > 2)
        return SearchBeforeAction(action);
    return StartOnConfigLink(action);
}

int WTInstrumentConnection::StartOnConfigLink(int action)
{
    m_configCore.SendCommand("*CLS;FRMT 0");
    m_configCore.ClearStatus();
    const int result = m_actions.StartAction(action);
    if (result != KMXConfigActionCtrl::kStarted) {
        // A question the user cancelled has told all there is to tell.
        const bool cancelled = m_actions.WasCancelled();
        m_actions.Abort();
        if (result == 0)
            m_owner.ReportToUser(WTInstrumentOwner::kWarning, _("Action has been aborted"));
        else if (!cancelled)
            m_owner.ReportToUser(WTInstrumentOwner::kError, _("Error: Could not start action"));
        // Abort connects the only instrument a search found when the configuration link is
        // closed; that connect has the link until its end gives it back.
        if (m_actions.GetRunningAction() == 0)
            EndConfigAction();
    }
    return result;
}

int WTInstrumentConnection::SearchBeforeAction(int action)
{
    // The search runs on the configuration core's own poster and target; the serial names
    // it adds to the machine's are the device panel's (a simulator's link among them).
    wxConfigBase* config = Config();
    m_configCore.GetSearch().SetExtraPortsFrom(config ? config->Read(DeviceSearch::kExtraPortsKey, wxString())
                                                  : wxString());
    const int result = m_actions.StartAction(1);
    if (result == KMXConfigActionCtrl::kStarted) {
        m_heldAction = action;
        return result;
    }
    m_owner.ReportToUser(WTInstrumentOwner::kError, _("Error: Could not start action"));
    EndConfigAction();
    return result;
}

void WTInstrumentConnection::ConnectFoundDevice()
{
    // Of several instruments the controller's own is connected; of one, that one (the
    // connect selects it itself), whichever it is: its settings file names it.
    const DeviceDataArray& found = m_configCore.GetFoundDevices();
    if (WTKMXBase* driver = GetCurrentDriver()) {
        for (size_t i = 0; i < found.GetCount(); ++i) {
            const int match = CompareDevice(found.Item(i), driver->GetDeviceData());
            if (match == kSame || match == kOtherFirmware) {
                m_configCore.SetSelected(static_cast<int>(i));
                break;
            }
        }
    }
    m_actions.StartAction(2);
}

void WTInstrumentConnection::TakeConnectedPort()
{
    WTKMXBase* driver = GetCurrentDriver();
    const DeviceData connected = m_configCore.GetLink().GetDeviceData();
    if (driver == nullptr || CompareDevice(connected, driver->GetDeviceData()) != kSame)
        return;
    driver->SetDeviceData(connected);
    m_owner.ShowDeviceState(connected, true);
    SaveDeviceParams(connected);
}

bool WTInstrumentConnection::ContinueConfigAction()
{
    // A queued action that the end started works on the configuration link.
    if (m_actions.GetRunningAction() != 0)
        return true;
    const int held = m_heldAction;
    m_heldAction = 0;
    if (held != 0 && !m_actions.EndedInFailure()) {
        if (m_actions.GetEndedAction() == 1) {
            ConnectFoundDevice();
            if (m_actions.GetRunningAction() == 2) {
                m_heldAction = held;
                return true;
            }
        } else if (m_actions.GetEndedAction() == 2) {
            TakeConnectedPort();
            // On a refusal the main link is back already.
            return StartOnConfigLink(held) == KMXConfigActionCtrl::kStarted;
        }
        m_owner.ReportToUser(WTInstrumentOwner::kError, _("Error: Could not start action"));
    }
    EndConfigAction();
    return false;
}

void WTInstrumentConnection::EndConfigAction()
{
    if (m_configCore.IsLinkOpen())
        m_configCore.CloseLink();
    RestoreLink();
    m_holder = WTInstrumentHolder::Controller;
}

void WTInstrumentConnection::ReleaseLink()
{
    CloseDeviceLink();
}

void WTInstrumentConnection::RestoreLink()
{
    WTKMXBase* driver = GetCurrentDriver();
    if (driver == nullptr)
        return;
    // A driver left without its link would show an instrument that every command refuses.
    if (driver->Open() < 0) {
        m_owner.ReportToUser(WTInstrumentOwner::kDebug, driver->GetLastError());
        m_owner.LinkLost();
        return;
    }
    Write("FRMT 1");
}

} // namespace ovk
