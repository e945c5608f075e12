#include "Engine/Render/Camera.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/RenderWorld.h"

namespace Engine {

void Camera::OnEnable() { RenderWorld::Add(RenderWorld::Current().cameras, this); }
void Camera::OnDisable() { RenderWorld::Remove(RenderWorld::Current().cameras, this); }

Camera* Camera::main() {
    Runtime* rt = Runtime::Current();
    if (!rt) return nullptr;
    auto* world = rt->FindService<RenderWorld>();
    if (!world) return nullptr;
    for (Camera* c : world->cameras) {
        if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
    }
    for (Camera* c : world->cameras) {
        if (c->isActiveAndEnabled()) return c;
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    Runtime* rt = Runtime::Current();
    if (!rt) return out;
    if (auto* world = rt->FindService<RenderWorld>()) {
        for (Camera* c : world->cameras) {
            if (c->isActiveAndEnabled()) out.push_back(c);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
    return out;
}

namespace {
// The sensor extent that sets the vertical angle, after fitting the gate to the aspect.
float VerticalSensorExtent(const Vector2& sensor, GateFitMode fit, float aspect) {
    float sensorAspect = sensor.y > 0 ? sensor.x / sensor.y : 1.0f;
    bool horizontal = false;
    switch (fit) {
        case GateFitMode::None:
        case GateFitMode::Vertical: horizontal = false; break;
        case GateFitMode::Horizontal: horizontal = true; break;
        case GateFitMode::Fill: horizontal = aspect > sensorAspect; break;
        case GateFitMode::Overscan: horizontal = aspect <= sensorAspect; break;
    }
    if (horizontal && aspect > 0) return sensor.x / aspect;
    return sensor.y;
}
}  // namespace

float Camera::PhysicalVerticalFov(float focalMm, const Vector2& sensorMm, GateFitMode fit, float aspect) {
    float f = std::max(focalMm, 1e-4f);
    float ext = VerticalSensorExtent(sensorMm, fit, aspect);
    return 2.0f * std::atan(ext / (2.0f * f)) * Rad2Deg;
}

float Camera::fieldOfView() const {
    if (physical_) return PhysicalVerticalFov(focalLength_, sensorSize_, gateFit_, aspect());
    return fov_;
}

void Camera::SetFieldOfView(float degrees) {
    degrees = Clamp(degrees, 1e-5f, 179.0f);
    fov_ = degrees;
    if (physical_) {
        float ext = VerticalSensorExtent(sensorSize_, gateFit_, aspect());
        focalLength_ = ext / (2.0f * std::tan(degrees * 0.5f * Deg2Rad));
    }
}

void Camera::SetFocalLength(float mm) { focalLength_ = std::max(mm, 1e-4f); }

void Camera::SetPhysical(float focalMm, const Vector2& sensorMm, GateFitMode fit) {
    physical_ = true;
    SetFocalLength(focalMm);
    sensorSize_ = sensorMm;
    gateFit_ = fit;
}

Rect Camera::pixelRect() const {
    const ScreenState& s = Runtime::Current()->screen();
    float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    return Rect{rect_.x * w, rect_.y * h, rect_.width * w, rect_.height * h};
}

float Camera::aspect() const {
    Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    Matrix4 rot = glm::mat4_cast(glm::inverse(t->rotation()));
    Matrix4 tr(1.0f);
    tr[3] = Vector4(-t->position(), 1.0f);
    return rot * tr;
}

Matrix4 Camera::projectionMatrix() const {
    Matrix4 p(0.0f);
    float n = near_, f = far_;
    float a = aspect();
    if (orthographic_) {
        p[0][0] = 1.0f / (orthoSize_ * a);
        p[1][1] = 1.0f / orthoSize_;
        p[2][2] = 2.0f / (f - n);
        p[3][2] = -(f + n) / (f - n);
        p[3][3] = 1.0f;
    } else {
        float k = 1.0f / std::tan(fieldOfView() * 0.5f * Deg2Rad);
        p[0][0] = k / a;
        p[1][1] = k;
        p[2][2] = (f + n) / (f - n);
        p[3][2] = -2.0f * f * n / (f - n);
        p[2][3] = 1.0f;
        if (physical_) {
            p[2][0] = -2.0f * lensShift_.x;
            p[2][1] = -2.0f * lensShift_.y;
        }
    }
    return p;
}

namespace {
Vector3 ProjectToViewport(const Matrix4& worldToCamera, const Matrix4& projection, const Vector3& world) {
    Vector4 c = worldToCamera * Vector4(world, 1.0f);
    Vector4 clip = projection * c;
    float w = clip.w;
    if (std::fabs(w) < 1e-7f) w = w < 0 ? -1e-7f : 1e-7f;
    return Vector3(clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, c.z);
}
Vector3 ViewportToPixels(const Rect& r, const Vector3& v) { return Vector3(r.x + v.x * r.width, r.y + v.y * r.height, v.z); }
}  // namespace

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    return ProjectToViewport(worldToCameraMatrix(), projectionMatrix(), world);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Camera::ScreenProjection Camera::CurrentScreenProjection() const {
    return {worldToCameraMatrix(), projectionMatrix(), pixelRect()};
}

Vector3 Camera::ScreenProjection::WorldToScreenPoint(const Vector3& world) const {
    return ViewportToPixels(pixels, ProjectToViewport(worldToCamera, projection, world));
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const { return ViewportToPixels(pixelRect(), v); }

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    Rect r = pixelRect();
    return Vector3(r.width > 0 ? (s.x - r.x) / r.width : 0.0f, r.height > 0 ? (s.y - r.y) / r.height : 0.0f, s.z);
}

Vector3 Camera::ViewportToCamera(float vx, float vy, float z) const {
    float nx = vx * 2.0f - 1.0f, ny = vy * 2.0f - 1.0f;
    float a = aspect();
    if (orthographic_) return Vector3(nx * orthoSize_ * a, ny * orthoSize_, z);
    if (physical_) {
        nx += 2.0f * lensShift_.x;
        ny += 2.0f * lensShift_.y;
    }
    float t = std::tan(fieldOfView() * 0.5f * Deg2Rad);
    return Vector3(nx * z * t * a, ny * z * t, z);
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    const Transform* t = transform();
    return t->position() + t->rotation() * ViewportToCamera(v.x, v.y, v.z);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(const Vector3& v) const {
    const Transform* t = transform();
    Ray ray;
    ray.origin = ViewportToWorldPoint(Vector3(v.x, v.y, near_));
    if (orthographic_) {
        ray.direction = t->forward();
    } else {
        Vector3 local = ViewportToCamera(v.x, v.y, 1.0f);
        ray.direction = glm::normalize(t->rotation() * local);
    }
    return ray;
}

Ray Camera::ScreenPointToRay(const Vector3& s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

}  // namespace Engine
