/*
 * Passes debug lines to one process-wide sink guarded by a mutex, and turns raw bytes into
 * printable ASCII for such lines.
 */
#include "instrument/io/KMXLinkLog.h"

#include <algorithm>
#include <mutex>

namespace ovk {

namespace KMXLinkLog {

namespace {
std::mutex g_mutex;
Sink& TheSink()
{
    static Sink sink;
    return sink;
}
} // namespace

void SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    TheSink() = std::move(sink);
}

void Debug(const wxString& text)
{
    // Copied under the lock but called outside it, so a sink may itself call Debug or SetSink
    // without deadlock; one just replaced can still receive a line.
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        sink = TheSink();
    }
    if (sink)
        sink(text);
}

wxString Shown(const std::string& bytes, size_t limit)
{
    std::string out;
    const size_t n = std::min(bytes.size(), limit);
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, because a negative char would make c >> 4 a negative index into hex; byte 0xB5
        // gives digits 11 and 5, "\xB5".
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else if (c >= 32 && c < 127)
            out += static_cast<char>(c);
        else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (bytes.size() > n)
        out += "...";
    return wxString::FromAscii(out.c_str());
}

} // namespace KMXLinkLog

} // namespace ovk
