#pragma once

// Shared by the report tests: temporary files and the poppler tools that read PDFs back.
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace reporttest {

inline std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

inline std::string TempPath(const std::string& name)
{
    return TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

// Output of a command on a file of ours (paths under TMPDIR, quoted); tail follows the path.
inline std::string Run(const std::string& tool, const std::string& args, const std::string& path,
                       const std::string& tail = " -")
{
    const std::string command = tool + " " + args + " '" + path + "'" + tail + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

inline wxString PdfText(const std::string& path, const std::string& args = "-layout")
{
    return wxString::FromUTF8(Run("pdftotext", args, path));
}

// One word as pdftotext -bbox finds it: its page (from 1), its box in millimetres.
struct PdfWord
{
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

inline std::vector<PdfWord> PdfWords(const std::string& path)
{
    std::vector<PdfWord> words;
    const std::string html = Run("pdftotext", "-bbox", path);
    const std::regex item(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    int page = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), item), end; it != end; ++it) {
        if (!(*it)[1].matched) {
            ++page;
            continue;
        }
        const double mm = 25.4 / 72.0;
        words.push_back({page, std::stod((*it)[1].str()) * mm, std::stod((*it)[2].str()) * mm,
                         std::stod((*it)[3].str()) * mm, std::stod((*it)[4].str()) * mm, (*it)[5].str()});
    }
    return words;
}

// The first pair of words whose boxes cross on one page, empty when none do.
inline std::string Overlap(const std::vector<PdfWord>& words)
{
    constexpr double kEdge = 0.05; // boxes that only touch do not cross
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j) {
            const PdfWord& a = words[i];
            const PdfWord& b = words[j];
            if (a.page == b.page && a.xMin < b.xMax - kEdge && b.xMin < a.xMax - kEdge && a.yMin < b.yMax - kEdge &&
                b.yMin < a.yMax - kEdge)
                return "\"" + a.text + "\" and \"" + b.text + "\" on page " + std::to_string(a.page);
        }
    return std::string();
}

inline std::string PdfInfo(const std::string& path)
{
    return Run("pdfinfo", "", path, "");
}

// Whether every text appears in order in the haystack.
inline bool InOrder(const wxString& haystack, std::initializer_list<wxString> texts, wxString* missing = nullptr)
{
    size_t at = 0;
    for (const wxString& t : texts) {
        const size_t found = haystack.find(t, at);
        if (found == wxString::npos) {
            if (missing)
                *missing = t;
            return false;
        }
        at = found + t.length();
    }
    return true;
}

} // namespace reporttest
