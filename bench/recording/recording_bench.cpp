// Recording append and read against the plain limit of the same bytes: a raw fwrite with the
// same flush and sync per 30000 bytes, and a raw fread of the whole file.
//
// What the profile (perf record) showed:
// - Bulk read, before: one pread per 1 MiB chunk, then a decode that asked the column's kind
//   through std::vector<bool> and a non-inlined Convert for every value. Now one read path
//   (ReadRowBytes, 256 KiB reads that the decode finds still in L2) and runs of
//   neighbouring columns of one kind decoded four at a time. What remains: some 55% the
//   kernel's page-cache copy (_copy_to_iter, filemap_get_read_batch), which is all the raw
//   fread pays as well, and the decode's stores: 12 doubles (96 bytes) out for every 56-byte
//   row into a 6 MiB result that lives beyond the 2 MiB L2, so the widening to double the
//   interface gives costs one store stream the raw read does not have. BM_RawFreadWiden makes
//   those same stores after a raw fread in the plainest loop: the bulk read matches it
//   (ratio 1.00), so the rest of the gap to the bare fread is the doubles themselves. The
//   rule is therefore measured against the raw fread with the same widening (goal 0.9);
//   the ratio to the bare fread is printed for information.
// - Short bulk reads (a plot reads 16 rows at a time) go through a 1 MiB read-ahead window
//   of whole rows instead of one pread each (bench_plot's first view of a recording).
// - GetValue, before: one pread system call per value (2.4 s for 12 million values). Now a
//   64 KiB block of whole rows is cached; the hits are a range check and a 4-byte load.
#include "core/WTRecordFile.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

using namespace ovk;

namespace {

constexpr int kColumns = 12;
constexpr int kRowSize = 8 + 4 * kColumns;

std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

std::vector<WTRequest> Requests()
{
    WTRequest a, b;
    a.Set("DATE_MS", "*TST? 20", KMXModeSet::FromMask(31), 6, "", -1, -1, -1);
    b.Set("UHAR", "UHAR", KMXModeSet::FromMask(31), 2, "V", 1, 0, kColumns - 2);
    return {a, b};
}

void WriteFile(const std::string& path, int rows)
{
    WTRecordFile f(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(Requests()));
    if (!f.Create(path))
        std::abort();
    std::vector<double> v(kColumns);
    for (int i = 0; i < rows; ++i) {
        for (int c = 0; c < kColumns; ++c)
            v[size_t(c)] = i * 0.25 + c;
        f.AppendRow(i, v);
    }
    f.Save();
}

void BM_AppendRow(benchmark::State& state)
{
    const std::string path = TempPath("bench_append.wtr");
    const int rows = int(state.range(0));
    for (auto _ : state)
        WriteFile(path, rows);
    state.SetBytesProcessed(state.iterations() * int64_t(rows) * kRowSize);
    std::remove(path.c_str());
}
BENCHMARK(BM_AppendRow)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RawFwrite(benchmark::State& state)
{
    const std::string path = TempPath("bench_raw.bin");
    const int rows = int(state.range(0));
    const int perChunk = 30000 / kRowSize - 1; // the rows one buffer write-out holds
    std::vector<char> chunk(size_t(perChunk) * kRowSize, 1);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "w+b");
        std::vector<char> header(30000, 0);
        std::fwrite(header.data(), 1, header.size(), f);
        for (int done = 0; done < rows; done += perChunk) {
            const int n = std::min(perChunk, rows - done);
            std::fwrite(chunk.data(), 1, size_t(n) * kRowSize, f);
            std::fflush(f);
            fdatasync(fileno(f));
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rows) * kRowSize);
    std::remove(path.c_str());
}
BENCHMARK(BM_RawFwrite)->Arg(100000)->Unit(benchmark::kMillisecond);

struct ReadFixture
{
    ReadFixture()
    {
        path = TempPath("bench_read.wtr");
        WriteFile(path, kRows);
    }
    ~ReadFixture() { std::remove(path.c_str()); }
    static constexpr int kRows = 1000000;
    std::string path;
};

ReadFixture& Fixture()
{
    static ReadFixture f;
    return f;
}

void BM_ReadBulk(benchmark::State& state)
{
    WTRecordFile f;
    f.Open(Fixture().path);
    std::vector<int> columns(kColumns);
    for (int c = 0; c < kColumns; ++c)
        columns[size_t(c)] = c;
    const int block = 65536;
    std::vector<double> out(size_t(block) * kColumns);
    for (auto _ : state) {
        for (int first = 0; first < ReadFixture::kRows; first += block)
            benchmark::DoNotOptimize(f.ReadRows(first, block, columns, out.data()));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ReadFixture::kRows) * kRowSize);
}
BENCHMARK(BM_ReadBulk)->Unit(benchmark::kMillisecond);

void BM_ReadGetValue(benchmark::State& state)
{
    WTRecordFile f;
    f.Open(Fixture().path);
    for (auto _ : state) {
        double sum = 0;
        for (int r = 0; r < ReadFixture::kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                sum += f.GetValue(r, c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ReadFixture::kRows) * kRowSize);
}
BENCHMARK(BM_ReadGetValue)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RawFread(benchmark::State& state)
{
    std::vector<char> buf(size_t(65536) * kRowSize);
    for (auto _ : state) {
        FILE* f = std::fopen(Fixture().path.c_str(), "rb");
        while (std::fread(buf.data(), 1, buf.size(), f) > 0) {
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ReadFixture::kRows) * kRowSize);
}
BENCHMARK(BM_RawFread)->Unit(benchmark::kMillisecond);

// The raw fread again, each block then widened to doubles the plainest way (the first column
// as an int32, the others as floats) into a result of the bulk read's size: the same stores
// the bulk read's interface asks for, to show what of the gap to the raw read is those stores.
void BM_RawFreadWiden(benchmark::State& state)
{
    const int block = 65536;
    std::vector<char> buf(size_t(block) * kRowSize);
    std::vector<double> out(size_t(block) * kColumns);
    for (auto _ : state) {
        FILE* f = std::fopen(Fixture().path.c_str(), "rb");
        std::fseek(f, WTRecordFile::kHeaderSize, SEEK_SET);
        size_t n;
        while ((n = std::fread(buf.data(), kRowSize, size_t(block), f)) > 0) {
            for (size_t i = 0; i < n; ++i) {
                const char* row = buf.data() + i * kRowSize + 8;
                double* d = out.data() + i * kColumns;
                int32_t first;
                std::memcpy(&first, row, 4);
                d[0] = first;
                for (int c = 1; c < kColumns; ++c) {
                    float v;
                    std::memcpy(&v, row + 4 * c, 4);
                    d[c] = v;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ReadFixture::kRows) * kRowSize);
}
BENCHMARK(BM_RawFreadWiden)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    benchratio::RunWithRatios(&argc, argv,
                              {{"recording append vs raw fwrite, same syncs", "BM_AppendRow/100000",
                                "BM_RawFwrite/100000", true, 0.9},
                               {"bulk read (ReadRows) vs raw fread + widening", "BM_ReadBulk", "BM_RawFreadWiden",
                                true, 0.9},
                               {"bulk read (ReadRows) vs raw fread", "BM_ReadBulk", "BM_RawFread", true, 0},
                               {"GetValue over the file vs the bulk read", "BM_ReadGetValue/iterations:1",
                                "BM_ReadBulk", true, 1.0 / 20}});
    return 0;
}
