#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

// What the benchmarks report: this process's CPU time and its peak memory.
inline double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every goal a benchmark measures itself against is reported through reportGoal, as one line
//   goal<TAB>NAME<TAB>FIGURE UNIT<TAB><= LIMIT UNIT<TAB>met|missed
// which `make bench` (scripts/bench) collects from all benchmarks into one table. A benchmark
// measures all its goals whatever each gives, and ends with goalsExitCode(): 1 when one was missed.
inline bool &goalMissed()
{
    static bool missed = false;
    return missed;
}

// atMost: the figure may not exceed the limit; else it may not fall below it.
inline bool reportGoal(const char *name, double figure, double limit, const char *unit, bool atMost = true)
{
    const bool met = atMost ? figure <= limit : figure >= limit;
    if (!met)
        goalMissed() = true;
    std::fflush(stdout);
    std::printf("goal\t%s\t%.3f %s\t%s %g %s\t%s\n", name, figure, unit, atMost ? "<=" : ">=", limit, unit,
                met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

inline int goalsExitCode()
{
    return goalMissed() ? 1 : 0;
}
