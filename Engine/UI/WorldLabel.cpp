#include "Engine/UI/WorldLabel.h"

#include "Engine/Core/GameObject.h"

#if TAXI_UI_HAS_RENDER2D
#include "Engine/Render/Camera.h"
#endif

namespace Engine::UI {

bool WorldLabel::Place() {
    Vector3 world = world_;
    if (hasTarget_) {
        GameObject* t = target_.Get();
        if (!t) return false;
        world = t->transform()->position();
    }
    world += offset_;
    Vector3 screen;
    if (projection_) {
        screen = projection_(world);
    } else {
#if TAXI_UI_HAS_RENDER2D
        Camera* cam = Camera::main();
        if (!cam) return false;
        screen = cam->WorldToScreenPoint(world);
#else
        return false;
#endif
    }
    behind_ = screen.z < 0.0f;
    EnsureRect(gameObject())->SetScreenPosition({screen.x, screen.y});
    return true;
}

}  // namespace Engine::UI
