// kmxsim: plays a KMX2, KMX6 or KMX8 on a pseudo-terminal until it is killed or its
// standard input closes. The first line of its output is the link's path.
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: kmxsim [--model KMX2|KMX6|KMX8] [--link DIR/ttyKMX0] [--baud RATE] [--cycle-ms MS]\n"
                 "              [--serial SN] [--firmware VER] [--manufacturer NAME]\n"
                 "              [--catalogue dist/kmxcommands.db] [--transcript FILE] [--deterministic]\n"
                 "              [--channels 1,2,3,4] [--refuse-setting NAME]...\n");
}

std::string AppDirCatalogue()
{
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "dist/kmxcommands.db";
    path[n] = '\0';
    std::string dir(path);
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/dist/kmxcommands.db";
}

void WriteTranscript(const ovk::KMXSimCore& core, const std::string& file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& e : core.GetTranscript()) {
        if (e.omitted)
            out << "= " << e.omitted << " streamed bytes left out\n";
        if (e.bytes.empty())
            continue;
        out << (e.sent ? "> " : "< ");
        for (unsigned char c : e.bytes) {
            if (c == '\n')
                out << "\\n";
            else if (c < 32 || c > 126 || c == '\\')
                out << "\\x" << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
            else
                out << c;
        }
        out << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    ovk::KMXSimCore::Options options;
    options.physical = true;
    // A firmware the controller accepts for every model without a word; "--firmware 4.066"
    // plays an instrument that needs an update.
    options.firmware = "4.075";
    std::string link, transcript, catalogue = AppDirCatalogue();
    bool catalogueGiven = false;
    long baud = 38400;
    std::vector<int> channels;
    std::vector<std::string> refused;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kmxsim: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--model")
            options.model = value("--model");
        else if (a == "--link")
            link = value("--link");
        else if (a == "--baud")
            baud = std::strtol(value("--baud").c_str(), nullptr, 10);
        else if (a == "--cycle-ms")
            options.cycleMs = std::max(1, std::atoi(value("--cycle-ms").c_str()));
        else if (a == "--serial")
            options.serial = value("--serial");
        else if (a == "--firmware")
            options.firmware = value("--firmware");
        else if (a == "--manufacturer")
            options.manufacturer = value("--manufacturer");
        else if (a == "--catalogue")
            catalogue = value("--catalogue"), catalogueGiven = true;
        else if (a == "--transcript")
            transcript = value("--transcript");
        else if (a == "--deterministic")
            options.physical = false;
        else if (a == "--channels") {
            const std::string list = value("--channels");
            for (size_t at = 0; at < list.size();) {
                channels.push_back(std::atoi(list.c_str() + at));
                const size_t comma = list.find(',', at);
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else if (a == "--refuse-setting")
            refused.push_back(value("--refuse-setting"));
        else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "kmxsim: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }

    ovk::KMXSimCore core(options);
    if (!channels.empty())
        core.SetFittedChannels(channels);
    for (const std::string& name : refused)
        core.RefuseSetting(name);
    std::string error;
    if (!core.LoadCatalogue(catalogue, &error)) {
        if (catalogueGiven) {
            std::fprintf(stderr, "kmxsim: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "kmxsim: %s; serving the built-in commands only\n", error.c_str());
    }
    ovk::KMXSimPty pty(core);
    if (!pty.Open(link, baud, &error)) {
        std::fprintf(stderr, "kmxsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", pty.GetPath().c_str());
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    while (!g_stop) {
        struct pollfd p = {0, POLLIN, 0};
        int rc = ::poll(&p, 1, 200);
        if (rc < 0 && errno != EINTR)
            break;
        if (rc > 0) {
            char buf[256];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0)
                break; // standard input closed
        }
    }
    pty.Close();
    if (!transcript.empty())
        WriteTranscript(core, transcript);
    return 0;
}
