// The instrument's user script: "FORM" stores a script after checking it, "FORM?" answers
// it, "*TST? 5" and "*TST? 4" report where and why the last script was refused.
#include "tools/kmxsim/KMXSimCore.h"

#include <cctype>
#include <vector>

namespace ovk {

namespace {

// The bytes the instrument's script language is made of; anything else is refused where
// it stands.
bool IsScriptByte(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case '#': case '$': case '%': case '(': case ')': case '*': case '+': case ',': case '-':
    case '.': case '/': case ':': case ';': case '<': case '=': case '>': case '[': case ']':
    case '^': case '_': case ' ': case '\n':
        return true;
    default:
        return false;
    }
}

bool IsWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The first fault of a script: its byte position and the instrument's text; -1 when sound.
long CheckScript(const std::string& s, std::string& message)
{
    std::vector<size_t> open;  // positions of "(" not yet closed
    std::vector<size_t> ifs;   // positions of "if" not yet ended by "fi"
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!IsScriptByte(c)) {
            message = "Invalid character";
            return static_cast<long>(i);
        }
        if (c == '#') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '=') {
            // An assignment or comparison needs its right-hand side on the same line: the
            // fault stands at the line feed that ends the line too early.
            size_t next = i + 1;
            while (next < s.size() && s[next] == ' ')
                ++next;
            if (next < s.size() && s[next] == '\n') {
                message = "Missing value";
                return static_cast<long>(next);
            }
        }
        if (c == '(') {
            open.push_back(i);
        } else if (c == ')') {
            if (open.empty()) {
                message = "Unexpected )";
                return static_cast<long>(i);
            }
            open.pop_back();
        } else if (IsWordByte(c) && !std::isdigit(c)) {
            size_t end = i;
            while (end < s.size() && IsWordByte(static_cast<unsigned char>(s[end])))
                ++end;
            const std::string word = s.substr(i, end - i);
            if (word == "if") {
                ifs.push_back(i);
            } else if (word == "fi") {
                if (ifs.empty()) {
                    message = "fi without if";
                    return static_cast<long>(i);
                }
                ifs.pop_back();
            }
            i = end;
            continue;
        }
        ++i;
    }
    if (!open.empty()) {
        message = "Missing )";
        return static_cast<long>(open.back());
    }
    if (!ifs.empty()) {
        message = "Missing fi";
        return static_cast<long>(ifs.back());
    }
    return -1;
}

} // namespace

bool KMXSimCore::ContinuesScriptLine(const std::string& line)
{
    // A script travels as one quoted text with its line feeds inside the quotes.
    if (!m_shortLanguage)
        return false;
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.size() - at < 5)
        return false;
    if (KMXSimUpper(line.substr(at, 5)) != "FORM ")
        return false;
    size_t quotes = 0;
    for (char c : line)
        quotes += c == '"';
    return quotes % 2 == 1;
}

bool KMXSimCore::EvaluateScriptLocked(const std::string& header, const std::string& args,
                                      std::vector<Item>& out)
{
    if (header == "*TST?" && (args == "5" || args == "4")) {
        if (args == "5")
            out = {Number(m_scriptErrorPosition)};
        else
            out = {Text(m_scriptErrorPosition < 0 ? "No error" : m_scriptErrorText)};
        return true;
    }
    if (!m_shortLanguage || (header != "FORM" && header != "FORM?"))
        return false;
    if (header == "FORM?") {
        out = {Text("\"" + m_scriptText + "\"")};
        return true;
    }
    out.clear();
    if (args.size() < 2 || args.front() != '"' || args.back() != '"') {
        PushErrorLocked(-109, "Missing parameter");
        m_scriptErrorPosition = 0;
        m_scriptErrorText = "Script not quoted";
        return true;
    }
    const std::string script = args.substr(1, args.size() - 2);
    std::string message;
    const long position = CheckScript(script, message);
    m_scriptErrorPosition = position;
    m_scriptErrorText = message;
    if (position < 0)
        m_scriptText = script;
    else
        PushErrorLocked(-102, "Script error");
    return true;
}

void KMXSimCore::SetScript(const std::string& script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scriptText = script;
    m_scriptErrorPosition = -1;
    m_scriptErrorText.clear();
}

std::string KMXSimCore::GetScript() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scriptText;
}

} // namespace ovk
