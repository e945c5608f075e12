// The warning arrows of fast cross traffic: one blinking arrow per lane, shown for the second
// before a super car, motor bike or police car enters it, pointing along the lane from the side it
// comes from.
#pragma once
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Routine.h"
#include "Engine/Rx/Disposable.h"
#include "Engine/Templates/Templates.h"
#include "Game/Run/GameSceneEnums.h"

namespace Engine::UI {
class Image;
}

namespace Mirth::Game {

// One world anchor per obstacle lane, in lane order.
struct ObstacleUiSettings {
    std::vector<Engine::Vector3> arrowSpawnPos;
};

class ObstacleUiManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.ObstacleUiManager";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* YellowAnimation = "Yellow";
    static constexpr const char* PoliceAnimation = "Police";
    // Blink: alpha = |sin(BlinkRate * game time)|.
    static constexpr float BlinkRate = 5.0f;
    static constexpr float DiagonalTilt = -15.0f;

    // Makes one hidden arrow per anchor; every arrow stops when the run reaches GameEnd.
    void Initialize(const ObstacleUiSettings& settings);
    void StartHighSpeedVehicleAnimation(int idx, bool isFromRight, GameSceneEnums::ObstacleType type);
    // Stops and hides lane idx's arrow.
    void StopHighSpeedVehicleAnimation(int idx);

    // "Yellow" for super cars and motor bikes, "Police" for police cars; any other type is
    // logged and answered with "Police".
    static std::string GetArrowAnimationName(GameSceneEnums::ObstacleType type);
    // The arrow's world point: the lane's anchor with x at +|posX| from the right, -|posX| else.
    Engine::Vector3 ArrowWorldPoint(int idx, bool isFromRight) const;
    // The arrow's turn on screen, degrees.
    static float ArrowAngle(bool isFromRight);

    const std::vector<Engine::UI::Image*>& Arrows() const { return arrows; }
    bool IsBlinking(int idx) const;
    // The animation state lane idx's arrow last played ("" before any).
    const std::string& ArrowAnimation(int idx) const;

    void OnDestroy() override;
    // "arrowParent" (transform), "arrowTemplate" (template), "arrowAnimatorController" (address
    // of the controller with the "Yellow" and "Police" states), "posX".
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Transform* arrowParent = nullptr;
    Engine::TemplateRef arrowTemplate;
    std::string arrowAnimatorController;
    ObstacleUiSettings settings;
    std::vector<Engine::UI::Image*> arrows;
    std::vector<Engine::RoutineId> arrowCoroutins;
    float posX = 9.0f;

private:
    Engine::Routine StartArrowAnimation(int idx, bool isFromRight, std::string animationName);
    bool ValidLane(int idx) const { return idx >= 0 && idx < static_cast<int>(arrows.size()); }
    std::vector<std::string> playing_;
    Engine::Rx::Disposable phaseSubscription_;
};

}  // namespace Mirth::Game
