#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovk {

// The file behind a long run's live values: one file per store, in the user's cache
// directory ($XDG_CACHE_HOME or ~/.cache, folder "wattora") or else the temporary directory,
// made with mkstemp (mode 0600, never an existing name) and unlinked at once, so the disk
// space goes back to the system however the plug-in ends, also when it is killed. The file
// only grows (posix_fallocate, so that a full disk is an error here and never a SIGBUS in a
// mapped page later); its regions are mapped one by one.
//
// No lock of its own: the store's lock covers it.
class WTPlugFifoSrcFile
{
public:
    // Names are "wattora-live-<pid>-XXXXXX".
    static constexpr const char* kPrefix = "wattora-live-";
    // The file grows in steps of this size (less when the disk has no more).
    static constexpr size_t kGrowBytes = 4u << 20;

    WTPlugFifoSrcFile() = default;
    ~WTPlugFifoSrcFile();
    WTPlugFifoSrcFile(const WTPlugFifoSrcFile&) = delete;
    WTPlugFifoSrcFile& operator=(const WTPlugFifoSrcFile&) = delete;

    // The cache folder (made when missing), then the temporary directory.
    static std::vector<std::string> DefaultDirectories();
    // Removes the files of processes that no longer run (a process killed between making its
    // file and unlinking it leaves one behind); returns how many went.
    static int RemoveStale(const std::string& directory);

    // Makes the file in the first directory that takes it; false with GetError.
    bool Create(const std::vector<std::string>& directories);
    bool IsOpen() const { return m_fd >= 0; }
    // A new region of `bytes` (rounded up to whole pages) at the file's end; false with
    // GetError when the disk (or the file-size limit) has no room. Nothing is taken then.
    bool Reserve(size_t bytes, uint64_t& offset, size_t& reserved);
    // The region mapped for reading and writing; null with GetError.
    double* Map(uint64_t offset, size_t bytes);
    static void Unmap(double* data, size_t bytes);
    // Copies bytes of the file (a few records of a chunk that is not mapped); false when
    // they cannot be read.
    bool Read(uint64_t offset, size_t bytes, void* out) const;
    // Gives every region back (the file shrinks to nothing).
    void Reset();

    // Bytes of the file in use.
    uint64_t GetUsed() const { return m_used; }
    const std::string& GetError() const { return m_error; }
    // Where the file was made (its name is gone already).
    const std::string& GetDirectory() const { return m_directory; }

private:
    int m_fd = -1;
    uint64_t m_used = 0;
    uint64_t m_allocated = 0;
    std::string m_directory;
    std::string m_error;
};

} // namespace ovk
