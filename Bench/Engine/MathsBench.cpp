// Cost of the engine's own float functions per call, beside the C library's (looked up in libm
// directly, since the process's own sinf, powf, ... are Engine/Maths).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <vector>

#include "Engine/Maths/Maths.h"

namespace {

// Times single float functions over a prepared table of 1024 inputs, so that producing arguments
// costs little inside the loop. Inputs spreads the values evenly from lo up to but not including
// hi, RunOne walks them in a circle, and Libm fetches the C library's function by name. Each
// engine function is paired with its libm counterpart on the same range, and a change to one range
// has to be made in both for the figures to stay comparable.
std::vector<float> Inputs(float lo, float hi) {
    std::vector<float> v(1024);
    for (size_t i = 0; i < v.size(); ++i) v[i] = lo + (hi - lo) * static_cast<float>(i) / static_cast<float>(v.size());
    return v;
}

// A template rather than a fixed function pointer type, so the two-argument cases can pass a
// lambda that fixes or derives the second argument.
template <class F>
void RunOne(benchmark::State& state, F f, float lo, float hi) {
    const std::vector<float> in = Inputs(lo, hi);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(in[i]));
        // The mask wraps 1023 back to 0. It works because the table size is a power of two, and it
        // must change together with the size in Inputs.
        i = (i + 1) & 1023;
    }
}

// Sig has to match the C function's real signature, since the cast checks nothing. The library
// handle is static per Sig and is never closed, so the returned pointers stay valid.
template <class Sig>
Sig Libm(const char* name) {
    static void* libm = dlopen("libm.so.6", RTLD_NOW);
    return reinterpret_cast<Sig>(dlsym(libm, name));
}

using One = float (*)(float);
using Two = float (*)(float, float);

void BM_EngineSin(benchmark::State& s) { RunOne(s, Engine::Maths::Sin, -10.0f, 10.0f); }
void BM_LibmSin(benchmark::State& s) { RunOne(s, Libm<One>("sinf"), -10.0f, 10.0f); }
// Inputs this large are far beyond one period, so reducing the argument becomes part of the cost.
void BM_EngineSinHuge(benchmark::State& s) { RunOne(s, Engine::Maths::Sin, 1e20f, 1e30f); }
void BM_LibmSinHuge(benchmark::State& s) { RunOne(s, Libm<One>("sinf"), 1e20f, 1e30f); }
void BM_EngineAcos(benchmark::State& s) { RunOne(s, Engine::Maths::Acos, -1.0f, 1.0f); }
void BM_LibmAcos(benchmark::State& s) { RunOne(s, Libm<One>("acosf"), -1.0f, 1.0f); }
void BM_EngineExp(benchmark::State& s) { RunOne(s, Engine::Maths::Exp, -20.0f, 20.0f); }
void BM_LibmExp(benchmark::State& s) { RunOne(s, Libm<One>("expf"), -20.0f, 20.0f); }
void BM_EngineLog(benchmark::State& s) { RunOne(s, Engine::Maths::Log, 0.01f, 100.0f); }
void BM_LibmLog(benchmark::State& s) { RunOne(s, Libm<One>("logf"), 0.01f, 100.0f); }
void BM_EngineAtan2(benchmark::State& s) {
    // The second argument falls from 11.5 to about -8.5 as x rises, so the inputs cover three
    // quadrants.
    RunOne(s, [](float x) { return Engine::Maths::Atan2(x, 1.5f - x); }, -10.0f, 10.0f);
}
void BM_LibmAtan2(benchmark::State& s) {
    // Being static, the pointer is looked up once and the lambda can use it without a capture.
    static Two f = Libm<Two>("atan2f");
    RunOne(s, [](float x) { return f(x, 1.5f - x); }, -10.0f, 10.0f);
}
void BM_EnginePow(benchmark::State& s) {
    RunOne(s, [](float x) { return Engine::Maths::Pow(x, 0.02f); }, 0.5f, 1.0f);
}
void BM_LibmPow(benchmark::State& s) {
    static Two f = Libm<Two>("powf");
    RunOne(s, [](float x) { return f(x, 0.02f); }, 0.5f, 1.0f);
}
BENCHMARK(BM_EngineSin);
BENCHMARK(BM_LibmSin);
BENCHMARK(BM_EngineSinHuge);
BENCHMARK(BM_LibmSinHuge);
BENCHMARK(BM_EngineAcos);
BENCHMARK(BM_LibmAcos);
BENCHMARK(BM_EngineExp);
BENCHMARK(BM_LibmExp);
BENCHMARK(BM_EngineLog);
BENCHMARK(BM_LibmLog);
BENCHMARK(BM_EngineAtan2);
BENCHMARK(BM_LibmAtan2);
BENCHMARK(BM_EnginePow);
BENCHMARK(BM_LibmPow);

}  // namespace
