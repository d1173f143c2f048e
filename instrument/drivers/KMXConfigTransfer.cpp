#include "instrument/drivers/KMXConfigDevice.h"

#include "instrument/io/KMXLinkLimits.h"
#include "instrument/OVKEventPoster.h"

#include <wx/intl.h>

#include <cmath>

namespace ovk {

namespace {

// The percentage of value i of n, as the progress dialog shows it: 100 (i + 1) / (n + 1).
float Share(size_t i, size_t n)
{
    return 100.0f * static_cast<float>(i + 1) / static_cast<float>(n + 1);
}

int RoundHalfUp(float x)
{
    return static_cast<int>(std::floor(x + 0.5f));
}

wxString TransferError(const wxString& name, const wxString& answer)
{
    return _("An error occurred while transferring data") + "\n" +
           wxString::Format(_("The command %s has caused the following error:"), name) + "\n" + answer;
}

// Why a setting the instrument heard was not taken when no completion answer came.
wxString NoCompletion(const wxString& errors)
{
    wxString trimmed = errors;
    trimmed.Trim(false).Trim(true);
    if (trimmed.empty())
        return _("no completion answer");
    return _("no completion answer") + "; " + trimmed;
}

// The error list's first entry is its code; "0" (0,"No error") means the list was empty.
bool NoErrors(const wxString& errors)
{
    wxString trimmed = errors;
    trimmed.Trim(false).Trim(true);
    return trimmed.StartsWith("0");
}

// A command mnemonic as the instrument's own list has them; anything else in a name taken
// from a file or a project would become part of the command text.
bool IsCommandName(const wxString& name)
{
    size_t at = name.StartsWith("*") ? 1 : 0;
    if (at == name.length())
        return false;
    for (; at < name.length(); ++at) {
        const wxUniChar c = name[at];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

} // namespace

int KMXConfigDevice::DownloadConfig(wxEvtHandler* target, const StopCheck& stop)
{
    m_failedSettings.Clear();
    if (!IsOpen())
        return kTransferNotOpen;
    OVKEventPoster poster(target, false);
    SetLanguage(1);
    KMXConfigValueArray& values = m_values.GetValues();
    const size_t n = values.GetCount();
    std::vector<bool> failed(n, false);
    for (size_t i = 0; i < values.GetCount(); ++i) {
        if (stop && stop())
            return kTransferStopped;
        const float x = Share(i, n);
        const wxString text =
            i + 1 == n ? _("Download finished, saving to file...")
                       : _("The configuration settings of your KMX device are being downloaded...\n") +
                             wxString::Format("%d", RoundHalfUp(x + 0.5f)) + "% " + _("finished");
        poster.PostProgress(RoundHalfUp(x), text, 0, 0);

        KMXConfigValue& value = values[i];
        wxString answer;
        if (Query(value.BuildQuery(), answer) != 0) {
            // The answer now holds the instrument's error list: it is no setting and must
            // never be sent back as one.
            poster.PostMessage(-1, TransferError(value.GetName(), answer), 0, 0);
            failed[i] = true;
            continue;
        }
        value.SetValue(answer);
    }
    for (size_t i = n; i-- > 0;) {
        if (failed[i]) {
            m_failedSettings.Insert(values[i].GetName(), 0);
            values.RemoveAt(i);
        }
    }
    GoToLocal();
    return kTransferDone;
}

int KMXConfigDevice::UploadConfig(wxEvtHandler* target, const StopCheck& stop)
{
    m_failedSettings.Clear();
    m_uploadOutcomes.clear();
    if (!IsOpen())
        return kTransferNotOpen;
    OVKEventPoster poster(target, false);
    SetLanguage(1);
    const KMXConfigValueArray& values = m_values.GetValues();
    const size_t n = values.GetCount();
    // Settings the instrument refused while a setting sent later decides whether it takes
    // them (a range while the automatic range is on): each is sent once more after the rest.
    struct Refused
    {
        size_t index;
        wxString line;
    };
    std::vector<Refused> again;
    for (size_t i = 0; i < values.GetCount(); ++i) {
        if (stop && stop())
            return kTransferStopped;
        const int p = RoundHalfUp(Share(i, n));
        const wxString text = i + 1 == n ? _("Upload finished")
                                         : _("The configuration settings of your KMX device are being uploaded...\n") +
                                               wxString::Format("%d", p) + "% " + _("finished");
        poster.PostProgress(p, text, 0, 0);

        const KMXConfigValue& value = values[i];
        // Setting the clock back to the time the settings were taken would falsify every
        // recording made afterwards; the identity cannot be set at all.
        if (value.IsReadOnly() || KMXConfigValueList::IsIdentityOrClock(value.GetName()))
            continue;
        // A value that cannot fit the line is refused before it is looked at: the reasons the
        // command check gives quote the value, and megabytes of it would go into the message.
        const wxString tooLong = wxString::Format(
            _("The value is longer than the instrument's command line of %u characters."),
            static_cast<unsigned>(kMaxSettingLineChars));
        wxString why, command;
        if (value.GetValue().length() + 1 > kMaxSettingLineChars)
            why = tooLong;
        else if (IsCommandName(value.GetName()))
            command = value.BuildSetCommand(&why);
        const wxString line = command + ";*opc?";
        if (!command.empty() && line.length() + 1 > kMaxSettingLineChars)
            why = tooLong;
        if (command.empty() || !why.empty()) {
            wxString report = wxString::Format(_("The setting %s is not sent."), value.GetName());
            if (!why.empty())
                report += "\n" + why;
            poster.PostMessage(-1, report, 0, 0);
            m_failedSettings.Add(value.GetName());
            m_uploadOutcomes.push_back({SettingOutcome::kNotSent, value.GetName(),
                                        why.empty() ? _("its name is no command of the instrument") : why});
            continue;
        }
        wxString errors;
        const int sent = SendSetting(line, errors);
        if (sent == kSettingNoCompletion) {
            poster.PostMessage(-1, TransferError(value.GetName(), errors), 0, 0);
            m_failedSettings.Add(value.GetName());
            m_uploadOutcomes.push_back({SettingOutcome::kNotTaken, value.GetName(), NoCompletion(errors)});
        } else if (sent == kSettingRefused) {
            again.push_back({i, line});
        } else {
            m_uploadOutcomes.push_back({SettingOutcome::kTaken, value.GetName(), wxString()});
        }
    }
    for (const Refused& refused : again) {
        if (stop && stop())
            return kTransferStopped;
        const KMXConfigValue& value = values[refused.index];
        wxString errors;
        const int sent = SendSetting(refused.line, errors);
        if (sent == kSettingTaken) {
            m_uploadOutcomes.push_back({SettingOutcome::kTaken, value.GetName(), wxString()});
            continue;
        }
        if (sent == kSettingNoCompletion)
            poster.PostMessage(-1, TransferError(value.GetName(), errors), 0, 0);
        else
            poster.PostMessage(
                -1, wxString::Format(_("The instrument refused the setting %s (value \"%s\"): %s"), value.GetName(),
                                     value.GetValue(), errors),
                0, 0);
        m_failedSettings.Add(value.GetName());
        m_uploadOutcomes.push_back(
            {SettingOutcome::kNotTaken, value.GetName(), sent == kSettingNoCompletion ? NoCompletion(errors) : errors});
    }
    GoToLocal();
    return kTransferDone;
}

int KMXConfigDevice::SendSetting(const wxString& line, wxString& errors)
{
    errors.clear();
    FlushInput();
    Write(line);
    wxString answer;
    if (ReadAnswer(answer, KMXLinkLimits::Get().opcMs) <= 0) {
        ReadErrorQueue(errors);
        ClearStatus();
        return kSettingNoCompletion;
    }
    // The completion answer comes for a refused value too; only the error list tells.
    ReadErrorQueue(errors);
    return NoErrors(errors) ? kSettingTaken : kSettingRefused;
}

} // namespace ovk
