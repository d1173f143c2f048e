#pragma once

#include "instrument/OVKThread.h"
#include "instrument/drivers/KMXConfigDevice.h"

#include <wx/arrstr.h>
#include <wx/string.h>

class wxEvtHandler;

namespace ovk {

class KMXCommandDatabase;
class KMXConfigValue;
class KMXConfigValueArray;
class KMXConfigCore;

// The device's settings cut to the commands its firmware lists (read from the instrument as
// its setup header); false when the instrument did not send that list. Dropped names go to
// `removed`. Every transfer of settings, by a worker or by a project, goes through this.
bool FilterConfigByFirmware(KMXConfigDevice& device, KMXCommandDatabase& catalogue, wxArrayString& removed);

// Before settings from a file or a project go to an instrument: the device's values cut to
// what a download from this model would have stored (its writable settings in the
// catalogue, in the catalogue's transfer order and form); the names of every other row go to
// `refused`. Needs no instrument traffic.
void KeepInstrumentSettings(KMXConfigDevice& device, KMXCommandDatabase& catalogue, wxArrayString& refused);

// Of the names KeepInstrumentSettings refused, those of a setting it kept (a second row of
// one name) move to `repeated`.
void SplitRepeatedSettings(const KMXConfigValueArray& kept, wxArrayString& refused, wxArrayString& repeated);

// A value that is sent as it stands: numbers and words, or one quoted text, in each of its
// ";"-separated parts (only a setting of several forms has more than one); no stray quote,
// no "*" outside quotes, no control character. PlainValueFault says what is wrong with one
// that is not ("its value holds a line feed"), empty for a plain one. The device's values that
// are not plain are dropped and named in `refused`, each with its fault in `faults`.
wxString PlainValueFault(const KMXConfigValue& value);
bool IsPlainSettingValue(const KMXConfigValue& value);
void KeepPlainValues(KMXConfigDevice& device, wxArrayString& refused, wxArrayString& faults);

// Names for a message: "A, B, C", at most `shown` of them (each cut to 40 characters) and
// then "and N more", so that a file of a million rows gives a line, not a megabyte. With
// `reasons` (one per name, or empty) each name is followed by its reason in brackets, cut to
// a line's worth too.
wxString JoinSettingNames(const wxArrayString& names, size_t shown = 20);
wxString JoinSettingNames(const wxArrayString& names, const wxArrayString& reasons, size_t shown = 20);

// What became of the rows of a settings file an upload looked at, each named once for it.
struct KMXUploadRows
{
    wxArrayString taken;                     // settings the instrument took
    wxArrayString notTaken, notTakenErrors;  // sent; refused or not completed, with the errors
    wxArrayString notSent, notSentReasons;   // refused before sending, with why
    wxArrayString foreign;                   // rows that are no settings of this instrument
    wxArrayString repeated;                  // settings with further rows, which were not sent

    // The upload's own outcomes (taken, not sent, not taken) added to the rows.
    void Add(const std::vector<KMXConfigDevice::SettingOutcome>& outcomes);
    // "Upload finished." alone when every row was taken; else a line per kind of outcome
    // that happened, counted in the right number.
    wxString Summary() const;
};

// The workers of the configuration actions. Each works on the core's own link and catalogue,
// reports only by posted events and ends through Exit: 100 for a finished transfer, 0 for a
// finished connect, -1 for a failure (with its text) or a stop (with an empty text).
class KMXConfigWorker : public Thread
{
public:
    KMXConfigWorker(KMXConfigCore& core, wxEvtHandler* target);
    ~KMXConfigWorker() override;

protected:
    KMXConfigCore& Core() { return m_core; }
    // Ends the thread with -1 and no text when a stop was asked for.
    void StopCheck();
    // The device's settings cut to the commands its firmware lists; false when the
    // instrument did not send that list. Dropped names go to `removed`.
    bool FilterByFirmware(wxArrayString& removed);

private:
    KMXConfigCore& m_core;
};

// Downloads the instrument's settings into a ".kmx" settings file.
class KMXSaveThread : public KMXConfigWorker
{
public:
    KMXSaveThread(KMXConfigCore& core, wxEvtHandler* target, const wxString& path);
    ~KMXSaveThread() override;

protected:
    int Entry(int argument) override;

private:
    wxString m_path;
};

// Uploads the settings file at the core's upload path to the instrument.
class KMXLoadThread : public KMXConfigWorker
{
public:
    KMXLoadThread(KMXConfigCore& core, wxEvtHandler* target);
    ~KMXLoadThread() override;

protected:
    int Entry(int argument) override;
};

// Opens the found device the core has selected.
class KMXConnectThread : public KMXConfigWorker
{
public:
    KMXConnectThread(KMXConfigCore& core, wxEvtHandler* target);
    ~KMXConnectThread() override;

protected:
    int Entry(int argument) override;
};

} // namespace ovk
