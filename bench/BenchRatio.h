#pragma once

// Every benchmark here is read as a ratio to the plain limit it approaches, measured in the
// same run: absolute times on a shared machine say little, ratios do. A bench's main hands
// its rules to RunWithRatios, which runs the benchmarks with the usual console output and
// then prints one "ratio" line per rule (from the medians when --benchmark_repetitions is
// given, else from the single runs).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

struct Rule
{
    const char* path;   // what the line is about
    const char* name;   // the benchmark's run name, e.g. "BM_ReadBulk" or "ParseStream/1"
    const char* limit;  // the limit's run name
    // Speed: ratio = limit time x limitScale / time, the goal a lower bound. Otherwise
    // cost: ratio = time / (limit time x limitScale), the goal an upper bound.
    bool speed;
    double goal;        // 0: none (shown for information)
    double limitScale = 1.0;
};

class Reporter : public benchmark::ConsoleReporter
{
public:
    explicit Reporter(std::vector<Rule> rules) : m_rules(std::move(rules)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const std::string name = run.run_name.str();
            const double ns = run.GetAdjustedRealTime() * Nanoseconds(run.time_unit);
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    m_median[name] = ns;
            }
            else if (!run.error_occurred)
            {
                m_single[name] = ns;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Rule& r : m_rules)
        {
            const double t = Time(r.name);
            const double l = Time(r.limit) * r.limitScale;
            if (t <= 0 || l <= 0)
                continue;
            const double ratio = r.speed ? l / t : t / l;
            std::printf("ratio %-52s %9.4f  (%s %.4g ms, limit %s %.4g ms)", r.path, ratio, r.name,
                        t / 1e6, r.limit, l / 1e6);
            if (r.goal > 0)
                std::printf("  goal %s %.4g: %s", r.speed ? ">=" : "<=", r.goal,
                            (r.speed ? ratio >= r.goal : ratio <= r.goal) ? "met" : "NOT met");
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    static double Nanoseconds(benchmark::TimeUnit unit)
    {
        switch (unit)
        {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1.0;
        }
    }

    double Time(const std::string& name) const
    {
        if (auto it = m_median.find(name); it != m_median.end())
            return it->second;
        if (auto it = m_single.find(name); it != m_single.end())
            return it->second;
        return 0;
    }

    std::vector<Rule> m_rules;
    std::map<std::string, double> m_median;
    std::map<std::string, double> m_single;
};

// Initialises, runs the selected benchmarks and prints the ratio lines.
inline void RunWithRatios(int* argc, char** argv, std::vector<Rule> rules)
{
    benchmark::Initialize(argc, argv);
    Reporter reporter(std::move(rules));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace benchratio
