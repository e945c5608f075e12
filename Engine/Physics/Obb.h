// Oriented boxes for the trigger pass: separating-axis overlap test and world-space bounds.
// Internal to Engine/Physics.
#pragma once
#include "Engine/Core/Math.h"

namespace Engine::PhysicsDetail {

struct Obb {
    Vector3 center{0.0f};
    Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // unit axes in world space
    Vector3 half{0.0f};

    static Obb FromPose(const Vector3& center, const Quaternion& rotation, const Vector3& half);
    // Half size of the axis-aligned box that holds this one.
    Vector3 AabbHalf() const;
};

// True when the boxes overlap or touch (15-axis separating-axis test).
bool Overlaps(const Obb& a, const Obb& b);

}  // namespace Engine::PhysicsDetail
