// statement_bench.cpp - what the statement wrapper costs when nothing is pending.
#include "runtime/frame/frame.h"

#include <benchmark/benchmark.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// The body every statement of both loops runs: one counter step the compiler must keep.
static void BM_EmptyStatement(benchmark::State& state) {
    int64_t counter = 0;
    for (auto _ : state) {
        ++counter;
        benchmark::DoNotOptimize(counter);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EmptyStatement);

// The same body inside RT_STATEMENT: adds the test of pending_event after it.
static void BM_WrappedStatement(benchmark::State& state) {
    int64_t counter = 0;
    for (auto _ : state) {
        RT_STATEMENT(1, ++counter; benchmark::DoNotOptimize(counter));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WrappedStatement);

// Ten wrapped statements per iteration, so that the loop's own cost is spread thinner.
static void BM_TenWrappedStatements(benchmark::State& state) {
    int64_t counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            RT_STATEMENT(1, ++counter; benchmark::DoNotOptimize(counter));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_TenWrappedStatements);

// Ten unwrapped statements per iteration, the baseline of the one above.
static void BM_TenEmptyStatements(benchmark::State& state) {
    int64_t counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            ++counter;
            benchmark::DoNotOptimize(counter);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_TenEmptyStatements);

BENCHMARK_MAIN();
