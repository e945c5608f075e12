// The per-runtime registry of what the renderer draws: enabled cameras, lights, renderers,
// particle systems and trails, in the order they were enabled, plus the scene's render settings
// (ambient light, fog). Components add and remove themselves in OnEnable / OnDisable.
#pragma once
#include <algorithm>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Runtime.h"

namespace Engine {

class Camera;
class Light;
class Renderer;
class ParticleSystem;
class TrailRenderer;

struct RenderSettings {
    Color ambientLight{0.35f, 0.37f, 0.42f, 1.0f};
    bool fog = false;
    Color fogColor{0.6f, 0.7f, 0.8f, 1.0f};
    float fogStartDistance = 100.0f;
    float fogEndDistance = 600.0f;

    // The settings of the current runtime.
    static RenderSettings& Current();
};

class RenderWorld : public Service {
public:
    explicit RenderWorld(Runtime&) {}
    static RenderWorld& Of(Runtime& rt) { return rt.GetService<RenderWorld>(); }
    static RenderWorld& Current() { return Runtime::Current()->GetService<RenderWorld>(); }

    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    std::vector<Renderer*> renderers;
    std::vector<ParticleSystem*> particles;
    std::vector<TrailRenderer*> trails;
    RenderSettings settings;

    template <class T> static void Add(std::vector<T*>& list, T* item) {
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    }
    template <class T> static void Remove(std::vector<T*>& list, T* item) {
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
};

}  // namespace Engine
