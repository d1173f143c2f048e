#pragma once

#include <map>
#include <string>
#include <vector>

namespace ovk {

// One command of the simulated instrument, with the columns of the command catalogue that
// decide how it answers.
struct KMXSimCommand
{
    std::string shortname; // e.g. "UTRMS", "ERRALL", "*IDN"
    std::string scpiname;  // e.g. ":SYST:ERR:ALL"
    std::string type;      // letters m, r, w, c
    int suffix = 0;        // numbered forms name1 .. name<suffix>
    int groups = 0;
    std::string list;      // "(first:last)" or empty
    std::string modes;     // "0;1;2"
    std::string datatype;  // "float", "long", "string", ...
    double minfirmware = 0; // the firmware version that first has the command
};

// The command table of one model: a built-in minimum, extended from the same catalogue file
// the controller reads (dist/kmxcommands.db).
class KMXSimCatalogue
{
public:
    KMXSimCatalogue();

    // Adds the model's rows of the catalogue file (catalogue rows win over built-in ones of
    // the same name). False with the reason in error when the file or the table is missing.
    bool Load(const std::string& path, const std::string& model, std::string* error);
    void Add(const KMXSimCommand& command);

    // Finds the command of a header (upper case, no "?"); suffix receives the number of a
    // numbered form (0 without). Short forms only when shortForms is set; SCPI and common
    // ("*...") forms always.
    const KMXSimCommand* Find(const std::string& header, bool shortForms, int& suffix) const;
    size_t GetCount() const { return m_commands.size(); }
    std::vector<std::string> GetNames() const;
    // The names of the commands a firmware of this version has (the setup header).
    std::vector<std::string> GetNamesUpTo(double firmware) const;

private:
    const KMXSimCommand* FindExact(const std::string& header, bool shortForms) const;

    std::map<std::string, KMXSimCommand> m_commands; // by upper-case shortname
    std::map<std::string, std::string> m_scpi;        // upper-case SCPI name without ':' -> shortname
};

std::string KMXSimUpper(std::string text);

} // namespace ovk
