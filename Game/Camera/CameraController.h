// The game camera: slides along the map's long axis (world z) by as much as the taxi moved, stops
// when the map's far (or, driving back, near) end comes into view, in one of three layouts chosen
// by GameSceneCommonInfo::cameraMode. Driven by the scene controller after every frame's updates.
#pragma once
#include <cstdint>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Object.h"
#include "Engine/Render/Camera.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/MapData.h"
#include "Game/Run/GameSceneCommonInfo.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class CameraController : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.CameraController";
    const char* TypeName() const override { return TypeFullName; }

    // The diagonal layout: a high, angled, long-lens view.
    class DiagonalCameraSettings {
    public:
        const Engine::Vector3 InitPosition{80.0f, 200.0f, 0.0f};
        const Engine::Quaternion InitRotation = Engine::Euler(40.0f, -20.0f, 0.0f);
        const float FarTurningPointZ = 185.0f;
        const float NearTurningPointZ = -40.0f;
        const float FocalLength = 300.0f;  // millimetres of a physical camera
    };

    // Fields, in the order the scene data gives them.
    Engine::Camera* camera = nullptr;
    const MapData* mapData = nullptr;
    Engine::Transform* characterTransform = nullptr;
    Engine::Vector3 olpPlayerPos{0.0f};
    bool isForward = true;
    float distanceFromPlayer = -200.0f;
    float defaultPosX = 0.0f;

    // The camera asset's sensor for the diagonal layout (millimetres), how it is fitted to the
    // screen (horizontal: the sensor's width fills the portrait screen's width on any phone) and
    // its lens shift (fractions of the view), which centres both legs of the loop without turning
    // the camera away from the pose the layout gives it.
    Engine::Vector2 diagonalSensorSize{80.0f, 142.2f};
    Engine::GateFitMode diagonalGateFit = Engine::GateFitMode::Horizontal;
    Engine::Vector2 diagonalLensShift{0.0f, 0.0f};

    // Keeps the map and the taxi; listens to check point 0 (isForward = true) and to the turning
    // point (isForward = false); sets up the layout.
    void Initialize(Engine::Transform* character, const MapData& mapData);
    // Places the camera on the taxi's z (-200 in the diagonal layout, +7 otherwise).
    void PreStart();
    // Follows by phase.
    void DoLateUpdate();
    // Puts the camera beside the taxi after a continue.
    void SetContinueDefaultPos();
    void UpdateCameraPositionRestTime();
    void UpdateCameraPositionReturnTime();

    // The standard following: slide by the taxi's z step unless the map's end is in view.
    void UpdateCameraPosition();
    // Whether the standard following holds still this frame (the edge point is on screen).
    bool IsHold() const;

    GameSceneCommonInfo::CameraAngle Layout() const { return layout_; }

    void OnDestroy() override;
    void ReadFields(Engine::TemplateFieldReader& r);

private:
    void Unsubscribe();

    GameSceneCommonInfo::CameraAngle layout_ = GameSceneCommonInfo::CameraAngle::Diagonal;
    Engine::Handle<CheckPoint> checkPoint0_;
    Engine::Handle<CheckPoint> turnPoint_;
    std::uint64_t checkPoint0Id_ = 0;
    std::uint64_t turnPointId_ = 0;
};

// Registers CameraController with the template registry ("Mirth.Game.CameraController").
void RegisterCameraComponents();

}  // namespace Mirth::Game
