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

    // Called from OnEnable and OnDisable, which the runtime pairs, so an item is listed once.
    template <class T> static void Add(std::vector<T*>& list, T* item) { list.push_back(item); }
    // From the back: a scene is torn down in reverse creation order.
    template <class T> static void Remove(std::vector<T*>& list, T* item) {
        auto it = std::find(list.rbegin(), list.rend(), item);
        if (it != list.rend()) list.erase(std::next(it).base());
    }
};

}  // namespace Engine
