/*
 * Reads the command catalogue, an SQLite file with one table per instrument model and a companion
 * "_init" table that orders the settings. Each load opens the file read-only, checks the table,
 * copies the rows into value lists and closes the file again, so no connection stays open between
 * calls. SetDevice supplies the model, the command list, the language and the modes that later
 * loads, filters and splits use, and therefore comes first. Database exceptions are caught here:
 * their text goes to the last error, and the caller gets an empty list, false or a negative code.
 */
#include "instrument/catalogue/KMXCommandDatabase.h"

#include <wx/filename.h>
#include <wx/regex.h>
#include <wx/wxsqlite3.h>

#include <set>

namespace ovk {

namespace {

// Table names are joined into the SQL text because SQLite cannot bind them as parameters. This
// list limits which names get that far, so a new model must be entered here as well as in the
// catalogue.
const char* const g_models[] = {"KMX2", "KMX6", "KMX8"};

bool LessIgnoringCase(const wxString& a, const wxString& b)
{
    return a.CmpNoCase(b) < 0;
}

} // namespace

KMXCommandDatabase::KMXCommandDatabase(const wxString& path) : m_path(path) {}

KMXCommandDatabase::~KMXCommandDatabase()
{
    Close();
}

bool KMXCommandDatabase::IsKnownModel(const wxString& model)
{
    for (const char* known : g_models)
        if (model == known)
            return true;
    return false;
}

// EndsWith stores the text before the suffix in model, so "KMX6_init" is judged as "KMX6".
bool KMXCommandDatabase::IsKnownTable(const wxString& name)
{
    wxString model = name;
    if (name.EndsWith("_init", &model))
        return IsKnownModel(model);
    return IsKnownModel(name);
}

// Does nothing when already closed, so every path may call it. Exceptions stop here because the
// destructor calls it too, and the object is dropped even if closing failed.
void KMXCommandDatabase::Close()
{
    if (m_db) {
        try {
            if (m_db->IsOpen())
                m_db->Close();
        } catch (const wxSQLite3Exception& e) {
            m_lastError = e.GetMessage();
        }
        m_db.reset();
    }
}

// Keeps the new settings whatever the check says. The result is that of CheckTable: 0 when the
// model's table can be used, negative otherwise.
int KMXCommandDatabase::SetDevice(const DeviceData& device, const wxArrayString& commands,
                                  const wxString& language, const KMXModeSet& modes)
{
    m_device = device;
    m_commands = commands;
    m_language = language;
    m_modes = modes;
    const int result = CheckTable(m_device.GetModel());
    Close();
    return result;
}

// Returns 0 with the database left open for the caller's query, -1 when there is no file, -2 when
// it cannot be opened or read, and -3 when the table is absent or not a known name. After -3 the
// database is still open too, so callers close it on that path.
int KMXCommandDatabase::CheckTable(const wxString& name)
{
    Close();
    // Checked first so that a missing catalogue is never created by opening it.
    if (m_path.empty() || !wxFileName::FileExists(m_path))
        return -1;
    try {
        m_db = std::make_unique<wxSQLite3Database>();
        m_db->Open(m_path, wxEmptyString, WXSQLITE_OPEN_READONLY);
        if (!m_db->IsOpen()) {
            Close();
            return -2;
        }
        // SQLite reads the file only now: a file that is no database fails here.
        wxSQLite3Statement statement = m_db->PrepareStatement(
            "select count(*) from sqlite_master where type='table' and name=?");
        statement.Bind(1, name);
        wxSQLite3ResultSet result = statement.ExecuteQuery();
        const int count = result.Eof() ? 0 : result.GetInt(0);
        result.Finalize();
        statement.Finalize();
        if (count == 0 || !IsKnownTable(name))
            return -3;
        return 0;
    } catch (const wxSQLite3Exception& e) {
        m_lastError = e.GetMessage();
        Close();
        return -2;
    }
}

// Leaves the database open only on success. The model test comes first because CheckTable would
// also accept an "_init" name.
bool KMXCommandDatabase::OpenModelTable(const wxString& model)
{
    if (IsKnownModel(model) && CheckTable(model) == 0)
        return true;
    Close();
    return false;
}

// Uses the model and language given to SetDevice. An unknown model or an unreadable catalogue
// gives an empty list.
KMXMeasuringValueArray KMXCommandDatabase::LoadMeasuringValues()
{
    KMXMeasuringValueArray values;
    const wxString model = m_device.GetModel();
    if (!OpenModelTable(model))
        return values;
    // A column name cannot be bound either; the language merely chooses between two fixed names,
    // and everything but "de" gets the general column.
    const wxString description = m_language.Lower() == "de" ? "abstract_de" : "abstract";
    try {
        // GLOB is case-sensitive, so the type must hold a lower-case m.
        wxSQLite3ResultSet rows = m_db->ExecuteQuery(
            "SELECT shortname, scpiname, scriptname, type, suffix, groups, list, modes, unit, "
            "datatype, " + description + " FROM " + model + " WHERE type GLOB '*m*';");
        while (rows.NextRow()) {
            values.Add(KMXMeasuringValue(
                rows.GetString("shortname"), rows.GetString("scpiname"),
                rows.GetString("scriptname"), rows.GetString("modes"), rows.GetInt("suffix"),
                rows.GetInt("groups"), rows.GetString("list"), rows.GetString("unit"),
                rows.GetString(description), KMXDatatypeFromText(rows.GetString("datatype"))));
        }
        rows.Finalize();
    } catch (const wxSQLite3Exception& e) {
        // A table that lacks a column: offer nothing rather than half a table.
        m_lastError = e.GetMessage();
        values.Clear();
    }
    Close();
    // The sort is stable: names that differ only in case keep the order in which they were read.
    values.Sort([](const KMXMeasuringValue& a, const KMXMeasuringValue& b) {
        return LessIgnoringCase(a.GetName(), b.GetName());
    });
    return values;
}

KMXMeasuringValueArray KMXCommandDatabase::LoadMeasuringValuesFiltered(wxArrayString& removed)
{
    KMXMeasuringValueArray values = LoadMeasuringValues();
    FilterMeasuringValues(values, removed);
    return values;
}

// Works in two passes: the first reads the settings from the model table, the second takes their
// transfer order from the "_init" table. If either pass fails the list comes back empty, since
// settings without their order must not be transferred.
KMXConfigValueArray KMXCommandDatabase::LoadConfigValues(const wxString& table)
{
    KMXConfigValueArray values;
    // Only model tables carry settings; an "_init" name here would be read as one.
    if (!OpenModelTable(table))
        return values;
    try {
        // GLOB patterns fix the order of letters, so r and w are asked for both ways round; a c
        // alone is enough.
        wxSQLite3ResultSet rows = m_db->ExecuteQuery(
            "SELECT shortname, type, suffix, groups, modes FROM " + table +
            " WHERE type GLOB '*r*w*' OR type GLOB '*w*r*' OR type GLOB '*c*';");
        while (rows.NextRow()) {
            // A c makes the value read-only even when r and w are present as well.
            const bool readonly = rows.GetString("type").Find('c') != wxNOT_FOUND;
            // The priority -1 means not yet assigned and is resolved after the second pass.
            values.Add(KMXConfigValue(rows.GetString("shortname"), rows.GetString("modes"),
                                      rows.GetInt("suffix"), rows.GetInt("groups"), readonly, -1,
                                      wxString()));
        }
        rows.Finalize();
    } catch (const wxSQLite3Exception& e) {
        m_lastError = e.GetMessage();
        Close();
        return KMXConfigValueArray();
    }
    Close();

    const wxString init = table + "_init";
    // Goes to CheckTable directly, because OpenModelTable refuses "_init" names.
    if (CheckTable(init) < 0) {
        Close();
        return KMXConfigValueArray();
    }
    int rowCount = 0;
    try {
        wxSQLite3ResultSet rows =
            m_db->ExecuteQuery("SELECT groupid, commandlist FROM " + init + ";");
        while (rows.NextRow()) {
            ++rowCount;
            const int group = rows.GetInt("groupid");
            // Every piece counts, empty ones too (they match nothing); blanks stay.
            const wxArrayString names = wxSplit(rows.GetString("commandlist"), ',', '\0');
            for (const wxString& name : names) {
                // Finds the first value of that name, ignoring case. A name listed in several rows
                // ends with the group of the row read last.
                const int index = FindByName(values, name);
                if (index >= 0)
                    values[static_cast<size_t>(index)].SetPriority(group);
            }
        }
        rows.Finalize();
    } catch (const wxSQLite3Exception& e) {
        m_lastError = e.GetMessage();
        Close();
        return KMXConfigValueArray();
    }
    Close();

    // Values that no row names get the row count as priority. With 4 rows and groups 0 to 3 they
    // get 4 and follow all the listed ones.
    for (size_t i = 0; i < values.GetCount(); ++i)
        if (values[i].GetPriority() < 0)
            values[i].SetPriority(rowCount);
    // Stability matters here: within one group the values stay in the order in which the model
    // table gave them.
    values.Sort([](const KMXConfigValue& a, const KMXConfigValue& b) {
        return a.GetPriority() < b.GetPriority();
    });
    return values;
}

// Cuts each entry of the stored list down to its leading letters with an optional star, so "*IDN?"
// becomes "*IDN" and "ABC12?" becomes "ABC". Entries that start otherwise become empty. A second
// run changes nothing, so each filter call may repeat it.
void KMXCommandDatabase::ReduceCommandList()
{
    // Not shared between instances: a match keeps its result in the expression object, and
    // readers on the GUI thread and in a settings worker filter at the same time.
    const wxRegEx head("^([\\*]{0,1}[a-zA-Z]+)", wxRE_EXTENDED);
    for (wxString& entry : m_commands)
        entry = head.Matches(entry) ? head.GetMatch(entry, 1) : wxString();
}

// Keeps the values whose whole name, ignoring case, is among the reduced commands. The other names
// are appended to removed, which is not cleared first. With an empty command list every value is
// removed.
template <class Array>
void KMXCommandDatabase::FilterValues(Array& values, wxArrayString& removed)
{
    ReduceCommandList();
    std::set<wxString> heads;
    for (const wxString& entry : m_commands)
        heads.insert(entry.Upper());
    // The index advances only past a kept value; after a removal the next value has moved into the
    // same place.
    for (size_t i = 0; i < values.GetCount();) {
        if (heads.count(values[i].GetName().Upper())) {
            ++i;
            continue;
        }
        // The name has to be copied out before RemoveAt deletes the element that holds it.
        removed.Add(values[i].GetName());
        values.RemoveAt(i);
    }
}

void KMXCommandDatabase::FilterMeasuringValues(KMXMeasuringValueArray& values,
                                               wxArrayString& removed)
{
    FilterValues(values, removed);
}

void KMXCommandDatabase::FilterConfigValues(KMXConfigValueArray& values, wxArrayString& removed)
{
    FilterValues(values, removed);
}

// Leaves in values what is valid in at least one of the modes and moves the rest to moved, both in
// their former order. Earlier contents of moved are dropped.
template <class Array>
void KMXCommandDatabase::SplitValues(Array& values, Array& moved, const KMXModeSet& modes) const
{
    moved.Clear();
    // An empty mode set stands for the modes given to SetDevice.
    const KMXModeSet& test = modes.IsEmpty() ? m_modes : modes;
    for (size_t i = 0; i < values.GetCount();) {
        if (values[i].IsValidIn(test))
            ++i;
        else
            values.MoveTo(i, moved);
    }
}

void KMXCommandDatabase::SplitByModes(KMXMeasuringValueArray& values,
                                      KMXMeasuringValueArray& moved, const KMXModeSet& modes) const
{
    SplitValues(values, moved, modes);
}

void KMXCommandDatabase::SplitByModes(KMXConfigValueArray& values, KMXConfigValueArray& moved,
                                      const KMXModeSet& modes) const
{
    SplitValues(values, moved, modes);
}

// Returns the index of the first match, or -1. Callers must test for -1 before converting the
// result to size_t.
int KMXCommandDatabase::FindByName(const KMXConfigValueArray& values, const wxString& name)
{
    for (size_t i = 0; i < values.GetCount(); ++i)
        if (values[i].GetName().CmpNoCase(name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Names come in the order the query returns them, duplicates included. After a read error the list
// is empty, not partial.
wxArrayString KMXCommandDatabase::LoadScriptNames(const wxString& model)
{
    wxArrayString names;
    if (!OpenModelTable(model))
        return names;
    try {
        wxSQLite3ResultSet rows = m_db->ExecuteQuery("SELECT scriptname FROM " + model + ";");
        while (rows.NextRow()) {
            const wxString name = rows.GetString("scriptname");
            if (!name.empty())
                names.Add(name);
        }
        rows.Finalize();
    } catch (const wxSQLite3Exception& e) {
        m_lastError = e.GetMessage();
        names.Clear();
    }
    Close();
    return names;
}

// Looks the word up exactly as written. When no row matches, it returns false and leaves abstract
// and syntax as they were.
bool KMXCommandDatabase::GetScriptHelp(const wxString& model, const wxString& word,
                                       wxString& abstract, wxString& syntax)
{
    if (!OpenModelTable(model))
        return false;
    bool found = false;
    try {
        wxSQLite3Statement statement =
            m_db->PrepareStatement("SELECT abstract, scriptsyntax FROM " + model +
                                   " WHERE scriptname == ? ORDER BY minfirmware DESC;");
        // The word is bound as a parameter, so quotes in it cannot alter the statement.
        statement.Bind(1, word);
        wxSQLite3ResultSet rows = statement.ExecuteQuery();
        // One name may have several rows; the descending order puts the greatest minfirmware
        // first, and only that row is used.
        if (rows.NextRow()) {
            abstract = rows.GetString("abstract");
            syntax = rows.GetString("scriptsyntax");
            found = true;
        }
        rows.Finalize();
        statement.Finalize();
    } catch (const wxSQLite3Exception& e) {
        m_lastError = e.GetMessage();
        found = false;
    }
    Close();
    return found;
}

} // namespace ovk
