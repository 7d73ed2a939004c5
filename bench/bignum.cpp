// Modular exponentiation at 1024 and 2048 bits (base, exponent and odd modulus all of that size):
//   bigModExp (Montgomery products, variable window)   vs. bigModExpWindow, the plain fixed 5-bit window
//   that reduces every product by long division, measured in the same run on the same operands.
// Also shown: the variable window without Montgomery, and Montgomery with the fixed window, which
// separate the two effects. The counter "ratio" on the Montgomery rows is plain time / Montgomery time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "tovask/tbignum.h"
#include "tovask/trandom.h"

namespace {

using namespace Tovask;
using Clock = std::chrono::steady_clock;
using ExpFn = int (*)(const BigDigit*, const BigDigit*, BigDigit*, const BigDigit*);

struct Operands {
    BigNumber base, exponent, modulus;

    explicit Operands(int bits) {
        seedCongruentialGenerator(uint32_t(bits));
        randomCongruential(modulus, bits);
        modulus[1] |= 1;
        randomCongruential(exponent, bits);
        randomCongruential(base, bits - 1);
    }
};

double secondsPerCall(ExpFn fn, const Operands& o, int calls) {
    BigNumber r;
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) fn(o.base, o.exponent, r, o.modulus);
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

void run(benchmark::State& state, ExpFn fn, bool withRatio) {
    const int bits = int(state.range(0));
    const Operands o(bits);
    BigNumber r, check;
    // Every method must agree before its time means anything.
    bigModExpWindow(o.base, o.exponent, check, o.modulus);
    fn(o.base, o.exponent, r, o.modulus);
    if (!bigEqual(r, check)) {
        state.SkipWithError("result differs from the plain window method");
        return;
    }
    for (auto _ : state) {
        fn(o.base, o.exponent, r, o.modulus);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    if (withRatio) {
        const int calls = bits > 1024 ? 3 : 10;
        double plain = secondsPerCall(bigModExpWindow, o, calls);
        double fast = secondsPerCall(fn, o, calls);
        state.counters["ratio"] = plain / fast;
    }
}

void BM_ModExpMontgomeryVarWindow(benchmark::State& state) {
    run(state, bigModExp, true);
}
void BM_ModExpPlainWindow(benchmark::State& state) {
    run(state, bigModExpWindow, false);
}
void BM_ModExpPlainVarWindow(benchmark::State& state) {
    run(state, bigModExpVarWindow, false);
}
void BM_ModExpMontgomeryWindow(benchmark::State& state) {
    run(state, bigMontExpWindow, true);
}

BENCHMARK(BM_ModExpMontgomeryVarWindow)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModExpPlainWindow)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModExpPlainVarWindow)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModExpMontgomeryWindow)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
