/*
 * Carries the settings of an instrument between the list in memory, the SQLite table "config" of a
 * settings file and a project's XML section. Writing a file replaces the table in one transaction;
 * reading one collects the rows in a local array and hands them to the list only once the identity
 * has been accepted. Identity, date and time take a separate path: they are ordinary rows in the
 * file, attributes of "info" in the XML and three texts in the list. MatchSettings narrows the
 * rows down to what a given list of settings allows.
 */
#include "instrument/catalogue/KMXConfigValueList.h"

#include "core/WTXmlValue.h"
#include "instrument/io/DeviceData.h"

#include <tinyxml.h>
#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/wxsqlite3.h>

#include <atomic>
#include <vector>

namespace ovk {

namespace {

// SQLite does not enforce the VARCHAR lengths, so a longer name or value is stored whole.
// ReadConfigFile fetches the columns by these names, so both have to change together.
const char* const kCreateTable =
    "CREATE TABLE config (name VARCHAR(8) NOT NULL, readonly INTEGER, priority INTEGER, modes VARCHAR(20), "
    "suffix INTEGER, groups INTEGER, value VARCHAR(255));";

// The instrument's "2008,03,17" (date) or "14,05,09" (time of day) read into that part of
// `when`; false leaves it as it was.
bool ReadClockPart(const wxString& text, bool date, wxDateTime& when)
{
    wxDateTime parsed = when;
    wxString::const_iterator end;
    // Fields the format does not name are filled from `when`. The comparison with the end refuses
    // trailing text: "2008,03,17" passes, "2008,03,17,5" does not.
    if (!parsed.ParseFormat(text, date ? "%Y,%m,%d" : "%H,%M,%S", when, &end) || end != text.end())
        return false;
    // Only one half of `when` is replaced, so a DATE and a TIME row can be read into the same
    // variable in either order. Both months are wxDateTime's own enum, so no offset is needed.
    if (date)
        when.Set(parsed.GetDay(), parsed.GetMonth(), parsed.GetYear(), when.GetHour(), when.GetMinute(),
                 when.GetSecond());
    else
        when.Set(when.GetDay(), when.GetMonth(), when.GetYear(), parsed.GetHour(), parsed.GetMinute(),
                 parsed.GetSecond());
    return true;
}

std::atomic<int> g_busyMs{0};

} // namespace

int KMXConfigFileLimits::Get()
{
    const int ms = g_busyMs.load();
    // Zero or a negative number selects the default. The value is atomic because Set and Get may
    // run in different threads.
    return ms > 0 ? ms : kBusyMs;
}

void KMXConfigFileLimits::Set(int ms)
{
    g_busyMs.store(ms);
}

bool KMXConfigValueList::IsIdentityOrClock(const wxString& name)
{
    return name.IsSameAs("*IDN", false) || name.IsSameAs("DATE", false) || name.IsSameAs("TIME", false);
}

KMXConfigValueArray KMXConfigValueList::MatchSettings(const KMXConfigValueArray& settings,
                                                      const KMXConfigValueArray& rows, wxArrayString& refused)
{
    // A row's name becomes the head of an instrument command: a name the catalogue holds as
    // a command but not as a setting ("*RST", "CONT") must never reach the instrument.
    std::vector<bool> taken(rows.GetCount(), false);
    KMXConfigValueArray matched;
    // The outer loop runs over the settings, which gives the result their order whatever the order
    // of the rows. With settings A, B and rows b=2, A=1, a=3 the result is A=1, B=2, and the
    // second "a" is refused.
    for (size_t s = 0; s < settings.GetCount(); ++s) {
        const KMXConfigValue& setting = settings[s];
        // A row naming a read-only setting is therefore never marked as taken and ends up in
        // `refused`.
        if (setting.IsReadOnly())
            continue;
        for (size_t r = 0; r < rows.GetCount(); ++r) {
            if (taken[r] || rows[r].GetName().CmpNoCase(setting.GetName()) != 0)
                continue;
            taken[r] = true;
            // Copying the setting keeps its spelling, modes, suffix count, groups and priority;
            // the row contributes nothing but its value.
            KMXConfigValue value = setting;
            value.SetValue(rows[r].GetValue());
            matched.Add(value);
            break;
        }
    }
    // Runs after all the matching, because a row may belong to any later setting. Names are
    // appended, so entries already in `refused` stay.
    for (size_t r = 0; r < rows.GetCount(); ++r)
        if (!taken[r])
            refused.Add(rows[r].GetName());
    return matched;
}

int WriteConfigFile(const wxString& path, const KMXConfigValueArray& values)
{
    wxSQLite3Database db;
    try {
        db.Open(path);
        // Has to be set before the first statement, or a lock held by another program would fail
        // at once instead of being waited for.
        db.SetBusyTimeout(KMXConfigFileLimits::Get());
    } catch (const wxSQLite3Exception&) {
        return KMX_CONFIGFILE_WRITE_FAILED;
    }
    // One transaction from the drop to the last row: a file that cannot be finished (a full
    // disk, a locked file) keeps the settings it held.
    try {
        db.Begin();
        db.ExecuteUpdate("DROP TABLE IF EXISTS config;");
        db.ExecuteUpdate(kCreateTable);
        wxSQLite3Statement insert = db.PrepareStatement(
            "INSERT INTO config (name, readonly, priority, modes, suffix, groups, value) VALUES (?, ?, ?, ?, ?, ?, ?);");
        for (size_t i = 0; i < values.GetCount(); ++i) {
            const KMXConfigValue& v = values[i];
            // Parameters count from 1, in the order of the column list above. The modes go in as
            // text separated by ";", while the XML form stores them as a number.
            insert.Bind(1, v.GetName());
            insert.Bind(2, v.IsReadOnly() ? 1 : 0);
            insert.Bind(3, v.GetPriority());
            insert.Bind(4, v.GetModes().Format(";"));
            insert.Bind(5, v.GetSuffixCount());
            insert.Bind(6, v.GetGroups());
            insert.Bind(7, v.GetValue());
            insert.ExecuteUpdate();
            // SQLite accepts new bindings only on a statement that has been reset.
            insert.Reset();
        }
        insert.Finalize();
        db.Commit();
        db.Close();
    } catch (const wxSQLite3Exception&) {
        try {
            if (db.IsOpen()) {
                // SQLite ends the transaction itself after some errors, such as a full disk. A
                // rollback without an open transaction would be an error too, so autocommit is
                // asked first.
                if (!db.GetAutoCommit())
                    db.Rollback();
                db.Close();
            }
        } catch (const wxSQLite3Exception&) {
        }
        return KMX_CONFIGFILE_WRITE_FAILED;
    }
    return KMX_CONFIGFILE_OK;
}

int KMXConfigValueList::ReadConfigFile(wxString& model, const wxString& path)
{
    // Cleared before anything can fail, so every early return leaves no values of a previous file
    // behind.
    m_values.Clear();
    wxSQLite3Database db;
    KMXConfigValueArray read;
    wxString idn;
    wxDateTime when = wxDateTime::Now();
    bool haveDate = false, haveTime = false;
    try {
        // Opened read-only, so a missing file raises an exception and is not created as an empty
        // database.
        db.Open(path, wxString(), WXSQLITE_OPEN_READONLY);
        db.SetBusyTimeout(KMXConfigFileLimits::Get());
        if (!db.TableExists("config")) {
            db.Close();
            return KMX_CONFIGFILE_NO_TABLE;
        }
        // A row whose readonly column is NULL is left out as well, since the comparison with NULL
        // is not true.
        wxSQLite3ResultSet rows = db.ExecuteQuery("SELECT * FROM config WHERE readonly == 0;");
        while (rows.NextRow()) {
            read.Add(KMXConfigValue(rows.GetString("name"), rows.GetString("modes"), rows.GetInt("suffix"),
                                    rows.GetInt("groups"), rows.GetInt("readonly") != 0, rows.GetInt("priority"),
                                    rows.GetString("value")));
        }
        rows.Finalize();
        // A separate query without the readonly condition, because the identity and clock rows may
        // be marked read-only and would be missing from the first result.
        wxSQLite3ResultSet info =
            db.ExecuteQuery("SELECT name, value FROM config WHERE name IN ('*IDN', 'DATE', 'TIME');");
        int identities = 0;
        while (info.NextRow()) {
            const wxString name = info.GetString(0);
            const wxString value = info.GetString(1);
            if (name == "*IDN") {
                // Which instrument the settings are for decides whether they may be sent at
                // all: a file that does not say it plainly is not guessed at.
                idn = value;
                ++identities;
            } else if (name == "DATE") {
                // The call stands first so that it runs for every row; a later unreadable row does
                // not undo an earlier good one.
                haveDate = ReadClockPart(value, true, when) || haveDate;
            } else if (name == "TIME") {
                haveTime = ReadClockPart(value, false, when) || haveTime;
            }
        }
        info.Finalize();
        db.Close();
        // The connection is closed by now, so the refusals below can simply return. Two of them
        // overwrite `model`, so a caller that still needs its own text must keep a copy.
        if (identities == 0)
            return KMX_CONFIGFILE_NO_IDENTITY;
        if (identities > 1)
            return KMX_CONFIGFILE_TWO_IDENTITIES;
        const wxString fileModel = DeviceData(idn).GetModel();
        if (fileModel.empty()) {
            model = idn;
            return KMX_CONFIGFILE_BAD_IDENTITY;
        }
        if (fileModel != model) {
            model = fileModel;
            return KMX_CONFIGFILE_OTHER_MODEL;
        }
    } catch (const wxSQLite3Exception&) {
        // Not a database, damaged or locked: the same as a file that cannot be opened.
        return KMX_CONFIGFILE_OPEN_FAILED;
    }
    m_values = read;
    m_values.Sort([](const KMXConfigValue& a, const KMXConfigValue& b) { return a.GetPriority() < b.GetPriority(); });
    if (!idn.empty())
        m_identification = idn;
    // `when` started as the current time, so a part that was not read must not be stored as if it
    // came from the file.
    if (haveDate)
        m_date = when.Format("%Y/%m/%d");
    if (haveTime)
        m_time = when.Format("%H:%M:%S");
    return KMX_CONFIGFILE_OK;
}

void KMXConfigValueList::WriteXml(TiXmlElement* section) const
{
    TiXmlElement info("info");
    // The three attributes are set empty first, so they exist in this order even when a row is
    // missing; later calls replace their texts.
    info.SetAttribute("idn", "");
    info.SetAttribute("date", "");
    info.SetAttribute("time", "");
    TiXmlElement configValues("configvalues");
    wxDateTime when = wxDateTime::Now();
    for (size_t i = 0; i < m_values.GetCount(); ++i) {
        const KMXConfigValue& v = m_values[i];
        // Tested before the read-only flag, so identity and clock reach "info" whether or not they
        // are read-only, and do not become a "configvalue".
        if (v.GetName() == "*IDN") {
            info.SetAttribute("idn", ToLatin1(v.GetValue()));
        } else if (v.GetName() == "DATE") {
            ReadClockPart(v.GetValue(), true, when);
            info.SetAttribute("date", ToLatin1(when.Format("%Y/%m/%d")));
        } else if (v.GetName() == "TIME") {
            ReadClockPart(v.GetValue(), false, when);
            info.SetAttribute("time", ToLatin1(when.Format("%H:%M:%S")));
        } else if (!v.IsReadOnly()) {
            TiXmlElement value("configvalue");
            v.WriteXml(&value);
            // TinyXML inserts a copy, so the local element may go out of scope.
            configValues.InsertEndChild(value);
        }
    }
    section->InsertEndChild(info);
    section->InsertEndChild(configValues);
}

int KMXConfigValueList::ReadXml(const TiXmlElement* section, wxArrayString* skipped)
{
    if (const TiXmlElement* info = section->FirstChildElement("info")) {
        if (const char* idn = info->Attribute("idn"))
            m_identification = FromLatin1(idn);
        if (const char* date = info->Attribute("date"))
            m_date = FromLatin1(date);
        if (const char* time = info->Attribute("time"))
            m_time = FromLatin1(time);
    }
    m_values.Clear();
    const TiXmlElement* values = section->FirstChildElement("configvalues");
    if (!values)
        return 0;
    int index = 0;
    for (const TiXmlElement* e = values->FirstChildElement("configvalue"); e; e = e->NextSiblingElement("configvalue")) {
        // Counts skipped elements too, so the number in the message is the position in the
        // project, starting at 1. The name can be shown because ReadXml reads it first and keeps
        // it on failure.
        ++index;
        KMXConfigValue value;
        // A setting read only in part would go to the instrument with the rest missing (an
        // empty value, no group count): it is left out and named instead.
        if (!value.ReadXml(e) || value.GetName().empty()) {
            if (skipped)
                skipped->Add(wxString::Format(_("Setting %d of the project (\"%s\") is incomplete and is ignored."),
                                              index, value.GetName()));
            continue;
        }
        m_values.Add(value);
    }
    return 0;
}

} // namespace ovk
