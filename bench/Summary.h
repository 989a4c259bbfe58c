#pragma once

// The comparisons of a benchmark program and the reporter that prints their ratios
// after the runs: each subject's median beside its baseline's median, and how the time
// per item grows with the number of items.

#include <benchmark/benchmark.h>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace Kelto::Bench {

// Declares that subject is measured against baseline on n items (cameras, members);
// target is the largest ratio allowed, 0 for none.
void Comparison(const std::string& title, const std::string& subject, const std::string& baseline, unsigned n,
                const std::string& unit, double target = 0.0);
// Declares a figure that is shown in the growth table only.
void Series(const std::string& title, const std::string& name, unsigned n, const std::string& unit);

// Google Benchmark started with the command line args (the program first), and with
// interleaved repetitions and aggregates only unless the command line sets them itself;
// false, having said so, for an argument it does not know.
bool InitializeBenchmarks(std::vector<char*> args);

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the comparisons and the growth table; false when a target is missed.
    bool PrintSummary(std::ostream& out) const;

private:
    struct Times
    {
        double real = 0; // seconds per iteration, wall clock
        double cpu = 0;  // seconds per iteration, the process's processor time
    };
    // The median of a benchmark's repetitions; NaN when it did not run.
    Times Median(const std::string& name) const;

    std::map<std::string, Times> m_medians;
    std::map<std::string, std::vector<Times>> m_iterations;
};

} // namespace Kelto::Bench
