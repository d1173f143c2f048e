#pragma once

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <string>

namespace ovk {

// The instrument link's debug lines (what a probe sent and saw, a late answer read away). The
// link has no log of its own: the program installs one (its debug log), and without one the
// lines go nowhere. Link threads call Debug; the sink must take lines from any thread.
namespace KMXLinkLog {

using Sink = std::function<void(const wxString& text)>;

void SetSink(Sink sink);
void Debug(const wxString& text);
// The bytes of an exchange as a readable text: printable characters as they are, the rest
// as "\n", "\r" or "\xNN", at most `limit` bytes ("..." after them).
wxString Shown(const std::string& bytes, size_t limit = 80);

} // namespace KMXLinkLog

} // namespace ovk
