#include "tools/kmxsim/KMXSimCatalogue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace ovk {

std::string KMXSimUpper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

namespace {

std::string StripColon(const std::string& s)
{
    return !s.empty() && s[0] == ':' ? s.substr(1) : s;
}

const KMXSimCommand kBuiltIn[] = {
    {"*IDN", "*IDN", "r", 0, 0, "", "0;1;2;3;4", "string"},
    {"*CLS", "*CLS", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"*RST", "*RST", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"*OPC", "*OPC", "r", 0, 0, "", "0;1;2;3;4", "long"},
    {"*TST", "*TST", "m", 0, 0, "", "0;1;2;3;4", "long"},
    {"ERRALL", ":SYST:ERR:ALL", "r", 0, 0, "", "0;1;2;3;4", "string"},
    {"IDNU", ":SYST:CHAN:VIDN", "r", 8, 0, "", "0;1;2;3;4", "string"},
    {"DATE", ":SYST:DATE", "rw", 0, 0, "", "0;1;2;3;4", "string"},
    {"TIME", ":SYST:TIME", "rw", 0, 0, "", "0;1;2;3;4", "string"},
    {"MODE", ":SYST:MODE", "rw", 0, 0, "", "0;1;2;3;4", "long"},
    {"GTL", "GTL", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"ACTN", ":ACTN", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"CONT", ":CONT", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"FRMT", ":FORM", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"LANG", ":SYST:LANG", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"START", ":START", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"STOP", ":STOP", "w", 0, 0, "", "0;1;2;3;4", ""},
    {"RESET", ":RESET", "w", 0, 0, "", "0;1;2;3;4", ""},
};

bool ValidModel(const std::string& model)
{
    return model == "KMX2" || model == "KMX6" || model == "KMX8";
}

std::string Column(sqlite3_stmt* st, int i)
{
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : std::string();
}

} // namespace

KMXSimCatalogue::KMXSimCatalogue()
{
    for (const KMXSimCommand& c : kBuiltIn)
        Add(c);
}

void KMXSimCatalogue::Add(const KMXSimCommand& command)
{
    std::string key = KMXSimUpper(command.shortname);
    auto old = m_commands.find(key);
    if (old != m_commands.end() && !old->second.scpiname.empty())
        m_scpi.erase(KMXSimUpper(StripColon(old->second.scpiname)));
    m_commands[key] = command;
    if (!command.scpiname.empty())
        m_scpi[KMXSimUpper(StripColon(command.scpiname))] = key;
}

bool KMXSimCatalogue::Load(const std::string& path, const std::string& model, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // The model names a table: only the known models may reach the SQL text.
    if (!ValidModel(model))
        return fail("unknown model " + model);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return fail("no catalogue at " + path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return fail("cannot open catalogue " + path);
    }
    std::string sql = "SELECT shortname, scpiname, type, suffix, groups, list, modes, datatype, minfirmware FROM \"" +
                      model + "\"";
    sqlite3_stmt* stmt = nullptr;
    // A table without the firmware column serves every command for every firmware.
    bool hasFirmware = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
    if (!hasFirmware) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        sql = "SELECT shortname, scpiname, type, suffix, groups, list, modes, datatype FROM \"" + model + "\"";
    }
    if (!hasFirmware && sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        return fail("catalogue has no table " + model + ": " + why);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        KMXSimCommand c;
        c.shortname = Column(stmt, 0);
        c.scpiname = Column(stmt, 1);
        c.type = Column(stmt, 2);
        c.suffix = sqlite3_column_int(stmt, 3);
        c.groups = sqlite3_column_int(stmt, 4);
        c.list = Column(stmt, 5);
        c.modes = Column(stmt, 6);
        c.datatype = Column(stmt, 7);
        c.minfirmware = hasFirmware ? sqlite3_column_double(stmt, 8) : 0.0;
        if (c.shortname.empty())
            continue;
        // A command the simulator knows natively keeps its behaviour; its columns update.
        Add(c);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return true;
}

const KMXSimCommand* KMXSimCatalogue::FindExact(const std::string& header, bool shortForms) const
{
    bool common = !header.empty() && header[0] == '*';
    if (shortForms || common || header == "GTL") {
        auto it = m_commands.find(header);
        if (it != m_commands.end())
            return &it->second;
    }
    auto s = m_scpi.find(StripColon(header));
    if (s != m_scpi.end())
        return &m_commands.at(s->second);
    return nullptr;
}

const KMXSimCommand* KMXSimCatalogue::Find(const std::string& header, bool shortForms, int& suffix) const
{
    suffix = 0;
    if (const KMXSimCommand* c = FindExact(header, shortForms))
        return c;
    size_t end = header.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(header[end - 1])))
        --end;
    if (end == header.size() || end == 0 || header.size() - end > 3)
        return nullptr;
    int n = std::stoi(header.substr(end));
    const KMXSimCommand* c = FindExact(header.substr(0, end), shortForms);
    if (!c || n < 1 || n > c->suffix)
        return nullptr;
    suffix = n;
    return c;
}

std::vector<std::string> KMXSimCatalogue::GetNames() const
{
    std::vector<std::string> names;
    for (const auto& [k, c] : m_commands)
        names.push_back(c.shortname);
    return names;
}

std::vector<std::string> KMXSimCatalogue::GetNamesUpTo(double firmware) const
{
    std::vector<std::string> names;
    for (const auto& [k, c] : m_commands)
        if (c.minfirmware <= firmware)
            names.push_back(c.shortname);
    return names;
}

} // namespace ovk
