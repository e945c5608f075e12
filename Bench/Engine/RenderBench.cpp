// One offscreen frame of a city-sized scene on the GL backend: a ground plane, 300 static boxes
// (buildings), 40 moving boxes with their own material instances (vehicles) and a sun, seen by the
// game's diagonal long-lens camera. Measures drawing with glFinish (what a frame costs the CPU
// rasteriser on a machine with no GPU). The wide variant sees all 340 boxes, so culling does not help.
#include <benchmark/benchmark.h>

#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Transform.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Render/Camera.h"
#include "Engine/Render/GLBackend.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/Renderer.h"

using namespace Engine;

namespace {

void BuildCity(std::vector<Transform*>& vehicles, bool wide) {
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    auto* cam = camObj->AddComponent<Camera>();
    camObj->transform()->SetPosition(Vector3(80, 200, -120));
    camObj->transform()->SetEulerAngles(Vector3(40, -20, 0));
    cam->SetPhysical(300.0f);
    cam->SetFarClipPlane(2000.0f);
    if (wide) {  // everything in view: no help from culling
        cam->SetUsePhysicalProperties(false);
        cam->SetFieldOfView(75.0f);
        camObj->transform()->SetPosition(Vector3(0, 260, -40));
        camObj->transform()->SetEulerAngles(Vector3(90, 0, 0));
    }
    GameObject* sun = GameObject::Create("Sun");
    sun->AddComponent<Light>();
    sun->transform()->SetEulerAngles(Vector3(50, -30, 0));
    GameObject* ground = CreatePrimitive(PrimitiveType::Plane, Material::Create("Ground", Color(0.3f, 0.5f, 0.3f)));
    ground->transform()->SetLocalScale(Vector3(30, 1, 60));
    auto concrete = Material::Create("Building", Color(0.7f, 0.7f, 0.75f));
    auto glass = Material::Create("Glass", Color(0.5f, 0.6f, 0.8f));
    for (int i = 0; i < 300; ++i) {
        GameObject* b = CreatePrimitive(PrimitiveType::Cube, i % 3 ? concrete : glass);
        float x = (i % 2 ? 1.0f : -1.0f) * (12.0f + static_cast<float>((i / 2) % 3) * 9.0f);
        float z = -150.0f + static_cast<float>(i / 6) * 6.0f;
        float h = 4.0f + static_cast<float>(i % 7) * 2.0f;
        b->transform()->SetPosition(Vector3(x, h * 0.5f, z));
        b->transform()->SetLocalScale(Vector3(7, h, 5));
    }
    for (int i = 0; i < 40; ++i) {
        GameObject* car = CreatePrimitive(PrimitiveType::Cube);
        car->GetComponent<MeshRenderer>()->material()->SetColor(Color(0.2f + 0.02f * i, 0.3f, 0.9f - 0.02f * i));
        car->transform()->SetPosition(Vector3(i % 2 ? 2.0f : -2.0f, 0.7f, -100.0f + 5.0f * i));
        car->transform()->SetLocalScale(Vector3(1.8f, 1.4f, 4.0f));
        vehicles.push_back(car->transform());
    }
}

void RenderCity(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Runtime rt;
    Platform::OffscreenSurface surface;
    if (!surface.Create(w, h)) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    std::vector<Transform*> vehicles;
    BuildCity(vehicles, state.range(2) != 0);
    rt.RunFrames(1);
    surface.Render(rt);  // first frame uploads meshes and compiles nothing more
    for (auto _ : state) {
        for (Transform* t : vehicles) t->Translate(Vector3(0, 0, 0.3f));
        surface.Render(rt);
    }
    state.counters["drawCalls"] = surface.backend().stats().drawCalls;
    state.counters["instances"] = surface.backend().stats().meshInstances;
    state.counters["culled"] = surface.backend().stats().culled;
}

// The baseline of a frame: a camera and nothing to draw (clear, present, read back).
void BM_RenderEmptyFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Runtime rt;
    Platform::OffscreenSurface surface;
    if (!surface.Create(w, h)) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->AddComponent<Camera>();
    rt.RunFrames(1);
    surface.Render(rt);
    for (auto _ : state) surface.Render(rt);
}
BENCHMARK(BM_RenderEmptyFrame)->Args({450, 800})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderCity340Boxes(benchmark::State& state) { RenderCity(state); }
// Args: width, height, wide (1: a camera that sees every box; 0: the game's diagonal long lens).
BENCHMARK(BM_RenderCity340Boxes)
    ->Args({450, 800, 0})
    ->Args({450, 800, 1})
    ->Args({1080, 1920, 0})
    ->Args({1080, 1920, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
