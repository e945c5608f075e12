// The city map's way from file to objects, piece by piece: reading and parsing its JSON, making
// a template of it (every component's fields checked once), instantiating it into a runtime, and
// tearing the copy down again.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Game/Scene/GameSceneBuilder.h"

namespace {

constexpr const char* kCity = "Templates/Map/City";

void Register() {
    static bool done = [] {
        Mirth::Game::RegisterGameSceneComponents();
        return true;
    }();
    (void)done;
}

nlohmann::json ReadCity() {
    std::string error;
    auto path = Engine::Assets::Resolve(kCity, &error);
    if (!path) throw std::runtime_error("cannot find the city: " + error);
    Engine::AssetFile file{kCity, "City", *path};
    auto json = file.ReadJson(&error);
    if (!json) throw std::runtime_error("cannot read the city: " + error);
    return std::move(*json);
}

void BM_CityReadJson(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadCity());
}
BENCHMARK(BM_CityReadJson)->Unit(benchmark::kMillisecond);

// From the file to a checked template through a parsed document (without the asset cache).
void BM_CityLoadTemplate(benchmark::State& state) {
    Register();
    for (auto _ : state) benchmark::DoNotOptimize(Engine::Templates::Parse(ReadCity(), kCity));
}
BENCHMARK(BM_CityLoadTemplate)->Unit(benchmark::kMillisecond);

// From the text to a checked template, as Templates::Load reads a file (without its cache).
void BM_CityParseText(benchmark::State& state) {
    Register();
    std::string error;
    auto path = Engine::Assets::Resolve(kCity, &error);
    if (!path) throw std::runtime_error("cannot find the city: " + error);
    std::string text;
    if (!Engine::AssetFile{kCity, "City", *path}.ReadText(text, &error)) throw std::runtime_error(error);
    for (auto _ : state) benchmark::DoNotOptimize(Engine::Templates::ParseText(text, kCity));
}
BENCHMARK(BM_CityParseText)->Unit(benchmark::kMillisecond);

// Instantiate as the game's frame meets it: the template was loaded in the same runtime (as the
// app does at boot), so the textures, materials and data assets it names are cached.
void BM_CityInstantiateLoaded(benchmark::State& state) {
    Register();
    for (auto _ : state) {
        state.PauseTiming();
        auto rt = std::make_unique<Engine::Runtime>();
        auto tpl = Engine::Templates::Load(kCity);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Engine::Templates::Instantiate(*tpl));
        state.PauseTiming();
        rt.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CityInstantiateLoaded)->Unit(benchmark::kMillisecond);

// Instantiate alone is timed; the teardown of each copy is timed by the next case.
void BM_CityInstantiate(benchmark::State& state) {
    Register();
    auto tpl = Engine::Templates::Load(kCity);
    for (auto _ : state) {
        state.PauseTiming();
        auto rt = std::make_unique<Engine::Runtime>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Engine::Templates::Instantiate(*tpl));
        state.PauseTiming();
        rt.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CityInstantiate)->Unit(benchmark::kMillisecond);

void BM_CityTeardown(benchmark::State& state) {
    Register();
    auto tpl = Engine::Templates::Load(kCity);
    for (auto _ : state) {
        state.PauseTiming();
        auto rt = std::make_unique<Engine::Runtime>();
        Engine::Templates::Instantiate(*tpl);
        state.ResumeTiming();
        rt.reset();
    }
}
BENCHMARK(BM_CityTeardown)->Unit(benchmark::kMillisecond);

}  // namespace
