#pragma once

#include "instrument/catalogue/KMXConfigValue.h"

#include <wx/arrstr.h>
#include <wx/string.h>

class TiXmlElement;

namespace ovk {

// Results of the settings file operations.
enum KMXConfigFileResult
{
    KMX_CONFIGFILE_OK = 0,
    KMX_CONFIGFILE_WRITE_FAILED = -2, // cannot be opened, or a statement failed (nothing changed)
    KMX_CONFIGFILE_OPEN_FAILED = -6,  // cannot be opened (or read) as a database
    KMX_CONFIGFILE_NO_TABLE = -7,     // no table "config"
    KMX_CONFIGFILE_OTHER_MODEL = -8,  // made with another instrument model
    KMX_CONFIGFILE_NO_IDENTITY = -9,  // no "*IDN" row: nothing says which instrument it is for
    KMX_CONFIGFILE_BAD_IDENTITY = -10, // an "*IDN" that is not four fields with a model
    KMX_CONFIGFILE_TWO_IDENTITIES = -11 // more than one "*IDN" row
};

// The settings of one instrument as a device, a settings file or a project holds them: the
// values in transfer order plus who they came from and when.
class KMXConfigValueList
{
public:
    KMXConfigValueList() = default;

    KMXConfigValueArray& GetValues() { return m_values; }
    const KMXConfigValueArray& GetValues() const { return m_values; }
    // Replaces the values by copies; the identity and time stay.
    void SetValues(const KMXConfigValueArray& values) { m_values = values; }

    const wxString& GetIdentification() const { return m_identification; }
    void SetIdentification(const wxString& idn) { m_identification = idn; }
    // "%Y/%m/%d" and "%H:%M:%S"; empty when not stored.
    const wxString& GetDate() const { return m_date; }
    const wxString& GetTime() const { return m_time; }
    void SetDateTime(const wxString& date, const wxString& time)
    {
        m_date = date;
        m_time = time;
    }

    // Reads a ".kmx" settings file: its writable values sorted by priority, the idn, date and
    // time. The file must name its instrument in exactly one "*IDN" row of four fields: else
    // -9, -10 (its text in `model`) or -11. A file whose identification names another model
    // than `model` gives -8 and that model in `model`. Every refusal leaves the list empty.
    int ReadConfigFile(wxString& model, const wxString& path);
    // The project section "KMXConfiguration": "info" and "configvalues". Elements that cannot
    // be read whole are skipped, each with a line in `skipped` (when given).
    void WriteXml(TiXmlElement* section) const;
    int ReadXml(const TiXmlElement* section, wxArrayString* skipped = nullptr);

    // The settings that never go back to an instrument: its identity and its clock.
    static bool IsIdentityOrClock(const wxString& name);

    // What a download from this instrument would have stored: for each writable setting of
    // `settings` (the catalogue's list for the model, in transfer order) the value of the
    // first row of `rows` with its name (case does not matter), in the catalogue's form
    // (name, numbered forms, priority). Every other row (no setting of the model, a read-only
    // one, a second row of one name) is left out and its name appended to `refused`.
    static KMXConfigValueArray MatchSettings(const KMXConfigValueArray& settings, const KMXConfigValueArray& rows,
                                             wxArrayString& refused);

private:
    KMXConfigValueArray m_values;
    wxString m_identification;
    wxString m_date;
    wxString m_time;
};

// How long a settings file that another program holds locked is waited for, in ms.
struct KMXConfigFileLimits
{
    static constexpr int kBusyMs = 5000;
    static int Get();
    // Tests: a shorter wait (0 restores the default).
    static void Set(int ms);
};

// Writes every value (read-only ones included) as the table "config" of a ".kmx" settings
// file; other tables of an existing file stay. All in one transaction: on any failure the
// file keeps what it held before.
int WriteConfigFile(const wxString& path, const KMXConfigValueArray& values);

} // namespace ovk
