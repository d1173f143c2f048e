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

// The type the language lets a signal handler write; the handler does nothing else, and the main
// loop does the closing down.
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
                 "              [--channels 1,2,3,4] [--refuse-setting NAME]...\n"
                 "              [--hold QUESTION:MS[:TIMES]]... [--drop QUESTION[:TIMES]]...\n"
                 "  --hold answers QUESTION (its header, as \"MODE?\") MS late, --drop never;\n"
                 "  TIMES times (default: always)\n");
}

// "QUESTION:MS[:TIMES]" (hold) or "QUESTION[:TIMES]" (drop) as a fault; false when malformed.
bool ParseFault(const std::string& text, bool hold, std::string& question, ovk::KMXSimFault& fault)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t colon; (colon = text.find(':', at)) != std::string::npos; at = colon + 1)
        parts.push_back(text.substr(at, colon - at));
    // The rest after the last colon is added even when empty, so parts[0] exists for an empty text
    // too.
    parts.push_back(text.substr(at));
    // Both the fewest parts allowed and the index of the optional TIMES: "MODE?:500:2" held has
    // its 2 in parts[2], "MODE?:2" dropped has it in parts[1].
    const size_t numbers = hold ? 2 : 1;
    if (parts[0].empty() || parts.size() < numbers || parts.size() > numbers + 1)
        return false;
    // Seven digits at most keep atoi within an int. Signs are refused as well, so the -1 that
    // stands for "always" can come only from leaving TIMES out.
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i].empty() || parts[i].size() > 7 || parts[i].find_first_not_of("0123456789") != std::string::npos)
            return false;
    question = parts[0];
    fault.kind = hold ? ovk::KMXSimFault::DELAY : ovk::KMXSimFault::SILENCE;
    fault.delayMs = hold ? std::atoi(parts[1].c_str()) : 0;
    fault.times = parts.size() > numbers ? std::atoi(parts[numbers].c_str()) : -1;
    return true;
}

// The catalogue is sought beside the program, not in the working directory: /opt/sim/kmxsim gives
// /opt/sim/dist/kmxcommands.db. The relative path serves only when the link cannot be read.
std::string AppDirCatalogue()
{
    char path[4096];
    // readlink writes no terminator, so one byte is kept back for the one added below.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "dist/kmxcommands.db";
    path[n] = '\0';
    std::string dir(path);
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/dist/kmxcommands.db";
}

// Writes one line per entry, "> " for bytes the simulator sent and "< " for those it received, in
// plain ASCII whatever the bytes were.
void WriteTranscript(const ovk::KMXSimCore& core, const std::string& file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& e : core.GetTranscript()) {
        // Stands before the entry's own bytes; an entry that has only an omitted count gives this
        // line alone.
        if (e.omitted)
            out << "= " << e.omitted << " streamed bytes left out\n";
        if (e.bytes.empty())
            continue;
        out << (e.sent ? "> " : "< ");
        // Unsigned, because c >> 4 indexes the digit string: 0xe9 must give 14 and not a negative
        // number.
        for (unsigned char c : e.bytes) {
            // A backslash in the data comes out as \x5c, so a backslash in the file always begins
            // an escape.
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
    // Stays on unless --deterministic is given.
    options.physical = true;
    // A firmware the controller accepts for every model without a word; "--firmware 4.066"
    // plays an instrument that needs an update.
    options.firmware = "4.075";
    std::string link, transcript, catalogue = AppDirCatalogue();
    // Decides whether a catalogue that fails to load ends the program or only earns a warning.
    bool catalogueGiven = false;
    long baud = 38400;
    std::vector<int> channels;
    std::vector<std::string> refused;
    std::vector<std::pair<std::string, ovk::KMXSimFault>> faults;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. With none left the program ends with status 2.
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
            // atoi stops at the comma, so "1,2,4" adds 1, 2 and 4 as the position moves behind
            // each comma; a comma at the end adds nothing.
            for (size_t at = 0; at < list.size();) {
                channels.push_back(std::atoi(list.c_str() + at));
                const size_t comma = list.find(',', at);
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else if (a == "--refuse-setting")
            refused.push_back(value("--refuse-setting"));
        else if (a == "--hold" || a == "--drop") {
            std::string question;
            ovk::KMXSimFault fault;
            if (!ParseFault(value(a.c_str()), a == "--hold", question, fault)) {
                std::fprintf(stderr, "kmxsim: %s wants %s\n", a.c_str(),
                             a == "--hold" ? "QUESTION:MS[:TIMES]" : "QUESTION[:TIMES]");
                return 2;
            }
            faults.emplace_back(question, fault);
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "kmxsim: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }

    // The core takes its options when it is built, so the whole command line is read first;
    // channels, refusals and faults are collected meanwhile and applied below, before the link
    // opens.
    ovk::KMXSimCore core(options);
    if (!channels.empty())
        core.SetFittedChannels(channels);
    for (const std::string& name : refused)
        core.RefuseSetting(name);
    for (const auto& [question, fault] : faults)
        core.SetFault(question, fault);
    std::string error;
    if (!core.LoadCatalogue(catalogue, &error)) {
        // A catalogue asked for by name must load. The default one may be absent, and the
        // simulator then carries on with less.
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
    // Output to a pipe is buffered in full, so without this a program that started the simulator
    // and waits for the path would not get it.
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Writing to a closed pipe then returns an error instead of ending the process before the
    // transcript is written.
    std::signal(SIGPIPE, SIG_IGN);
    while (!g_stop) {
        struct pollfd p = {0, POLLIN, 0};
        // The time limit bounds the wait when a signal lands between the test of g_stop and this
        // call: the flag is seen within about 200 ms. A signal during the wait gives EINTR, which
        // is no failure.
        int rc = ::poll(&p, 1, 200);
        if (rc < 0 && errno != EINTR)
            break;
        if (rc > 0) {
            char buf[256];
            // The input is thrown away, but it has to be read: left waiting, it would make poll
            // return at once on every round. Closed input shows up as a read of 0 bytes.
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0)
                break; // standard input closed
        }
    }
    // Closed before the transcript is fetched, so that the file is written once the link is done
    // with.
    pty.Close();
    if (!transcript.empty())
        WriteTranscript(core, transcript);
    return 0;
}
