/*
 * Moves a label's rect to the screen projection of a world point or a followed object.
 */
#include "Engine/UI/WorldLabel.h"

#include "Engine/Core/GameObject.h"

#include "Engine/Render/Camera.h"

namespace Engine::UI {

bool WorldLabel::Place() {
    Vector3 world = world_;
    if (hasTarget_) {
        GameObject* t = target_.Get();
        // A target that is gone returns false and leaves the label where it was.
        if (!t) return false;
        world = t->transform()->position();
    }
    world += offset_;
    Vector3 screen;
    if (projection_) {
        screen = projection_(world);
    } else {
        Camera* cam = Camera::main();
        if (!cam) return false;
        screen = cam->WorldToScreenPoint(world);
    }
    // The rect is still moved when the point is behind the camera; behind_ only records it.
    behind_ = screen.z < 0.0f;
    EnsureRect(gameObject())->SetScreenPosition({screen.x, screen.y});
    return true;
}

}  // namespace Engine::UI
