// The reporter of the benchmark programs: after the usual table, the ratio of
// the real times of each pair named "<Group>/ours" and "<Group>/baseline".
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace BenchSupport
{
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Called with finished runs while the benchmarks go on, so the times are gathered here and
    // compared in Finalize. A later run of the same name replaces the earlier time.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const std::string group = name.substr(0, slash);
            // The role ends at a second slash, as the library appends parts to the name:
            // "Backup200MB/ours/iterations:5" gives the role "ours". Without a second slash the
            // count is huge and substr stops at the end.
            const std::string role = name.substr(slash + 1, name.find('/', slash + 1) - slash - 1);
            // This time is in the run's own unit, so both halves of a pair must use the same Unit.
            const double t = run.GetAdjustedRealTime();
            if (role == "ours")
                m_ours[group] = t;
            else if (role == "baseline")
                m_baseline[group] = t;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (ours / baseline, real time):\n");
        for (const auto& [group, ours] : m_ours)
        {
            // A group that lacks a baseline, or whose baseline took no time, prints no ratio.
            auto it = m_baseline.find(group);
            if (it != m_baseline.end() && it->second > 0)
                std::printf("  %-40s %.2fx\n", group.c_str(), ours / it->second);
        }
    }

private:
    std::map<std::string, double> m_ours, m_baseline;
};
} // namespace BenchSupport
