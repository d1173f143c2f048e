#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

namespace ovk {

// What the controller's command line asks for. Every entry is optional; "h"/"help" is accepted
// and changes nothing (the toolkit's usage text is never printed).
struct WTStartupArgs
{
    bool help = false;
    bool version = false;
    bool languageGiven = false;
    wxString language;
    // The first parameter as given (not yet made absolute); further parameters are ignored.
    wxString inputFile;
};

// Parses the arguments after the program name. Options the parser does not know and a missing
// option value do not stop the start-up: what was recognised is used, the rest is dropped
// silently (nothing is logged or printed).
WTStartupArgs ParseStartupArgs(const wxArrayString& args);

enum class WTInputKind
{
    None,
    Recording, // "wtr" (values), "wts" (sampled waveforms), "wth" (harmonics)
    Project,   // "wtp"
};

// The kind of an input file by its extension, compared case-sensitively ("A.WTR" is neither).
WTInputKind ClassifyInputFile(const wxString& path);

// The input file made absolute against `directory` and normalised: "." and ".." resolved,
// "~" expanded; environment variables and letter case left alone. Empty stays empty.
wxString ResolveInputFile(const wxString& path, const wxString& directory);

// The application directory followed by `path`: directly when `path` begins with "/" or "\",
// otherwise with one "/" between them (an empty path gives the directory and "/").
wxString JoinAppPath(const wxString& appDir, const wxString& path);

// The directory of a program file's path, without a trailing separator; empty when the path is
// not absolute (it neither starts with "/" or "\" nor with a drive letter and ":").
wxString DirectoryOfProgram(const wxString& programPath);

// The one-line text the version switch prints.
wxString VersionText();

} // namespace ovk
