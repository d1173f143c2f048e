#pragma once

// Shared by the report tests: temporary files and the poppler tools that read PDFs back.
#include <wx/string.h>

#include <algorithm>
#include <cmath>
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
        // The word as printed: the XHTML output escapes its markup characters.
        std::string text = (*it)[5].str();
        for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"},
                                        {"&amp;", "&"}})
            for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
                text.replace(at, std::string(entity).size(), c);
        words.push_back({page, std::stod((*it)[1].str()) * mm, std::stod((*it)[2].str()) * mm,
                         std::stod((*it)[3].str()) * mm, std::stod((*it)[4].str()) * mm, text});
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

// Every run of blanks and line ends as one blank.
inline wxString Flat(const wxString& text)
{
    wxString out;
    bool blank = false;
    for (wxUniChar c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

inline wxString Unblanked(const wxString& text)
{
    wxString out;
    for (wxUniChar c : text)
        if (!(c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'))
            out += c;
    return out;
}

// The two columns of the report's address block as read: the words from the first page's
// top down to the first word `end` (the heading below the block), in reading order, those
// that start left of `split` (mm) in the first text and the others in the second.
struct AddressBlock
{
    std::vector<PdfWord> left, right;
    wxString Text(bool rightColumn) const
    {
        wxString out;
        for (const PdfWord& w : rightColumn ? right : left)
            out += (out.empty() ? "" : " ") + wxString::FromUTF8(w.text);
        return out;
    }
};

inline AddressBlock ReadAddressBlock(std::vector<PdfWord> words, double split, const std::string& end,
                                     const std::string& start)
{
    std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        if (a.page != b.page)
            return a.page < b.page;
        if (std::abs(a.yMin - b.yMin) > 1.0)
            return a.yMin < b.yMin;
        return a.xMin < b.xMin;
    });
    AddressBlock block;
    bool in = false;
    for (const PdfWord& w : words) {
        if (!in && w.text == start)
            in = true;
        if (!in)
            continue;
        if (w.text == end)
            break;
        (w.xMin < split ? block.left : block.right).push_back(w);
    }
    return block;
}

inline std::string PdfInfo(const std::string& path)
{
    return Run("pdfinfo", "", path, "");
}

// Whether every text appears in order in the haystack.
inline bool InOrder(const wxString& haystack, const std::vector<wxString>& texts, wxString* missing = nullptr)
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
