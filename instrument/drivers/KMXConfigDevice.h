#pragma once

#include "instrument/catalogue/KMXConfigValueList.h"
#include "instrument/io/KMXDevice.h"

#include <wx/arrstr.h>

#include <functional>
#include <vector>

class wxEvtHandler;

namespace ovk {

// Return codes of ReadSetupHeader.
enum KMXSetupHeaderResult
{
    KMX_SHEAD_OK = 0,
    KMX_SHEAD_NO_HEADER = -1, // not open, or the answer does not start a block
    KMX_SHEAD_BAD_LENGTH = -2,
    KMX_SHEAD_READ_ERROR = -3, // includes a block that stops arriving
    KMX_SHEAD_NO_LINE_END = -4
};

// An instrument connection that also knows what the instrument is made of (options,
// channels, wiring, its command list) and carries the settings a transfer moves. Every model
// driver is one, so projects can transfer settings over the main connection.
class KMXConfigDevice : public KMXDevice
{
public:
    // A setup header longer than this is refused as a bad length: the instrument's command
    // list is a few kilobytes, and the length field must not decide how much we allocate.
    static constexpr long kMaxSetupHeaderBytes = 1L << 20;

    KMXConfigDevice() = default;
    explicit KMXConfigDevice(const DeviceData& description);
    ~KMXConfigDevice() override;

    KMXConfigValueList& GetConfigValues() { return m_values; }
    const KMXConfigValueList& GetConfigValues() const { return m_values; }
    void SetConfigValues(const KMXConfigValueArray& values) { m_values.SetValues(values); }

    // Whether option bit 0..31 exists on the model of the connection data.
    bool ModelHasOption(int option) const;
    // Pairs of (label + ": ", "yes"/"no" or a count) for the fitted options; empty when the
    // instrument does not answer.
    wxArrayString GetOptions();
    // The instrument's command list, one entry per line of its setup header.
    int ReadSetupHeader(wxArrayString& commands);

    // Transfer results.
    enum TransferResult
    {
        kTransferDone = 0,
        kTransferNotOpen = -1,
        kTransferStopped = -2
    };
    // Asked once per value; true ends the transfer before the next value.
    using StopCheck = std::function<bool()>;
    // Reads every value of the list from the instrument (text answers, "FRMT 0", are the
    // caller's business), posting progress and one message per failed value to target. A
    // value that could not be read is taken out of the list and named in GetFailedSettings.
    int DownloadConfig(wxEvtHandler* target, const StopCheck& stop);
    // Sends every writable value back once, in list order, each with a completion query
    // followed by a look at the error list. A range and its automatic switch go as the
    // instrument can take them: the channels switched off before the range, the ones switched
    // on after it. The instrument's identity and clock are never sent, nor a value whose line
    // would be longer than kMaxSettingLineChars. Each value that was not taken (refused, not
    // safe to send, too long, no completion) is posted and named in GetFailedSettings.
    int UploadConfig(wxEvtHandler* target, const StopCheck& stop);
    // The longest line a setting goes to the instrument in, its ";*opc?" and line feed
    // included: the instrument's input line, the same bound the value query ("ACTN...")
    // keeps. A longer value from a file or a project is refused, not sent for minutes.
    static constexpr size_t kMaxSettingLineChars = 511;
    const wxArrayString& GetFailedSettings() const { return m_failedSettings; }
    // What became of each value the last upload looked at (the identity, the clock and
    // read-only values aside), in the order it was settled.
    struct SettingOutcome
    {
        enum Kind
        {
            kTaken,    // completed with an empty error list
            kNotSent,  // refused before sending; reason says why
            kNotTaken  // sent, and refused by the instrument or not completed; reason its errors
        };
        Kind kind;
        wxString name;
        wxString reason;
    };
    const std::vector<SettingOutcome>& GetUploadOutcomes() const { return m_uploadOutcomes; }

    // Channel and wiring layout. Channel numbers are the instrument's: 1..8 physical,
    // 9..14 calculated, 15..18 the sums of the wiring groups.
    int GetWiringGroupCount();
    std::vector<int> GetChannels();
    int GetChannelCount();
    std::vector<int> GetGroupChannels();
    std::vector<int> GetPowerChannels();
    std::vector<int> GetCalculatedChannels();

protected:
    wxString WiringQuery(int group) const;
    wxString WiringQuery() const;

private:
    static int WiringWeight(long wiring);
    enum SettingResult
    {
        kSettingTaken,
        kSettingRefused,     // completed, with an entry in the error list
        kSettingNoCompletion // no completion answer in time
    };
    // One setting's query: true with its answer, or false with the message that says why
    // none came (refused with the instrument's error list, not answered in time, not sent).
    bool QuerySetting(const KMXConfigValue& value, wxString& answer, wxString& why);
    // One setting's line with its completion query, then the error list into `errors`.
    int SendSetting(const wxString& line, wxString& errors);
    // Each value's command line, or why it is not sent (`skipped`: never sent, not reported).
    struct PlannedSetting
    {
        bool skipped = false;
        wxString command;
        wxString why;
    };
    static std::vector<PlannedSetting> PlanSettings(const KMXConfigValueArray& values);
    // A range and its automatic switch, both to be sent: their list places and the switch's
    // forms that turn the automatic choice off and on.
    struct RangeSwitch
    {
        size_t range = 0, automatic = 0;
        wxString off, on;
    };
    static std::vector<RangeSwitch> PairRangeSwitches(const KMXConfigValueArray& values,
                                                      const std::vector<PlannedSetting>& plan);

    KMXConfigValueList m_values;
    wxArrayString m_optionNames;
    wxArrayString m_failedSettings;
    std::vector<SettingOutcome> m_uploadOutcomes;
};

} // namespace ovk
