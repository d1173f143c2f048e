/*
 * Small free functions that turn files into plain strings and back, so that a test compares names,
 * bytes and whole projects with ordinary equality. ReadArchive and WriteArchive work on the
 * members of an archive in their stored order, ReadBytes and WriteBytes on the raw file around
 * them, and Describe flattens a loaded project in the same spirit. Nothing is kept between calls.
 * A file that cannot be opened is not reported: the readers return an empty result.
 */
#pragma once

// Reading and making ".wtp" archives in tests with the toolkit's zip streams directly, so that
// what a test checks or feeds in does not pass through the project code under test.
#include "controller/core/WTProject.h"
#include "tests/support/WTTestDirs.h"

#include <wx/datetime.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace wttest {

struct ArchiveEntry
{
    std::string name;
    std::string bytes;
    time_t time = 0;
};

// A missing file and an archive without members both give an empty vector, so check the size
// before indexing.
inline std::vector<ArchiveEntry> ReadArchive(const std::string& path)
{
    std::vector<ArchiveEntry> out;
    wxFFileInputStream file(path);
    if (!file.IsOk())
        return out;
    wxZipInputStream zip(file);
    // GetNextEntry gives away ownership of the entry; null, at the end or on an error, stops the
    // loop.
    for (std::unique_ptr<wxZipEntry> e(zip.GetNextEntry()); e; e.reset(zip.GetNextEntry())) {
        ArchiveEntry a;
        a.name = e->GetInternalName().ToStdString();
        a.time = e->GetDateTime().GetTicks();
        char buffer[4096];
        // Repeats until a read brings nothing: a member of 5000 bytes needs at least two passes
        // through the buffer.
        while (zip.Read(buffer, sizeof buffer).LastRead() > 0)
            a.bytes.append(buffer, zip.LastRead());
        out.push_back(a);
    }
    return out;
}

inline void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    wxFFileOutputStream file(path);
    wxZipOutputStream zip(file);
    for (const auto& [name, bytes] : members) {
        zip.PutNextEntry(name);
        zip.Write(bytes.data(), bytes.size());
    }
    // Writes the central directory, which has to follow the last member.
    zip.Close();
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the content of a file that already exists.
inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Without WT_SOURCE_DIR the path starts at the working directory.
inline std::string SourceFile(const std::string& relative)
{
    const char* root = std::getenv("WT_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

// Everything a project holds, as one text, to see that a refused load changed nothing.
inline std::string Describe(const ovk::WTProject& p)
{
    std::ostringstream os;
    os << p.GetPath() << '|' << p.GetName() << '|' << p.GetVersion() << '|' << p.HasSavedAt() << ':'
       << p.GetSavedAt() << '|' << p.HasDevice() << ':' << p.GetDevice().ToString() << '|' << p.GetX()
       << ',' << p.GetY() << ',' << p.GetWidth() << ',' << p.GetHeight() << ','
       << p.IsPluginPanelExpanded() << '|';
    for (const wxString& d : p.GetTriggerProgram().GetAllDescriptions())
        os << d << ';';
    const ovk::KMXConfigValueList& c = p.GetConfiguration();
    os << '|' << c.GetIdentification() << ',' << c.GetDate() << ',' << c.GetTime();
    for (size_t i = 0; i < c.GetValues().GetCount(); ++i)
        os << ';' << c.GetValues()[i].GetName() << '=' << c.GetValues()[i].GetValue();
    for (const ovk::WTProjectPlugin& pl : p.GetPlugins())
        os << '|' << pl.number << ':' << pl.exec << ':' << pl.config;
    return os.str();
}

} // namespace wttest
