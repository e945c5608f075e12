// Camera projection: world-to-screen/viewport, rays back from the screen, the physical camera.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Render/Camera.h"

using namespace Engine;

namespace {

struct CameraFixture : ::testing::Test {
    Runtime rt;  // 750 x 1334 virtual screen
    Camera* cam = nullptr;
    void SetUp() override {
        GameObject* go = GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        cam = go->AddComponent<Camera>();
        cam->SetFieldOfView(60.0f);
    }
};

TEST_F(CameraFixture, PointsProjectLeftHandedWithBottomLeftOrigin) {
    cam->transform()->SetPosition(Vector3(10, 2, -5));
    cam->transform()->SetEulerAngles(Vector3(0, 90, 0));  // looking along +x; its right is -z
    Vector3 ahead = cam->WorldToScreenPoint(Vector3(30, 2, -5));
    EXPECT_NEAR(ahead.x, 375.0f, 1e-3f);
    EXPECT_NEAR(ahead.y, 667.0f, 1e-3f);
    EXPECT_NEAR(ahead.z, 20.0f, 1e-4f);

    Vector3 right = cam->WorldToScreenPoint(Vector3(30, 2, -8));
    EXPECT_GT(right.x, 375.0f);
    Vector3 up = cam->WorldToScreenPoint(Vector3(30, 5, -5));
    EXPECT_GT(up.y, 667.0f);
    Vector3 behind = cam->WorldToScreenPoint(Vector3(0, 2, -5));
    EXPECT_LT(behind.z, 0.0f);
}

TEST_F(CameraFixture, ViewportEdgesMatchTheFieldOfView) {
    // At distance d the top edge is d * tan(fov/2) above the axis, the right edge aspect times that.
    float d = 10.0f, t = std::tan(30.0f * Deg2Rad);
    float aspect = 750.0f / 1334.0f;
    Vector3 top = cam->WorldToViewportPoint(Vector3(0, d * t, d));
    EXPECT_NEAR(top.x, 0.5f, 1e-5f);
    EXPECT_NEAR(top.y, 1.0f, 1e-4f);
    Vector3 corner = cam->WorldToViewportPoint(Vector3(-d * t * aspect, -d * t, d));
    EXPECT_NEAR(corner.x, 0.0f, 1e-4f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-4f);

    // Another screen size changes the aspect: same point, other viewport x.
    rt.screen().width = 1334;
    rt.screen().height = 750;
    Vector3 wide = cam->WorldToViewportPoint(Vector3(-d * t * aspect, 0, d));
    EXPECT_GT(wide.x, 0.2f);
}

TEST_F(CameraFixture, ScreenRaysAndViewportPointsInvertProjection) {
    cam->transform()->SetPosition(Vector3(3, 40, -20));
    cam->transform()->SetEulerAngles(Vector3(40, -20, 0));
    const Vector3 points[] = {{0, 0, 0}, {5, 1, 12}, {-8, 0, 30}};
    for (const Vector3& p : points) {
        Vector3 s = cam->WorldToScreenPoint(p);
        Ray ray = cam->ScreenPointToRay(s);
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
        float along = glm::dot(p - ray.origin, ray.direction);
        Vector3 closest = ray.GetPoint(along);
        EXPECT_LT(glm::length(closest - p), 1e-3f) << p.x << "," << p.y << "," << p.z;
        Vector3 back = cam->ScreenToWorldPoint(s);
        EXPECT_LT(glm::length(back - p), 1e-3f);
    }
}

// The projection taken once maps each point exactly as the camera itself does, perspective and
// orthographic, on a part of the screen.
TEST_F(CameraFixture, ATakenProjectionMapsPointsExactlyAsTheCamera) {
    cam->transform()->SetPosition(Vector3(3, 40, -20));
    cam->transform()->SetEulerAngles(Vector3(40, -20, 0));
    cam->SetRect({0.1f, 0.2f, 0.5f, 0.7f});
    const Vector3 points[] = {{0, 0, 0}, {5, 1, 12}, {-8, 0, 30}, {3, 40, -21}};
    for (bool ortho : {false, true}) {
        cam->SetOrthographic(ortho);
        const Camera::ScreenProjection view = cam->CurrentScreenProjection();
        for (const Vector3& p : points) {
            const Vector3 a = cam->WorldToScreenPoint(p), b = view.WorldToScreenPoint(p);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.z, b.z);
        }
    }
}

TEST_F(CameraFixture, PhysicalCameraFovFromFocalLengthAndSensor) {
    const float aspect = 750.0f / 1334.0f;
    struct Case {
        GateFitMode fit;
        float expected;  // vertical degrees
    };
    const float vertical = 2.0f * std::atan(24.0f / 600.0f) * Rad2Deg;            // ~4.58
    const float horizontal = 2.0f * std::atan(36.0f / (600.0f * aspect)) * Rad2Deg;  // width fills
    const Case cases[] = {{GateFitMode::Vertical, vertical},
                          {GateFitMode::None, vertical},
                          {GateFitMode::Horizontal, horizontal},
                          {GateFitMode::Fill, vertical},       // portrait: heights match, width cropped
                          {GateFitMode::Overscan, horizontal}};  // whole sensor in view
    for (const Case& c : cases) {
        cam->SetPhysical(300.0f, Vector2(36, 24), c.fit);
        EXPECT_NEAR(cam->fieldOfView(), c.expected, 1e-3f) << static_cast<int>(c.fit);
    }
    EXPECT_NEAR(vertical, 4.58f, 0.01f);

    // Setting the angle on a physical camera moves the focal length, not the sensor.
    cam->SetPhysical(300.0f, Vector2(36, 24), GateFitMode::Vertical);
    cam->SetFieldOfView(2.0f * std::atan(24.0f / 100.0f) * Rad2Deg);
    EXPECT_NEAR(cam->focalLength(), 50.0f, 1e-2f);
    EXPECT_EQ(cam->sensorSize(), Vector2(36, 24));

    // A long lens narrows the view: a point near the edge of a 60-degree view leaves the screen.
    Vector3 p(0, 3, 10);
    cam->SetUsePhysicalProperties(false);
    cam->SetFieldOfView(60.0f);
    EXPECT_LT(cam->WorldToViewportPoint(p).y, 1.0f);
    cam->SetPhysical(300.0f);
    EXPECT_GT(cam->WorldToViewportPoint(p).y, 1.0f);
}

TEST_F(CameraFixture, LensShiftMovesTheViewWithoutTurningAndRaysFollowIt) {
    cam->transform()->SetPosition(Vector3(0, 0, 0));
    cam->SetPhysical(50.0f, Vector2(36, 64), GateFitMode::Horizontal);
    const Vector3 ahead(0, 0, 20), offside(3, -2, 20);
    const Vector3 centred = cam->WorldToViewportPoint(offside);
    cam->SetLensShift(Vector2(0.1f, -0.05f));
    // Looking a tenth of the width right and a twentieth of the height down.
    Vector3 v = cam->WorldToViewportPoint(ahead);
    EXPECT_NEAR(v.x, 0.4f, 1e-5f);
    EXPECT_NEAR(v.y, 0.55f, 1e-5f);
    Vector3 w = cam->WorldToViewportPoint(offside);
    EXPECT_NEAR(w.x, centred.x - 0.1f, 1e-5f);
    EXPECT_NEAR(w.y, centred.y + 0.05f, 1e-5f);
    // Back from the viewport: the point and a ray through it.
    Vector3 back = cam->ViewportToWorldPoint(Vector3(w.x, w.y, 20.0f));
    EXPECT_NEAR(back.x, offside.x, 1e-4f);
    EXPECT_NEAR(back.y, offside.y, 1e-4f);
    Ray ray = cam->ViewportPointToRay(Vector3(w.x, w.y, 0.0f));
    Vector3 onRay = ray.origin + ray.direction * ((offside.z - ray.origin.z) / ray.direction.z);
    EXPECT_NEAR(onRay.x, offside.x, 1e-3f);
    EXPECT_NEAR(onRay.y, offside.y, 1e-3f);
    // Only a physical camera shifts.
    cam->SetUsePhysicalProperties(false);
    EXPECT_NEAR(cam->WorldToViewportPoint(ahead).x, 0.5f, 1e-5f);
}

TEST_F(CameraFixture, MainPrefersTheTaggedEnabledCamera) {
    GameObject* other = GameObject::Create("Other");
    Camera* untagged = other->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), cam);
    cam->SetEnabled(false);
    EXPECT_EQ(Camera::main(), untagged);
    other->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    cam->SetEnabled(true);
    EXPECT_EQ(Camera::main(), cam);
}

}  // namespace
