/*
 * Lists the plug-ins of a directory by pairing each package, a zip archive, with the executable
 * beside it. Scan walks the matching files and hands each to ReadPackage, which checks the program
 * first, then takes the text from ReadMeta and has ParseMeta fill the description. Nothing is kept
 * between calls: results travel through the out parameters and the returned Result. A package that
 * fails at some step is left out and the walk goes on.
 */
#include "controller/core/WTPluginScan.h"

#include <memory>

#include <tinyxml.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace ovk {

wxString WTPluginScan::ProgramPathOf(const wxString& packagePath)
{
    // Only the last extension goes: "dir/plugin_x.v2.rsc" gives "dir/plugin_x.v2".
    wxFileName file(packagePath);
    return file.GetPath() + "/" + file.GetName();
}

WTPluginScan::Result WTPluginScan::Scan(const wxString& directory, const wxString& languageCode)
{
    Result result;
    wxDir dir(directory);
    // A directory that cannot be opened gives the same empty result as one without packages.
    if (!dir.IsOpened())
        return result;
    // DirName takes the whole string as a directory, so the absolute path ends in a separator and
    // a file name can be appended directly.
    const wxString base = wxFileName::DirName(directory).GetAbsolutePath();
    wxString file;
    for (bool more = dir.GetFirst(&file, "plugin_*rsc", wxDIR_FILES); more; more = dir.GetNext(&file)) {
        // Counted before the checks below: three matching files, one of them without a program,
        // give packages 3 and two descriptions.
        ++result.packages;
        const wxString packagePath = base + file;
        if (!wxFileName::FileExists(packagePath))
            continue;
        WTPluginDescription description;
        if (!ReadPackage(packagePath, languageCode, description))
            continue;
        // Two packages can lead to one program: "plugin_x.rsc" and "plugin_x.arsc" both match the
        // pattern and both give "plugin_x". The one listed first wins.
        bool duplicate = false;
        for (const WTPluginDescription& known : result.descriptions)
            duplicate = duplicate || known.programPath == description.programPath;
        if (!duplicate)
            result.descriptions.push_back(description);
    }
    return result;
}

bool WTPluginScan::ReadPackage(const wxString& packagePath, const wxString& languageCode,
                               WTPluginDescription& description)
{
    const wxString program = ProgramPathOf(packagePath);
    if (!wxFileName::FileExists(program) || !wxFileName::IsFileExecutable(program))
        return false;
    std::string text;
    if (!ReadMeta(packagePath, text) || !ParseMeta(text, languageCode, description))
        return false;
    // Set only once the meta text was accepted. The icon is a location inside the archive in the
    // toolkit's zip syntax; whether that member exists is not checked here.
    description.iconPath = packagePath + "#zip:pixmap.png";
    description.programPath = program;
    return true;
}

bool WTPluginScan::ReadMeta(const wxString& packagePath, std::string& text)
{
    wxFFileInputStream file(packagePath);
    if (!file.IsOk())
        return false;
    wxZipInputStream zip(file);
    if (!zip.IsOk())
        return false;
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
        // The full member name must match, so "sub/meta.xml" does not count. The first match
        // decides the result, good or bad.
        if (entry->GetName(wxPATH_UNIX) != "meta.xml")
            continue;
        if (!zip.OpenEntry(*entry))
            return false;
        text.clear();
        char buffer[4096];
        while (true) {
            zip.Read(buffer, sizeof buffer);
            const size_t n = zip.LastRead();
            if (n == 0)
                break;
            // Counts the decompressed bytes really read, not the size the header gives: 262144
            // bytes still pass, one more is refused.
            if (text.size() + n > MaxMetaSize)
                return false;
            text.append(buffer, n);
        }
        // A read of zero bytes also follows an error, so the stream's state tells a complete entry
        // from a broken one.
        return zip.GetLastError() == wxSTREAM_EOF || zip.GetLastError() == wxSTREAM_NO_ERROR;
    }
    return false;
}

namespace {

// The text of the child element named after the language, when there is one.
bool LanguageText(const TiXmlElement* element, const wxString& languageCode, bool utf8, wxString& out)
{
    const TiXmlElement* child = element->FirstChildElement(languageCode.utf8_str().data());
    if (!child || !child->GetText())
        return false;
    out = utf8 ? wxString::FromUTF8(child->GetText()) : wxString(child->GetText(), wxConvISO8859_1);
    return true;
}

} // namespace

bool WTPluginScan::ParseMeta(const std::string& text, const wxString& languageCode,
                             WTPluginDescription& description)
{
    // The legacy encoding keeps the parser from interpreting the bytes; LanguageText converts them
    // once the declaration has been looked at.
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error())
        return false;
    const TiXmlNode* first = document.FirstChild();
    const TiXmlDeclaration* declaration = first ? first->ToDeclaration() : nullptr;
    if (!declaration)
        return false;
    const TiXmlElement* plugin = nullptr;
    for (const TiXmlNode* node = first->NextSibling(); node && !plugin; node = node->NextSibling())
        if (const TiXmlElement* element = node->ToElement())
            plugin = element->ValueStr() == "plugin" ? element : nullptr;
    if (!plugin)
        return false;
    // The texts are 8-bit as they stand; a package that declares UTF-8 is read as such.
    const wxString encoding = wxString(declaration->Encoding()).Lower();
    const bool utf8 = encoding == "utf-8" || encoding == "utf8";
    bool haveName = false, haveDescription = false;
    // Reset first, so a package without "measuringmodes" has the default set and not what the
    // caller's object held.
    description.modes = KMXModeSet();
    for (const TiXmlElement* child = plugin->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const std::string& tag = child->ValueStr();
        if (tag == "name") {
            // A name without text in the wanted language ends the loop with haveName false, which
            // rejects the package; there is no fallback to another language.
            if (!(haveName = LanguageText(child, languageCode, utf8, description.name)))
                break;
        } else if (tag == "description") {
            if (!(haveDescription = LanguageText(child, languageCode, utf8, description.description)))
                break;
        } else if (tag == "measuringmodes") {
            description.modes = KMXModeSet(wxString(child->GetText() ? child->GetText() : ""), ";");
        }
    }
    return haveName && haveDescription;
}

} // namespace ovk
