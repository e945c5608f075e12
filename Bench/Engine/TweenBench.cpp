// Tween manager cost: 500 tweens running at once, one frame per iteration.
#include <benchmark/benchmark.h>

#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Tween/Tween.h"

using namespace Engine;

namespace {
constexpr int Count = 500;

// A mix like a busy run: endless yoyo moves and scales, and colour tweens through a setter.
void BM_Tweens500Mixed(benchmark::State& state) {
    Runtime rt;
    std::vector<Color> colors(Count);
    for (int i = 0; i < Count; ++i) {
        GameObject* go = GameObject::Create("Tweened");
        switch (i % 3) {
            case 0: Tweens::LocalMove(go->transform(), {5, 0, 5}, 1.0f)->SetLoops(-1, LoopType::Yoyo); break;
            case 1: Tweens::Scale(go->transform(), {1.25f, 1.25f, 1}, 0.5f)->SetLoops(-1, LoopType::Yoyo); break;
            default: {
                Color* c = &colors[static_cast<size_t>(i)];
                Tweens::To([c] { return *c; }, [c](const Color& v) { *c = v; }, Color(1, 0, 0, 1), 2.0f)
                    ->SetLoops(-1, LoopType::Yoyo)
                    .SetLink(go);
            }
        }
    }
    for (auto _ : state) rt.RunFrame();
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_Tweens500Mixed);

// The heaviest kind: path tweens with look-ahead orientation and waypoint callbacks, each in a
// sequence with its own time scale.
void BM_Tweens500OrientedPaths(benchmark::State& state) {
    Runtime rt;
    PathOptions opt;
    opt.orientToPath = true;
    int waypoints = 0;
    for (int i = 0; i < Count; ++i) {
        GameObject* go = GameObject::Create("Walker");
        auto seq = Tweens::CreateSequence();
        seq->SetTimeScale(0.5f);
        auto path = Tweens::LocalPath(go->transform(), {{0, 0, 10}, {10, 0, 10}, {10, 0, 20}, {0, 0, 20}}, 4.0f, opt);
        path->OnWaypointChange([&waypoints](int) { ++waypoints; }).SetLoops(-1, LoopType::Restart);
        seq->Append(path);
    }
    for (auto _ : state) rt.RunFrame();
    benchmark::DoNotOptimize(waypoints);
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_Tweens500OrientedPaths);
}  // namespace
