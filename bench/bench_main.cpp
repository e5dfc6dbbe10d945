// Entry point of the benchmarks: the display is started once, before any of
// them runs, as the program starts it.
#include "bench/bench_setting.h"
#include "sys/sys.h"

#include <benchmark/benchmark.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (!enterBenchSetting()) {
        std::perror(STOPWATCH_SOURCE_DIR);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || !sysInit()) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
