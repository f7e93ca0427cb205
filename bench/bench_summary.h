// Console output as usual, then one line per benchmark in ms per frame and the ratios of the
// pairs a program compares (ours next to its reference from the same run). With repetitions
// the fastest run counts: on a shared machine it is the one least disturbed by other work.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvr_bench {

// Console output as usual, keeping the fastest run of each benchmark for a summary.
class fastest_runs_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                const double ms = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
                const auto [it, fresh] = ms_.emplace(r.run_name.function_name, ms);
                if (!fresh && ms < it->second) {
                    it->second = ms;
                }
            }
        }
    }

protected:
    std::map<std::string, double> ms_;  // benchmark name -> its fastest run in ms
};

class summary_reporter : public fastest_runs_reporter {
public:
    // `pixels` per iteration for the MP/s column; `pairs` are (ours, reference) names.
    summary_reporter(double pixels, std::vector<std::pair<std::string, std::string>> pairs)
        : pixels_(pixels), pairs_(std::move(pairs))
    {
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %10s %10s\n", "benchmark", "ms/frame", "MP/s");
        for (const auto& [name, ms] : ms_) {
            std::printf("%-40s %10.3f %10.1f\n", name.c_str(), ms, pixels_ / 1e3 / ms);
        }
        for (const auto& [a, b] : pairs_) {
            const auto ia = ms_.find(a), ib = ms_.find(b);
            if (ia != ms_.end() && ib != ms_.end() && ib->second > 0) {
                std::printf("%s / %s = %.2f\n", a.c_str(), b.c_str(), ia->second / ib->second);
            }
        }
    }

private:
    double pixels_;
    std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace kvr_bench
