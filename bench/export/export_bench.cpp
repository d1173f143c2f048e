// CSV export of a 1,000,000-row values recording beside the plain limits it approaches: the
// same numbers read through the bulk path and written with std::to_chars, and one raw write
// of the exported file's bytes. Both writers sync their file once at the end, as the export
// must before its file takes its name.
//
// What the profile (perf record) showed: before, each cell went through the formatter's
// wxString (built one character at a time), std::pow twice per value and a copy back to
// UTF-8. Now cells are appended as UTF-8 straight from a char buffer, powers of ten come
// from a table of the exact values, the rounded mantissa is printed from its integer digits
// (the general to_chars only where that shortcut is not exact), and a date text is made once
// per second. What remains in the export's own code: the two divisions of the engineering
// notation per value, the cells' copies into the line and the writer's buffer, and the
// kernel's write of the same bytes the bare writer writes.
#include "core/WTRecordFile.h"
#include "bench/BenchRatio.h"
#include "recording/export/WTExportBase.h"
#include "recording/export/WTExportProgress.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <wx/init.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 1000000;

struct NoProgress : ovk::WTExportProgress
{
    bool Update(int, const wxString&) override { return true; }
};

std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp");
}

const std::string& Recording()
{
    static const std::string path = [] {
        const std::string p = TempDir() + "/bench_export_" + std::to_string(getpid()) + ".wtr";
        const ovk::KMXModeSet all = ovk::KMXModeSet::FromMask(ovk::KMXModeSet::AllModes);
        std::vector<ovk::WTRequest> r(5);
        r[0].Set("DATE_MS", "*TST? 20", all, 6, "", -1, -1, -1);
        r[1].Set("TIME_MS", "*TST? 21", all, 7, "", -1, -1, -1);
        r[2].Set("U", "UTRMS?", all, 2, "V", 1, -1, -1);
        r[3].Set("I", "ITRMS?", all, 2, "A", 1, -1, -1);
        r[4].Set("P", "P?", all, 2, "W", 1, -1, -1);
        ovk::WTRecordFile f(0, ovk::WTRecordFile::CreateHeader(r));
        f.Create(p);
        const std::int64_t start = 1797328800000;
        for (int i = 0; i < kRows; ++i)
        {
            std::int32_t s = 0, ms = 0;
            ovk::WTRecordFile::ComputeTimeColumns(start + 100 * i, s, ms);
            f.AppendRow(start + 100 * i, {double(s), double(ms), 230.0 + 0.001 * i, 5.0 + 1e-6 * i,
                                          1150.0 - 0.01 * i});
        }
        f.Save();
        return p;
    }();
    return path;
}

void BM_ExportCsv(benchmark::State& state)
{
    const std::string out = TempDir() + "/bench_export.csv";
    Recording(); // made (and synced) before the clock runs
    for (auto _ : state)
    {
        std::unique_ptr<ovk::WTExportBase> e(ovk::WTExportBase::Create(0));
        e->Open(Recording());
        e->SetSelectedColumns({-1, 2, 3, 4});
        TiXmlElement s("exportsettings");
        e->WriteXml(s);
        s.SetAttribute("filename", out.c_str());
        NoProgress p;
        if (e->Run(s, p) != 0)
            state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareToChars(benchmark::State& state)
{
    const std::string out = TempDir() + "/bench_bare.csv";
    Recording();
    for (auto _ : state)
    {
        ovk::WTRecordFile f;
        f.Open(Recording());
        const int cols[] = {2, 3, 4};
        std::vector<double> v(4096 * 3);
        std::vector<std::int64_t> stamps(4096);
        std::FILE* fp = std::fopen(out.c_str(), "wb");
        std::vector<char> line(256);
        const std::int64_t first = f.GetStamp(0);
        for (int row = 0; row < kRows; row += 4096)
        {
            const int n = f.ReadRows(row, std::min(4096, kRows - row), cols, v.data(), stamps.data());
            for (int j = 0; j < n; ++j)
            {
                char* p = line.data();
                char* end = p + line.size();
                p = std::to_chars(p, end, stamps[j] - first).ptr;
                for (int c = 0; c < 3; ++c)
                {
                    *p++ = ';';
                    p = std::to_chars(p, end, v[j * 3 + c], std::chars_format::general, 6).ptr;
                }
                *p++ = '\n';
                std::fwrite(line.data(), 1, static_cast<std::size_t>(p - line.data()), fp);
            }
        }
        // The export's file is synced before it takes its name; the limit pays the same.
        std::fflush(fp);
        fsync(fileno(fp));
        std::fclose(fp);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawWrite(benchmark::State& state)
{
    std::string bytes;
    {
        std::unique_ptr<ovk::WTExportBase> e(ovk::WTExportBase::Create(0));
        e->Open(Recording());
        e->SetSelectedColumns({-1, 2, 3, 4});
        TiXmlElement s("exportsettings");
        e->WriteXml(s);
        const std::string src = TempDir() + "/bench_src.csv";
        s.SetAttribute("filename", src.c_str());
        NoProgress p;
        e->Run(s, p);
        std::ifstream in(src, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        bytes = ss.str();
    }
    const std::string out = TempDir() + "/bench_raw.csv";
    for (auto _ : state)
    {
        std::FILE* fp = std::fopen(out.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), fp);
        std::fflush(fp);
        fsync(fileno(fp));
        std::fclose(fp);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
}

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareToChars)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    benchratio::RunWithRatios(&argc, argv,
                              {{"CSV export 1e6 rows vs bare to_chars writer", "BM_ExportCsv/iterations:3",
                                "BM_BareToChars/iterations:3", true, 0.5},
                               {"CSV export 1e6 rows vs raw write of its bytes", "BM_ExportCsv/iterations:3",
                                "BM_RawWrite/iterations:3", true, 0}});
    std::remove(Recording().c_str());
    for (const char* name : {"/bench_export.csv", "/bench_bare.csv", "/bench_raw.csv", "/bench_src.csv"})
        std::remove((TempDir() + name).c_str());
    return 0;
}
