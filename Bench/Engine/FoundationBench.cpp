// Foundation costs of the engine layer: one event to many subscribers, one frame of many
// components' Update, and template instantiation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"

namespace {

// Measures three running costs of the engine in isolation: delivering one value to 1000
// subscribers, running a frame over many components, and building objects from a parsed template.
// Setup happens before the timed loop in each case, so subscribing, creating objects and parsing
// stay out of the result. The frame cases also run one untimed frame first. Where items processed
// is set, it counts callbacks or active Update calls, which turns the result into a rate per call.
void BM_EventStreamDispatch1000(benchmark::State& state) {
    Engine::Runtime rt;
    Engine::Rx::EventStream<int> stream;
    std::vector<Engine::Rx::Disposable> subs;
    long long sum = 0;
    // The handles stay in subs for the whole run. subs is declared after stream, so the handles
    // are destroyed before the stream they came from.
    for (int i = 0; i < 1000; ++i) subs.push_back(stream.Subscribe([&sum](const int& v) { sum += v; }));
    int value = 0;
    for (auto _ : state) {
        // A new value goes out on each pass: the first adds 1 x 1000 to sum, the second 2 x 1000.
        stream.OnNext(++value);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EventStreamDispatch1000);

struct Trivial : Engine::Component {
    int ticks = 0;
    void Update() override { ++ticks; }
};

void BM_RuntimeFrame2000Updates(benchmark::State& state) {
    Engine::Runtime rt;
    for (int i = 0; i < 2000; ++i) Engine::GameObject::Create("Obj")->AddComponent<Trivial>();
    rt.RunFrame();  // Start for everyone
    for (auto _ : state) rt.RunFrame();
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_RuntimeFrame2000Updates);
// Overrides nothing, so it adds a component to the frame without adding work of its own.
struct Idle : Engine::Component {};
// Shaped like the city: thousands of components without per-frame work (renderers, filters,
// panels) three levels deep, and a handful with an Update.
void BM_RuntimeFrame7000Idle20Active(benchmark::State& state) {
    Engine::Runtime rt;
    Engine::GameObject* city = Engine::GameObject::Create("City");
    // 35 blocks x 50 panels give 1750 panels; each has one Idle on itself and three on its model,
    // so 1750 x 4 = 7000.
    for (int block = 0; block < 35; ++block) {
        Engine::GameObject* b = Engine::GameObject::Create("Block", city->transform());
        for (int panel = 0; panel < 50; ++panel) {
            Engine::GameObject* p = Engine::GameObject::Create("Panel", b->transform());
            p->AddComponent<Idle>();
            Engine::GameObject* model = Engine::GameObject::Create("Model", p->transform());
            model->AddComponent<Idle>();
            model->AddComponent<Idle>();
            model->AddComponent<Idle>();
        }
    }
    for (int i = 0; i < 20; ++i) Engine::GameObject::Create("Active")->AddComponent<Trivial>();
    rt.RunFrame();
    for (auto _ : state) rt.RunFrame();
    // Counts just the 20 active components, so whatever the idle ones cost raises the time per
    // item.
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_RuntimeFrame7000Idle20Active);

struct Part : Engine::Component, Engine::TemplateComponent {
    float weight = 0;
    Part* next = nullptr;
    // next is read as optional because the last child of the template has no such key.
    void ReadFields(Engine::TemplateFieldReader& r) override {
        r.Field("weight", weight);
        r.OptionalRef("next", next);
    }
};

// A 21-object template (root + 20 children, each referencing its sibling) instantiated once.
void BM_InstantiateTemplate21Objects(benchmark::State& state) {
    // The name must equal the "type" text written into the JSON below, and it is registered before
    // Parse meets it.
    Engine::TemplateRegistry::Register<Part>("Bench.Part");
    nlohmann::json root = {{"name", "Root"}, {"components", nlohmann::json::array()}, {"children", nlohmann::json::array()}};
    for (int i = 0; i < 20; ++i) {
        nlohmann::json part = {{"type", "Bench.Part"}, {"weight", i}};
        // C0 points to "../C1" and C18 to "../C19"; C19 gets no next key.
        if (i + 1 < 20) part["next"] = "../C" + std::to_string(i + 1);
        root["children"].push_back({{"name", "C" + std::to_string(i)}, {"components", {part}}});
    }
    auto tpl = Engine::Templates::Parse(root, "bench");
    Engine::Runtime rt;
    for (auto _ : state) {
        Engine::GameObject* copy = Engine::Templates::Instantiate(tpl);
        benchmark::DoNotOptimize(copy);
        // The copy is destroyed with the clock stopped, so the time covers Instantiate alone and
        // copies don't pile up from pass to pass.
        state.PauseTiming();
        rt.DestroyNow(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstantiateTemplate21Objects);

}  // namespace
