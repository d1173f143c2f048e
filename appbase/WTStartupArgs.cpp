#include "appbase/WTStartupArgs.h"

#include "core/WTVersion.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include <memory>
#include <string>
#include <vector>

namespace ovk {

namespace {

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "displays help on the command line parameters",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "v", "version", "print version", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "l", "lang", "specify a language (en/de)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// The toolkit's parser stops at the first option it does not know, so everything after it
// would be lost. Unknown options are taken out beforehand; only the known short and long
// names (with their values) reach the parser.
bool IsKnownOption(const wxString& arg)
{
    if (arg.StartsWith("--")) {
        const wxString name = arg.Mid(2).BeforeFirst('=');
        return name == "help" || name == "version" || name == "lang";
    }
    // Short switches may be grouped ("-hv"); "-l" may carry its value ("-lde", "-l=de").
    const wxString rest = arg.Mid(1);
    for (size_t i = 0; i < rest.length(); ++i) {
        const wxUniChar c = rest[i];
        if (c == 'l')
            return true;
        if (c != 'h' && c != 'v')
            return false;
    }
    return !rest.empty();
}

// Writes nothing: the parser reports errors through the message output even when logging
// is off.
class SilentOutput : public wxMessageOutput
{
protected:
    void Output(const wxString&) override {}
};

class ScopedSilentOutput
{
public:
    ScopedSilentOutput() : m_old(wxMessageOutput::Set(&m_silent)) {}
    ~ScopedSilentOutput() { wxMessageOutput::Set(m_old); }

private:
    SilentOutput m_silent;
    wxMessageOutput* m_old;
};

} // namespace

WTStartupArgs ParseStartupArgs(const wxArrayString& args)
{
    wxArrayString kept;
    kept.push_back("wattora");
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const wxString& arg = args[i];
        if (optionsEnded || arg == "-" || !arg.StartsWith("-")) {
            kept.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            kept.push_back(arg);
            continue;
        }
        if (!IsKnownOption(arg))
            continue;
        kept.push_back(arg);
        // A separate value belongs to "-l"/"--lang"; keep it with its option.
        if ((arg == "-l" || arg == "--lang" ||
             (arg.StartsWith("-") && !arg.StartsWith("--") && arg.EndsWith("l"))) &&
            i + 1 < args.size()) {
            kept.push_back(args[++i]);
        }
    }

    std::vector<std::wstring> storage;
    for (const wxString& arg : kept)
        storage.push_back(arg.ToStdWstring());
    std::vector<wchar_t*> pointers;
    for (std::wstring& arg : storage)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    wxCmdLineParser parser(kCommandLine);
    parser.SetCmdLine(static_cast<int>(storage.size()), pointers.data());
    {
        wxLogNull noLog;
        ScopedSilentOutput silent;
        parser.Parse(false); // the result is ignored on purpose: whatever was recognised counts
    }

    WTStartupArgs result;
    result.help = parser.Found("h");
    result.version = parser.Found("v");
    wxString language;
    if (parser.Found("l", &language)) {
        result.languageGiven = true;
        result.language = language;
    }
    if (parser.GetParamCount() > 0)
        result.inputFile = parser.GetParam(0);
    return result;
}

WTInputKind ClassifyInputFile(const wxString& path)
{
    if (path.empty())
        return WTInputKind::None;
    const wxString ext = wxFileName(path).GetExt();
    if (ext == "wtr" || ext == "wts" || ext == "wth")
        return WTInputKind::Recording;
    if (ext == "wtp")
        return WTInputKind::Project;
    return WTInputKind::None;
}

wxString ResolveInputFile(const wxString& path, const wxString& directory)
{
    if (path.empty())
        return path;
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG,
                   directory);
    return name.GetFullPath();
}

wxString JoinAppPath(const wxString& appDir, const wxString& path)
{
    if (path.StartsWith("/") || path.StartsWith("\\"))
        return appDir + path;
    return appDir + "/" + path;
}

wxString DirectoryOfProgram(const wxString& programPath)
{
    const bool absolute =
        programPath.StartsWith("/") || programPath.StartsWith("\\") ||
        (programPath.length() >= 2 && wxIsalpha(programPath[0]) && programPath[1] == ':');
    if (!absolute)
        return wxString();
    wxFileName name(programPath);
    wxString dir = name.GetPath(wxPATH_GET_VOLUME);
    // The root directory is the one directory whose name is only a separator.
    if (dir.empty())
        dir = programPath.Left(1);
    return dir;
}

wxString VersionText()
{
    return wxString::Format("%s - (c) 2006 the %s developers, Version %s", kProductName,
                            kProductName, kProgramVersion);
}

} // namespace ovk
