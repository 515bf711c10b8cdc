// The cost of one trial solution for each potential, and of a whole search
// of each program with a plotting layer that draws nothing.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "programs/programs.hpp"

namespace {

template <class model>
void integrate_call(benchmark::State& state, double E)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(E);
        benchmark::DoNotOptimize(integrate<model>(E, 0, 0));
    }
}
void integrate_wide(benchmark::State& state) { integrate_call<wide_well>(state, 0.0963); }
void integrate_narrow(benchmark::State& state) { integrate_call<narrow_well>(state, 0.39); }
void integrate_oscillator(benchmark::State& state) { integrate_call<harmonic>(state, 0.5); }
BENCHMARK(integrate_wide)->Name("integrate/wide")->Unit(benchmark::kMicrosecond);
BENCHMARK(integrate_narrow)->Name("integrate/narrow")->Unit(benchmark::kMicrosecond);
BENCHMARK(integrate_oscillator)->Name("integrate/oscillator")->Unit(benchmark::kMicrosecond);

// The console report goes to /dev/null so that the terminal is not timed.
template <const settings& row, auto trial>
void whole_search(benchmark::State& state)
{
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state)
        search<row, trial>();
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
}
BENCHMARK(whole_search<wide, integrate<wide_well>>)->Name("search/wide")->Unit(benchmark::kMillisecond);
BENCHMARK(whole_search<narrow, integrate<narrow_well>>)->Name("search/narrow")->Unit(benchmark::kMillisecond);
BENCHMARK(whole_search<oscillator, integrate<harmonic>>)->Name("search/oscillator")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
