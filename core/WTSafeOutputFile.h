#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovk {

// An output file that appears under its name only when it is complete: bytes go to a
// temporary file in the same directory, and Commit flushes, syncs and renames it over the
// target. Every failure (the directory cannot take the file, a short write, a full disk,
// the sync or the rename) is kept with its reason, and a failed file is removed rather than
// left behind half-written under the target's name. A path that is a symbolic link is saved
// through it (the link stays, the file it points to is replaced), and a file that exists keeps
// its permission bits.
class WTSafeOutputFile
{
public:
    WTSafeOutputFile();
    ~WTSafeOutputFile();

    WTSafeOutputFile(const WTSafeOutputFile&) = delete;
    WTSafeOutputFile& operator=(const WTSafeOutputFile&) = delete;

    // Starts a new file for path (closing nothing: the caller commits or discards first).
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    // Buffers the bytes; false once any write has failed.
    bool Write(const char* data, std::size_t size);
    // Bytes written so far, buffered ones included.
    std::uint64_t Tell() const { return m_position; }
    // Writes the rest, syncs, closes and renames; false (and the temporary removed) on failure.
    bool Commit();
    // Closes and removes the temporary file; the target is left as it was.
    void Discard();

    bool Failed() const { return m_failed; }
    // The reason of the first failure, in English with the path and the system's message.
    const std::string& GetError() const { return m_error; }
    const std::string& GetPath() const { return m_path; }

private:
    bool FlushBuffer();
    void Fail(const char* what, int err);

    int m_fd = -1;
    std::string m_path;
    // What the rename replaces: the path itself, or where its symbolic links lead.
    std::string m_target;
    std::string m_tempPath;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_position = 0;
    bool m_failed = false;
    std::string m_error;
};

} // namespace ovk
