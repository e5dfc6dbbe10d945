// Timing helpers shared by the benchmarks. Every figure comes with the heap
// traffic of the timed work, counted by the allocation hook, which each
// benchmark binary links.
#pragma once

#include "tests/support/alloc_count.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

// Runs work once per iteration; reports heap allocations per call as "allocs".
template <class Work> void timeEach(benchmark::State& state, Work&& work) {
    allocCountBegin();
    for (auto _ : state) {
        work();
    }
    const AllocCounts counts = allocCountEnd();
    state.counters["allocs"] =
        static_cast<double>(counts.allocations) / static_cast<double>(state.iterations());
}

// This thread's CPU time in nanoseconds: unlike the wall clock, it does not
// run on while other work on a shared machine has the processor.
inline double threadCpuNs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Times two pieces of work against each other in one benchmark. Each
// iteration times a batch of calls of each, alternating which goes first, so
// that both meet the same load on a shared machine and neither always runs
// on the cache the other left. Reports per call, as counters, each one's mean
// wall time ("<name>_ns"), thread CPU time ("<name>_cpu_ns") and allocations
// ("<name>_allocs"), and the first's time over the second's, on either clock
// ("ratio", "cpu_ratio"). A batch should take tens of microseconds, which
// keeps the clock reads (a system call for the CPU clock) out of the figures.
template <class A, class B>
void timePair(benchmark::State& state, int batch, const char* nameA, A&& a, const char* nameB,
              B&& b) {
    using Clock = std::chrono::steady_clock;
    struct Side {
        double wallNs = 0, cpuNs = 0, allocations = 0;
    } sideA, sideB;
    auto timeBatch = [batch](Side& side, auto& work) {
        allocCountBegin();
        const double cpuStart = threadCpuNs();
        const Clock::time_point wallStart = Clock::now();
        for (int i = 0; i < batch; ++i) {
            work();
        }
        side.wallNs += std::chrono::duration<double, std::nano>(Clock::now() - wallStart).count();
        side.cpuNs += threadCpuNs() - cpuStart;
        side.allocations += static_cast<double>(allocCountEnd().allocations);
    };
    bool aFirst = true;
    for (auto _ : state) {
        if (aFirst) {
            timeBatch(sideA, a);
            timeBatch(sideB, b);
        } else {
            timeBatch(sideB, b);
            timeBatch(sideA, a);
        }
        aFirst = !aFirst;
    }
    const double calls = static_cast<double>(state.iterations()) * batch;
    auto report = [&](const std::string& name, const Side& side) {
        state.counters[name + "_ns"] = side.wallNs / calls;
        state.counters[name + "_cpu_ns"] = side.cpuNs / calls;
        state.counters[name + "_allocs"] = side.allocations / calls;
    };
    report(nameA, sideA);
    report(nameB, sideB);
    state.counters["ratio"] = sideA.wallNs / sideB.wallNs;
    state.counters["cpu_ratio"] = sideA.cpuNs / sideB.cpuNs;
}
