/*
 * Collects the declared comparisons and series, gathers the times of the runs, and joins the two
 * by benchmark name when the summary is printed. Declarations go into two lists that live as long
 * as the program; ReportRuns fills the reporter's maps while the benchmarks run. PrintSummary
 * therefore belongs after the run, and skips a declared name that has no times. Times are held in
 * seconds per iteration, whatever unit a benchmark reports in.
 */
#include "bench/Summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace Kelto::Bench {

namespace {

struct ComparisonEntry
{
    std::string title, subject, baseline;
    unsigned n;
    std::string unit;
    double target;
};

struct SeriesEntry
{
    std::string title, name;
    unsigned n;
    std::string unit;
};

// A function's static is built on first use, so a declaration can be made at any point of the
// program's start.
std::vector<ComparisonEntry>& Comparisons()
{
    static std::vector<ComparisonEntry> entries;
    return entries;
}

std::vector<SeriesEntry>& AllSeries()
{
    static std::vector<SeriesEntry> entries;
    return entries;
}

// The first declaration of a name wins. A baseline shared by two comparisons thus appears once in
// the growth table.
void AddSeries(const std::string& title, const std::string& name, unsigned n, const std::string& unit)
{
    for (const SeriesEntry& entry : AllSeries())
        if (entry.name == name)
            return;
    AllSeries().push_back({title, name, n, unit});
}

// The benchmark's name without its last "/n".
std::string Family(const std::string& name)
{
    // "PlayLap/CameraAt/10000" gives "PlayLap/CameraAt", which groups the sizes of one benchmark
    // into a row. A name without a slash comes back whole, as substr then gets npos.
    return name.substr(0, name.rfind('/'));
}

// Chooses the unit by size: 0.0000025 s is printed as "2.50 us".
std::string Time(double seconds)
{
    char text[32];
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    return text;
}

} // namespace

void Comparison(const std::string& title, const std::string& subject, const std::string& baseline, unsigned n,
                const std::string& unit, double target)
{
    Comparisons().push_back({title, subject, baseline, n, unit, target});
    AddSeries(title, subject, n, unit);
    AddSeries("baseline", baseline, n, unit);
}

void Series(const std::string& title, const std::string& name, unsigned n, const std::string& unit)
{
    AddSeries(title, name, n, unit);
}

bool InitializeBenchmarks(std::vector<char*> args)
{
    // Kept for the program's life: the arguments point into them.
    static std::vector<std::string> defaults = {
        "--benchmark_repetitions=9",
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true",
    };
    // Taken before defaults are appended, so the search below covers the caller's arguments alone.
    const size_t given = args.size();
    for (std::string& argument : defaults) {
        // The flag is compared up to and including its "=", so "--benchmark_repetitions=3" on the
        // command line keeps the default of 9 from being added.
        const std::string flag = argument.substr(0, argument.find('=') + 1);
        bool set = false;
        for (size_t i = 1; i < given; ++i)
            set = set || std::strncmp(args[i], flag.c_str(), flag.size()) == 0;
        if (!set)
            args.push_back(argument.data());
    }
    int count = int(args.size());
    // Initialize removes the flags it recognises and lowers count; whatever remains beyond the
    // program name is reported as unknown.
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Dividing by units per second turns the reported time into seconds: 250 us / 1e6 =
        // 0.00025 s.
        const Times times{run.GetAdjustedRealTime() / unit, run.GetAdjustedCPUTime() / unit};
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            m_medians[run.run_name.str()] = times;
        else if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            m_iterations[run.run_name.str()].push_back(times);
    }
    // The base class still prints its usual console table.
    ConsoleReporter::ReportRuns(runs);
}

namespace {

// Takes a copy to sort, and needs at least one value. Nine values give the fifth smallest; 1, 2, 4
// and 9 give (2 + 4) / 2 = 3.
double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

} // namespace

SummaryReporter::Times SummaryReporter::Median(const std::string& name) const
{
    // The library's own median comes first. Single iterations are the fallback for a run that
    // reported no aggregates, such as one with a single repetition.
    if (auto found = m_medians.find(name); found != m_medians.end())
        return found->second;
    auto found = m_iterations.find(name);
    if (found == m_iterations.end() || found->second.empty())
        return {std::nan(""), std::nan("")};
    // Wall and processor time are sorted separately, so the two medians may come from different
    // repetitions.
    std::vector<double> real, cpu;
    for (const Times& times : found->second) {
        real.push_back(times.real);
        cpu.push_back(times.cpu);
    }
    return {MedianOf(real), MedianOf(cpu)};
}

bool SummaryReporter::PrintSummary(std::ostream& out) const
{
    bool met = true;
    // snprintf cuts a longer row to fit instead of writing past the end.
    char line[640];
    out << "\nComparisons (medians of interleaved repetitions; ratio = subject / baseline, by wall\n"
           "clock and by processor time; a target is judged by the processor-time ratio, which\n"
           "the other work of a shared machine disturbs least)\n";
    for (const ComparisonEntry& entry : Comparisons()) {
        const Times subject = Median(entry.subject);
        const Times baseline = Median(entry.baseline);
        if (std::isnan(subject.real) || std::isnan(baseline.real))
            continue; // filtered out of this run
        const double ratio = subject.cpu / baseline.cpu;
        const double wallRatio = subject.real / baseline.real;
        std::string verdict;
        // A target of 0 means none: the ratio is printed, but has no say in the result. A ratio
        // equal to the target counts as met.
        if (entry.target > 0) {
            const bool ok = ratio <= entry.target;
            met = met && ok;
            char text[64];
            std::snprintf(text, sizeof text, "  target <= %.2f: %s", entry.target, ok ? "met" : "MISSED");
            verdict = text;
        }
        std::snprintf(
            line, sizeof line,
            "  %-38s n=%-5u %-26s %10s (cpu %10s)  vs %-30s %10s (cpu %10s)  ratio wall %6.2f cpu %6.2f%s\n",
            entry.title.c_str(), entry.n, entry.subject.c_str(), Time(subject.real).c_str(),
            Time(subject.cpu).c_str(), entry.baseline.c_str(), Time(baseline.real).c_str(),
            Time(baseline.cpu).c_str(), wallRatio, ratio, verdict.c_str());
        out << line;
    }

    out << "\nGrowth (median processor time per item; linear growth keeps it flat or falling)\n";
    // Families keep the order in which they were first declared, which is also the order of the
    // rows.
    std::vector<std::string> families;
    for (const SeriesEntry& entry : AllSeries())
        if (std::find(families.begin(), families.end(), Family(entry.name)) == families.end())
            families.push_back(Family(entry.name));
    for (const std::string& family : families) {
        std::string row;
        std::string unit;
        double first = 0, last = 0;
        unsigned firstN = 0, lastN = 0;
        for (const SeriesEntry& entry : AllSeries()) {
            if (Family(entry.name) != family)
                continue;
            const double median = Median(entry.name).cpu;
            if (std::isnan(median))
                continue;
            // A median of 2 ms over 10,000 items is 200 ns an item.
            const double perItem = median / entry.n;
            // firstN doubles as the mark that no size has been seen yet, so n must not be 0 in a
            // declaration.
            if (!firstN) {
                first = perItem;
                firstN = entry.n;
            }
            last = perItem;
            lastN = entry.n;
            unit = entry.unit;
            row += "  " + std::to_string(entry.n) + ": " + Time(perItem);
        }
        if (!firstN)
            continue;
        // The last figure compares the last declared size that ran with the first, so sizes should
        // be declared in ascending order. 50 ns at 1,000 items and 60 ns at 10,000 give 1.20; a
        // single size gives 1.00.
        std::snprintf(line, sizeof line, "  %-28s per %-7s%s   (per-item time at %u / at %u: %.2f)\n",
                      family.c_str(), unit.c_str(), row.c_str(), lastN, firstN, last / first);
        out << line;
    }
    // Growth has no part in this verdict; it rests on the comparisons that ran and have a target.
    out << (met ? "\nEvery target of this program is met.\n" : "\nA target of this program is MISSED.\n");
    return met;
}

} // namespace Kelto::Bench
