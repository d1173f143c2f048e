/*
 * Gives the recording tests their own directories and plain, byte-exact views of what was written
 * there.
 */
#include "TestFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace wttest {

std::string MakeTempDir()
{
    static std::atomic<int> counter{0};
    const char* base = std::getenv("TMPDIR");
    // For process 4711 the first call gives "/tmp/rec4711_0" and the next "/tmp/rec4711_1"; an
    // empty TMPDIR counts as unset.
    std::string dir = std::string(base && *base ? base : "/tmp") + "/rec" +
                      std::to_string(getpid()) + "_" + std::to_string(counter++);
    mkdir(dir.c_str(), 0700);
    return dir;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened reads as an empty string, so check FileExists where the
    // difference matters.
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    // readdir returns names in no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace wttest
