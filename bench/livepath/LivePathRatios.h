#pragma once

// The live path's figures are counters of one run (a latency, a thread's CPU per cycle, a
// share of a core), not the run's time: these ratio lines take a counter of a run (its
// median over repetitions when they are given) against a counter of another run of the same
// program, or against a fixed goal, and print them after the time-based lines of BenchRatio.

#include "bench/BenchRatio.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace livepath {

struct CounterRule
{
    const char* path;
    const char* name;         // the run's name
    const char* counter;      // its counter
    const char* limit;        // the limit's run name; null: limitScale is the limit itself
    const char* limitCounter; // the limit run's counter
    double limitScale;        // multiplies the limit's counter
    double goal;              // upper bound of time / limit; 0: none (shown for information)
};

class RatioReporter : public benchratio::Reporter
{
public:
    RatioReporter(std::vector<benchratio::Rule> rules, std::vector<CounterRule> counterRules)
        : benchratio::Reporter(std::move(rules))
        , m_rules(std::move(counterRules))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            std::map<std::string, double>* into = nullptr;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    into = &m_median;
            } else if (!run.error_occurred) {
                into = &m_single;
            }
            if (!into)
                continue;
            for (const auto& [key, counter] : run.counters)
                (*into)[run.run_name.str() + "|" + key] = counter.value;
        }
        benchratio::Reporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        benchratio::Reporter::Finalize();
        for (const CounterRule& r : m_rules) {
            const double t = Value(r.name, r.counter);
            const double l = r.limit ? Value(r.limit, r.limitCounter) * r.limitScale : r.limitScale;
            if (t <= 0 || l <= 0)
                continue;
            const double ratio = t / l;
            std::printf("ratio %-52s %9.4f  (%s %s %.4g, ", r.path, ratio, r.name, r.counter, t);
            if (r.limit)
                std::printf("limit %s %s %.4g)", r.limit, r.limitCounter, l);
            else
                std::printf("fixed limit %.4g)", l);
            if (r.goal > 0)
                std::printf("  goal <= %.4g: %s", r.goal, ratio <= r.goal ? "met" : "NOT met");
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    double Value(const std::string& name, const std::string& counter) const
    {
        const std::string key = name + "|" + counter;
        if (auto it = m_median.find(key); it != m_median.end())
            return it->second;
        if (auto it = m_single.find(key); it != m_single.end())
            return it->second;
        return 0;
    }

    std::vector<CounterRule> m_rules;
    std::map<std::string, double> m_median;
    std::map<std::string, double> m_single;
};

inline void RunWithRatios(int* argc, char** argv, std::vector<benchratio::Rule> rules,
                          std::vector<CounterRule> counterRules)
{
    benchmark::Initialize(argc, argv);
    RatioReporter reporter(std::move(rules), std::move(counterRules));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace livepath
