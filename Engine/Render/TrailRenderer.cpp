/*
 * Records and expires trail points each frame; an enabled trail is listed in RenderWorld both as a
 * renderer and as a trail.
 */
#include "Engine/Render/TrailRenderer.h"

#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/RenderWorld.h"

namespace Engine {

void TrailRenderer::OnEnable() {
    Renderer::OnEnable();
    RenderWorld::Add(RenderWorld::Current().trails, this);
}

void TrailRenderer::OnDisable() {
    Renderer::OnDisable();
    RenderWorld::Remove(RenderWorld::Current().trails, this);
}

void TrailRenderer::LateUpdate() {
    float now = Time::time();
    while (!points_.empty() && now - points_.front().time > time_) points_.pop_front();
    // Checked after the trimming, so a trail that stops emitting still loses its old points.
    if (!emitting_) return;
    Vector3 p = transform()->position();
    if (points_.empty() || Distance(points_.back().position, p) >= minVertexDistance_) {
        points_.push_back({p, now});
    }
}

}  // namespace Engine
