// A perspective (or orthographic) camera: looks along its transform's +z in the left-handed world.
// Projection, world-to-screen and screen-to-ray are pure maths on the transform and Engine::Screen,
// so they give the same numbers headless and windowed for the same screen size.
#pragma once
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"

namespace Engine {

struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};  // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

// How a physical camera's sensor is fitted to the screen's aspect.
enum class GateFitMode {
    None,        // the sensor's height sets the vertical angle (the image is stretched to the screen)
    Vertical,    // the sensor's height fills the screen's height
    Horizontal,  // the sensor's width fills the screen's width
    Fill,        // the sensor fills the screen (the longer side is cropped)
    Overscan,    // the whole sensor is visible (the screen shows more than the sensor)
};

class Camera : public Component {
public:
    const char* TypeName() const override { return "Camera"; }
    void OnEnable() override;
    void OnDisable() override;

    // The enabled camera tagged "MainCamera" (the first one made); any enabled camera when none is
    // tagged; null when there is none.
    static Camera* main();
    static Camera* Main() { return main(); }
    // Enabled cameras of the current runtime, by ascending depth then creation.
    static std::vector<Camera*> allCameras();

    // Vertical field of view in degrees (derived from the physical properties when they are on).
    float fieldOfView() const;
    // Sets the vertical angle; a physical camera keeps its sensor and changes its focal length.
    void SetFieldOfView(float degrees);
    float nearClipPlane() const { return near_; }
    void SetNearClipPlane(float v) { near_ = v; }
    float farClipPlane() const { return far_; }
    void SetFarClipPlane(float v) { far_ = v; }
    bool orthographic() const { return orthographic_; }
    void SetOrthographic(bool v) { orthographic_ = v; }
    float orthographicSize() const { return orthoSize_; }  // half the view height in world units
    void SetOrthographicSize(float v) { orthoSize_ = v; }
    float depth() const { return depth_; }
    void SetDepth(float d) { depth_ = d; }
    CameraClearFlags clearFlags() const { return clearFlags_; }
    void SetClearFlags(CameraClearFlags f) { clearFlags_ = f; }
    const Color& backgroundColor() const { return background_; }
    void SetBackgroundColor(const Color& c) { background_ = c; }
    // Normalised viewport rectangle on the screen, (0,0,1,1) by default.
    const Rect& rect() const { return rect_; }
    void SetRect(const Rect& r) { rect_ = r; }
    // Bit per GameObject layer drawn by this camera.
    uint32_t cullingMask() const { return cullingMask_; }
    void SetCullingMask(uint32_t m) { cullingMask_ = m; }

    // Physical camera: field of view from focal length and sensor size (millimetres):
    // angle = 2 * atan(sensor / (2 * focalLength)) on the side chosen by the gate fit.
    bool usePhysicalProperties() const { return physical_; }
    void SetUsePhysicalProperties(bool v) { physical_ = v; }
    float focalLength() const { return focalLength_; }
    void SetFocalLength(float mm);
    const Vector2& sensorSize() const { return sensorSize_; }
    void SetSensorSize(const Vector2& mm) { sensorSize_ = mm; }
    GateFitMode gateFit() const { return gateFit_; }
    void SetGateFit(GateFitMode g) { gateFit_ = g; }
    // Off-centre view of a physical camera, in fractions of the view: (0.1, 0) looks a tenth of
    // the view's width to the right without turning (what was at the centre moves to x = 0.4).
    const Vector2& lensShift() const { return lensShift_; }
    void SetLensShift(const Vector2& shift) { lensShift_ = shift; }
    // Switches to physical properties in one call.
    void SetPhysical(float focalMm, const Vector2& sensorMm = {36.0f, 24.0f},
                     GateFitMode gateFit = GateFitMode::Horizontal);

    // Viewport of this camera on the screen, in pixels.
    Rect pixelRect() const;
    float aspect() const;

    // Camera space: +x right, +y up, +z forward (left-handed), world units.
    Matrix4 worldToCameraMatrix() const;
    // Camera space to OpenGL clip space (z in [-1, 1] from near to far).
    Matrix4 projectionMatrix() const;

    // Screen: pixels, origin at the bottom left; z = distance in front of the camera along its
    // forward axis (negative behind it). Viewport: the same normalised to 0..1 over pixelRect.
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    // The camera's world-to-screen map as it stands now, for projecting several points: each gives
    // exactly what WorldToScreenPoint gives while the camera and the screen stay as they are.
    struct ScreenProjection {
        Matrix4 worldToCamera;
        Matrix4 projection;
        Rect pixels;
        Vector3 WorldToScreenPoint(const Vector3& world) const;
    };
    ScreenProjection CurrentScreenProjection() const;
    // Points at depth z in front of the camera.
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // Ray from the near plane through the point (z ignored).
    Ray ViewportPointToRay(const Vector3& viewport) const;
    Ray ScreenPointToRay(const Vector3& screen) const;

    // Pure helper: the vertical angle (degrees) of a physical camera for an aspect (width/height).
    static float PhysicalVerticalFov(float focalMm, const Vector2& sensorMm, GateFitMode fit, float aspect);

private:
    Vector3 ViewportToCamera(float vx, float vy, float z) const;

    float fov_ = 60.0f;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    bool orthographic_ = false;
    float orthoSize_ = 5.0f;
    float depth_ = 0.0f;
    CameraClearFlags clearFlags_ = CameraClearFlags::SolidColor;
    Color background_{0.19f, 0.30f, 0.47f, 1.0f};
    Rect rect_{0, 0, 1, 1};
    uint32_t cullingMask_ = 0xFFFFFFFFu;
    bool physical_ = false;
    float focalLength_ = 50.0f;
    Vector2 sensorSize_{36.0f, 24.0f};
    Vector2 lensShift_{0.0f, 0.0f};
    GateFitMode gateFit_ = GateFitMode::Horizontal;
};

}  // namespace Engine
