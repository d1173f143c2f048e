// The block parser on continuous output beside memcpy of the same bytes in the same 4095-byte
// pieces, and one query round trip over a pseudo-terminal with the simulator.
//
// What the profile (perf record) showed: before, every byte outside a block's data went
// through one step of the state machine (a call and a switch each), so a cycle of three short
// blocks cost some 28 ns per block, and long blocks cut by the 4095-byte reads appended
// their items one push_back at a time. Now a block that lies wholly in the piece is taken in
// one pass (digit count, length, items copied in one go) and the data of a cut block is
// copied in bulk; the byte steps remain only for the bytes around a cut. What remains for
// 1-value cycles is the per-block work itself (the digit count, the length digits, one item
// and the terminator: some 20 bytes of structure for 4 bytes of data).
#include "instrument/io/KMXBlockParser.h"
#include "bench/BenchRatio.h"
#include "instrument/io/KMXDevice.h"
#include "instrument/io/KMXLinkLimits.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Cycles as the instrument streams them: the two time columns, then one block of the
// requested values, each cycle closed by a line feed; 4095-byte reads like the acquisition.
std::string Stream(int values, size_t minBytes)
{
    std::string cycle = "#14abcd#14efgh";
    std::string data(static_cast<size_t>(values) * 4, '\x11');
    std::string len = std::to_string(data.size());
    cycle += "#" + std::to_string(len.size()) + len + data + "\n";
    std::string s;
    while (s.size() < minBytes)
        s += cycle;
    return s;
}

void ParseStream(benchmark::State& state)
{
    std::string s = Stream(static_cast<int>(state.range(0)), 1 << 20);
    ovk::KMXBlockParser p;
    for (auto _ : state) {
        size_t items = 0;
        for (size_t at = 0; at < s.size(); at += 4095) {
            size_t n = std::min<size_t>(4095, s.size() - at);
            size_t first = p.Parse(reinterpret_cast<const unsigned char*>(s.data() + at), n);
            items += p.GetItemCount() - first;
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(ParseStream)->Arg(1)->Arg(100)->Arg(4096);

void MemcpyStream(benchmark::State& state)
{
    std::string s = Stream(static_cast<int>(state.range(0)), 1 << 20);
    std::vector<char> out(4095);
    for (auto _ : state) {
        for (size_t at = 0; at < s.size(); at += 4095) {
            size_t n = std::min<size_t>(4095, s.size() - at);
            std::memcpy(out.data(), s.data() + at, n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(MemcpyStream)->Arg(1)->Arg(100)->Arg(4096);

void QueryRoundTrip(benchmark::State& state)
{
    ovk::KMXLinkLimits l;
    l.serialSettleMs = 0;
    l.flushMs = 5;
    ovk::KMXLinkLimits::Set(l);
    ovk::KMXSimCore core;
    ovk::KMXSimPty pty(core);
    std::string link = "/tmp/ttyKMXbench" + std::to_string(::getpid());
    std::string error;
    if (!pty.Open(link, 0, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ovk::KMXDevice device(ovk::DeviceData(ovk::KMX_IF_SERIAL, link, 115200));
    if (device.Open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    wxString answer;
    for (auto _ : state) {
        if (device.Query("*IDN?", answer) != 0)
            state.SkipWithError("query failed");
    }
}
BENCHMARK(QueryRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    benchratio::RunWithRatios(&argc, argv,
                              {{"block parser, 1-value cycles vs memcpy", "ParseStream/1", "MemcpyStream/1", true, 0.05},
                               {"block parser, 100-value cycles vs memcpy", "ParseStream/100", "MemcpyStream/100",
                                true, 0},
                               {"block parser, 4096-value cycles vs memcpy", "ParseStream/4096",
                                "MemcpyStream/4096", true, 0.3}});
    return 0;
}
