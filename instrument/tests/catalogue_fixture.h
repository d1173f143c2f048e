#pragma once

// Small catalogue files built by the tests themselves, and an application context that
// points the value catalogue at them.
#include "core/WTAppContext.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/wxsqlite3.h>

#include <cstdlib>
#include <string>

namespace catalogue_test {

// A fresh directory under the test's own TMPDIR.
inline wxString MakeTempDir(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    wxFileName dir(wxString(tmp ? tmp : "/tmp"), "");
    dir.AppendDir(wxString::Format("%s_%d", name, static_cast<int>(wxGetProcessId())));
    dir.Rmdir(wxPATH_RMDIR_RECURSIVE);
    dir.Mkdir(0700, wxPATH_MKDIR_FULL);
    return dir.GetPath();
}

inline const char* ModelColumns()
{
    return "(shortname TEXT, scpiname TEXT, scriptname TEXT, type TEXT, suffix INTEGER, "
           "groups INTEGER, list TEXT, modes TEXT, unit TEXT, datatype TEXT, abstract TEXT, "
           "abstract_de TEXT, scriptsyntax TEXT, minfirmware REAL)";
}

inline void WriteDatabase(const wxString& path, const std::string& sql)
{
    wxRemoveFile(path);
    wxSQLite3Database db;
    db.Open(path);
    db.ExecuteUpdate(wxString::FromUTF8(sql.c_str()));
    db.Close();
}

// A model row: shortname, type, suffix, groups, list, modes, unit, datatype; the texts are
// derived from the name so that tests can tell rows apart.
inline std::string Row(const char* table, const char* name, const char* type, int suffix,
                       int groups, const char* list, const char* modes, const char* unit,
                       const char* datatype, double minfirmware = 1.0)
{
    return std::string("INSERT INTO ") + table + " VALUES ('" + name + "', ':LONG:" + name +
           "', 'script" + name + "', '" + type + "', " + std::to_string(suffix) + ", " +
           std::to_string(groups) + ", '" + list + "', '" + modes + "', '" + unit + "', '" +
           datatype + "', 'about " + name + "', 'über " + name + "', 'syntax " + name + "', " +
           std::to_string(minfirmware) + ");\n";
}

class TestContext : public ovk::WTAppContext
{
public:
    TestContext(const wxString& appDir, const wxString& language)
        : m_appDir(appDir), m_language(language)
    {
    }
    wxString GetLanguageCode() const override { return m_language; }
    wxString MakeAppPath(const wxString& relative) const override
    {
        return m_appDir + "/" + relative;
    }
    wxString GetExecutableDir() const override { return m_appDir; }

private:
    wxString m_appDir;
    wxString m_language;
};

// Installs a context for the lifetime of the object.
class ScopedContext
{
public:
    ScopedContext(const wxString& appDir, const wxString& language) : m_context(appDir, language)
    {
        ovk::WTAppContext::Install(&m_context);
    }
    ~ScopedContext() { ovk::WTAppContext::Install(nullptr); }

private:
    TestContext m_context;
};

} // namespace catalogue_test
