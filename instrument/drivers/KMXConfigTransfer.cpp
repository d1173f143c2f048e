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

// The error list's first entry is its code; "0" (0,"No error") means the list was empty.
bool NoErrors(const wxString& errors)
{
    wxString trimmed = errors;
    trimmed.Trim(false).Trim(true);
    return trimmed.StartsWith("0");
}

// Whether the error lists read after a command (several joined by "; ") hold an entry; none
// read counts as none.
bool HasErrors(const wxString& errors)
{
    for (const wxString& list : wxSplit(errors, ';', '\0'))
        if (!list.Strip(wxString::both).empty() && !NoErrors(list))
            return true;
    return false;
}

// A command whose answer did not come: refused, with the instrument's reason in its error
// list, or not answered in time.
wxString NoAnswer(const wxString& name, const wxString& errors)
{
    if (HasErrors(errors))
        return TransferError(name, errors);
    return _("An error occurred while transferring data") + "\n" +
           wxString::Format(_("The instrument did not answer the command %s in time."), name);
}

// Why a setting the instrument heard was not taken when no completion answer came.
wxString NoCompletion(const wxString& errors)
{
    if (!HasErrors(errors))
        return _("no completion answer");
    return _("no completion answer") + "; " + errors.Strip(wxString::both);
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

std::vector<KMXConfigDevice::PlannedSetting> KMXConfigDevice::PlanSettings(const KMXConfigValueArray& values)
{
    std::vector<PlannedSetting> plan(values.GetCount());
    for (size_t i = 0; i < values.GetCount(); ++i) {
        const KMXConfigValue& value = values[i];
        PlannedSetting& planned = plan[i];
        // Setting the clock back to the time the settings were taken would falsify every
        // recording made afterwards; the identity cannot be set at all.
        planned.skipped = value.IsReadOnly() || KMXConfigValueList::IsIdentityOrClock(value.GetName());
        if (planned.skipped)
            continue;
        // A value that cannot fit the line is refused before it is looked at: the reasons the
        // command check gives quote the value, and megabytes of it would go into the message.
        const wxString tooLong = wxString::Format(
            _("The value is longer than the instrument's command line of %u characters."),
            static_cast<unsigned>(kMaxSettingLineChars));
        wxString command;
        if (value.GetValue().length() + 1 > kMaxSettingLineChars)
            planned.why = tooLong;
        else if (IsCommandName(value.GetName()))
            command = value.BuildSetCommand(&planned.why);
        if (!command.empty() && (command + ";*opc?").length() + 1 > kMaxSettingLineChars)
            planned.why = tooLong;
        if (planned.why.empty())
            planned.command = command;
    }
    return plan;
}

std::vector<KMXConfigDevice::RangeSwitch> KMXConfigDevice::PairRangeSwitches(const KMXConfigValueArray& values,
                                                                             const std::vector<PlannedSetting>& plan)
{
    // The instrument takes a range only while its automatic choice is off.
    static const char* const kPairs[][2] = {{"URNG", "UAM"}, {"IRNG", "IAM"}};
    std::vector<RangeSwitch> pairs;
    auto sendable = [&](const char* name, size_t& at) {
        for (size_t i = 0; i < values.GetCount(); ++i)
            if (values[i].GetName() == name && !plan[i].command.empty()) {
                at = i;
                return true;
            }
        return false;
    };
    for (const auto& names : kPairs) {
        RangeSwitch pair;
        if (!sendable(names[0], pair.range) || !sendable(names[1], pair.automatic))
            continue;
        // "UAM1 0;UAM2 1": numbers only, so the forms part at every ";".
        for (const wxString& form : wxSplit(plan[pair.automatic].command, ';', '\0')) {
            wxString& to = form.AfterLast(' ').Trim().Trim(false) == "0" ? pair.off : pair.on;
            to += (to.empty() ? wxString() : wxString(";")) + form;
        }
        pairs.push_back(pair);
    }
    return pairs;
}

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
        wxString answer, why;
        if (!QuerySetting(value, answer, why)) {
            // Whatever came instead is no setting and must never be sent back as one.
            poster.PostMessage(-1, why, 0, 0);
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

bool KMXConfigDevice::QuerySetting(const KMXConfigValue& value, wxString& answer, wxString& why)
{
    answer.clear();
    why.clear();
    // Not sent: an earlier answer is still owed and the line did not come back in step.
    if (Write(value.BuildQuery()) < 0) {
        why = _("An error occurred while transferring data") + "\n" +
              wxString::Format(
                  _("The command %s was not sent: the instrument has not yet answered an earlier command."),
                  value.GetName());
        return false;
    }
    if (ReadAnswer(answer, KMXLinkLimits::Get().answerMs) > 0)
        return true;
    if (IsHungUp()) {
        why = _("An error occurred while transferring data") + "\n" + GetLastError();
        return false;
    }
    // A refused query has no answer but leaves its reason in the error list; a list without
    // an entry (or none read, the line being out of step) means the answer did not come in time.
    wxString errors;
    ReadErrorQueue(errors);
    why = NoAnswer(value.GetName(), errors);
    return false;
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
    const std::vector<PlannedSetting> plan = PlanSettings(values);
    const std::vector<RangeSwitch> switches = PairRangeSwitches(values, plan);
    // What the sends of one value gave so far: a switch goes in two lines.
    std::vector<int> results(n, kSettingTaken);
    std::vector<wxString> errors(n);
    auto send = [&](size_t index, const wxString& forms) {
        wxString found;
        const int sent = SendSetting(forms + ";*opc?", found);
        // No completion outweighs a refusal, which outweighs a setting taken.
        if (sent == kSettingNoCompletion || (sent == kSettingRefused && results[index] == kSettingTaken))
            results[index] = sent;
        if (!found.empty() && sent != kSettingTaken)
            errors[index] += (errors[index].empty() ? wxString() : wxString("; ")) + found;
    };
    auto settle = [&](size_t index) {
        const KMXConfigValue& value = values[index];
        if (results[index] == kSettingTaken) {
            m_uploadOutcomes.push_back({SettingOutcome::kTaken, value.GetName(), wxString()});
            return;
        }
        if (results[index] == kSettingNoCompletion)
            poster.PostMessage(-1, NoAnswer(value.GetName(), errors[index]), 0, 0);
        else
            poster.PostMessage(
                -1, wxString::Format(_("The instrument refused the setting %s (value \"%s\"): %s"), value.GetName(),
                                     value.GetValue(), errors[index]),
                0, 0);
        m_failedSettings.Add(value.GetName());
        m_uploadOutcomes.push_back({SettingOutcome::kNotTaken, value.GetName(),
                                    results[index] == kSettingNoCompletion ? NoCompletion(errors[index])
                                                                           : errors[index]});
    };
    for (size_t i = 0; i < values.GetCount(); ++i) {
        if (stop && stop())
            return kTransferStopped;
        const int p = RoundHalfUp(Share(i, n));
        const wxString text = i + 1 == n ? _("Upload finished")
                                         : _("The configuration settings of your KMX device are being uploaded...\n") +
                                               wxString::Format("%d", p) + "% " + _("finished");
        poster.PostProgress(p, text, 0, 0);

        const KMXConfigValue& value = values[i];
        const PlannedSetting& planned = plan[i];
        if (planned.skipped)
            continue;
        if (planned.command.empty()) {
            wxString report = wxString::Format(_("The setting %s is not sent."), value.GetName());
            if (!planned.why.empty())
                report += "\n" + planned.why;
            poster.PostMessage(-1, report, 0, 0);
            m_failedSettings.Add(value.GetName());
            m_uploadOutcomes.push_back({SettingOutcome::kNotSent, value.GetName(),
                                        planned.why.empty() ? _("its name is no command of the instrument")
                                                            : planned.why});
            continue;
        }
        const RangeSwitch* pair = nullptr;
        for (const RangeSwitch& r : switches)
            if (r.range == i || r.automatic == i)
                pair = &r;
        if (!pair) {
            send(i, planned.command);
            settle(i);
            continue;
        }
        // A range and its automatic switch: the channels switched off go first, so that their
        // ranges are taken; the range; then the channels switched on, whose ranges the
        // instrument chooses itself. Every form is sent once.
        if (i == std::min(pair->range, pair->automatic) && !pair->off.empty())
            send(pair->automatic, pair->off);
        if (i == pair->range)
            send(i, planned.command);
        if (i == std::max(pair->range, pair->automatic)) {
            if (!pair->on.empty())
                send(pair->automatic, pair->on);
            settle(pair->range);
            settle(pair->automatic);
        }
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
