// Keeps a UI element at the screen point of a world position: each LateUpdate it projects the
// position (a target's, plus an offset) with a world-to-screen function and places its pivot there.
#pragma once
#include <functional>

#include "Engine/Core/Component.h"
#include "Engine/UI/RectTransform.h"

namespace Engine::UI {

class WorldLabel : public Component {
public:
    // World point to screen pixels (x, y; z is the depth, negative behind the camera).
    using Projection = std::function<Vector3(const Vector3&)>;

    const char* TypeName() const override { return "WorldLabel"; }
    void LateUpdate() override { Place(); }

    // Without one the main camera's WorldToScreenPoint is used (looked up at each placement).
    void SetProjection(Projection p) { projection_ = std::move(p); }
    // Follow an object (its position plus the offset), or a fixed world point when none.
    void SetTarget(GameObject* target) { target_ = target; hasTarget_ = target != nullptr; }
    void SetWorldPosition(const Vector3& p) { world_ = p; hasTarget_ = false; target_ = {}; }
    void SetOffset(const Vector3& o) { offset_ = o; }
    // True when the last placed point was behind the camera (projected depth below 0).
    bool behindCamera() const { return behind_; }

    // Places the element now; false (element left where it is) when the target is gone or
    // there is neither a projection nor a main camera.
    bool Place();

private:
    Projection projection_;
    Handle<GameObject> target_;
    bool hasTarget_ = false;
    Vector3 world_{0, 0, 0};
    Vector3 offset_{0, 0, 0};
    bool behind_ = false;
};

}  // namespace Engine::UI
