#pragma once

#include "instrument/io/DeviceData.h"
#include "instrument/catalogue/KMXConfigValue.h"
#include "instrument/catalogue/KMXMeasuringValue.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>

class wxSQLite3Database;

namespace ovk {

// Reader of the command catalogue "dist/kmxcommands.db": per instrument model a table of
// commands named after the model and a "<model>_init" table with the transfer priorities.
// The file is opened read-only for one operation at a time and never created. Only the
// known model names become table names, since the model text comes from the instrument.
class KMXCommandDatabase
{
public:
    explicit KMXCommandDatabase(const wxString& path = wxString());
    ~KMXCommandDatabase();
    KMXCommandDatabase(const KMXCommandDatabase&) = delete;
    KMXCommandDatabase& operator=(const KMXCommandDatabase&) = delete;

    void SetPath(const wxString& path) { m_path = path; }
    const wxString& GetPath() const { return m_path; }

    // Stores copies of the four and checks the device's model table: 0, -1 no file, -2 the
    // file cannot be opened as a database, -3 no such table.
    int SetDevice(const DeviceData& device, const wxArrayString& commands,
                  const wxString& language, const KMXModeSet& modes);
    // -1 no file, -2 not an openable database, -3 no table of exactly that name (or a name
    // that is no catalogue table), 0 otherwise; the connection stays open after 0 and -3.
    int CheckTable(const wxString& name);

    // All measured values (type with a lower-case "m") of the stored device's model, sorted
    // by name ignoring case; empty when the file or the table is missing.
    KMXMeasuringValueArray LoadMeasuringValues();
    KMXMeasuringValueArray LoadMeasuringValuesFiltered(wxArrayString& removed);
    // Settings of a model table ("rw", "wr", "c" rows) with their priorities from the
    // "_init" table, in ascending priority; empty when either table is missing.
    KMXConfigValueArray LoadConfigValues(const wxString& table);

    // Remove every value that the instrument's own command list does not name (ignoring
    // case) and append its name to removed. The stored list is cut to command heads.
    void FilterMeasuringValues(KMXMeasuringValueArray& values, wxArrayString& removed);
    void FilterConfigValues(KMXConfigValueArray& values, wxArrayString& removed);

    // Moves every value not valid in modes (the stored modes when modes is empty) to the end
    // of moved, which is emptied first; the order is kept on both sides.
    void SplitByModes(KMXMeasuringValueArray& values, KMXMeasuringValueArray& moved,
                      const KMXModeSet& modes) const;
    void SplitByModes(KMXConfigValueArray& values, KMXConfigValueArray& moved,
                      const KMXModeSet& modes) const;

    static int FindByName(const KMXConfigValueArray& values, const wxString& name);

    // The script-language names of a model table, and the help of one script command (the
    // row with the highest minfirmware). The word is bound, never spliced into the SQL.
    wxArrayString LoadScriptNames(const wxString& model);
    bool GetScriptHelp(const wxString& model, const wxString& word, wxString& abstract,
                       wxString& syntax);

    // The model tables and their "_init" tables; nothing else is ever used as a table name.
    static bool IsKnownTable(const wxString& name);
    static bool IsKnownModel(const wxString& model);

    const DeviceData& GetDevice() const { return m_device; }
    const wxArrayString& GetCommandList() const { return m_commands; }
    const wxString& GetLanguage() const { return m_language; }
    const KMXModeSet& GetModes() const { return m_modes; }
    // What the database layer reported on the last failed query (for the log).
    const wxString& GetLastError() const { return m_lastError; }

private:
    void Close();
    // Opens the file for a model table; false (and closed) for anything but a known model
    // whose table is in the file.
    bool OpenModelTable(const wxString& model);
    // Cuts the stored command list to its command heads ("*IDN?" -> "*IDN").
    void ReduceCommandList();
    template <class Array> void FilterValues(Array& values, wxArrayString& removed);
    template <class Array>
    void SplitValues(Array& values, Array& moved, const KMXModeSet& modes) const;

    wxString m_path;
    DeviceData m_device;
    wxArrayString m_commands;
    wxString m_language;
    KMXModeSet m_modes;
    std::unique_ptr<wxSQLite3Database> m_db;
    wxString m_lastError;
};

} // namespace ovk
