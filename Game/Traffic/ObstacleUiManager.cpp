/*
 * Warns of fast vehicles with one blinking arrow per lane. Initialize builds the hidden arrows
 * from a template and subscribes to the game phase; afterwards a start call runs one routine per
 * lane that blinks and places its arrow each frame, until a stop call, the GameEnd phase or the
 * arrow's destruction ends it. The arrows, routine ids and animation names are parallel lists
 * indexed by lane, so a lane index means nothing until Initialize has sized them.
 */
#include "Game/Traffic/ObstacleUiManager.h"

#include <cmath>

#include "Engine/Animation/Animator.h"
#include "Engine/Animation/AnimatorController.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Render/Camera.h"
#include "Engine/Rx/Rx.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/RectTransform.h"
#include "Framework/Core/QKDebug.h"
#include "Game/Run/GameSceneCommonInfo.h"

namespace Mirth::Game {

namespace {

using ObstacleType = GameSceneEnums::ObstacleType;

// Without a main camera the arrow simply keeps its last screen position.
void MoveToScreenPointOf(Engine::UI::Image* arrow, const Engine::Vector3& world) {
    Engine::Camera* camera = Engine::Camera::main();
    if (!camera || !arrow) return;
    Engine::Vector3 p = camera->WorldToScreenPoint(world);
    Engine::UI::EnsureRect(arrow->gameObject())->SetScreenPosition({p.x, p.y});
}

}  // namespace

std::string ObstacleUiManager::GetArrowAnimationName(ObstacleType type) {
    switch (type) {
        case ObstacleType::SuperCar:
        case ObstacleType::MotorBike:
            return YellowAnimation;
        case ObstacleType::PoliceCar:
            return PoliceAnimation;
        default:
            QK::QKDebug::LogWarning("想定していないタイプが選択されました type = " + std::to_string(static_cast<int>(type)));
            return PoliceAnimation;
    }
}

void ObstacleUiManager::Initialize(const ObstacleUiSettings& s) {
    // Old routines are stopped before the lists are refilled, because their ids are lost
    // afterwards and the routines would go on driving the old arrows.
    for (std::size_t i = 0; i < arrowCoroutins.size(); ++i) StopHighSpeedVehicleAnimation(static_cast<int>(i));
    for (auto* arrow : arrows) {
        if (arrow) Engine::Destroy(arrow->gameObject());
    }
    settings = s;
    const std::size_t n = settings.arrowSpawnPos.size();
    // All three lists get the same length, since ValidLane checks an index against arrows only and
    // the other two are then indexed with it unchecked.
    arrows.assign(n, nullptr);
    arrowCoroutins.assign(n, 0);
    playing_.assign(n, std::string());

    std::shared_ptr<const Engine::AnimatorController> controller;
    if (!arrowAnimatorController.empty()) {
        std::string error;
        controller = Engine::AnimatorController::Load(arrowAnimatorController, &error);
        if (!controller) Engine::Log::Error("ObstacleUiManager: arrow animator " + arrowAnimatorController + ": " + error);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!arrowTemplate) {
            Engine::Log::Error("ObstacleUiManager: no arrow template; fast vehicles come unannounced");
            // The remaining entries stay null. Those lanes still count as valid, but a start call
            // returns without running a routine.
            break;
        }
        std::string error;
        Engine::GameObject* object = Engine::Templates::Instantiate(arrowTemplate.tpl, arrowParent ? arrowParent : transform(), &error);
        auto* image = object ? object->GetComponent<Engine::UI::Image>() : nullptr;
        if (!image) {
            Engine::Log::Error("ObstacleUiManager: the arrow template " + arrowTemplate.address + " gives no image " + error);
            if (object) Engine::Destroy(object);
            // Skipping leaves a null at this index rather than shortening the list, so later
            // arrows still match their lanes.
            continue;
        }
        object->SetName("Arrow" + std::to_string(i));
        if (controller) {
            auto* animator = object->GetComponent<Engine::Animator>();
            if (!animator) animator = object->AddComponent<Engine::Animator>();
            animator->SetController(controller);
            for (const char* child : {"Caution", "Siren"}) {
                Engine::GameObject* target = nullptr;
                for (Engine::Transform* c : object->transform()->children()) {
                    // Only direct children are searched, and if two share the name the last one
                    // wins. A template without the child just gets no colour binding for it.
                    if (c->gameObject()->name() == child) target = c->gameObject();
                }
                auto* childImage = target ? target->GetComponent<Engine::UI::Image>() : nullptr;
                if (!childImage) continue;
                Engine::Handle<Engine::UI::Image> h(childImage);
                // The callback holds a handle instead of the raw pointer, so a colour update that
                // arrives after the badge is destroyed does nothing.
                animator->BindColor(child, [h](const Engine::Color& c) {
                    if (auto* img = h.Get()) img->SetColor(c);
                });
            }
        }
        arrows[i] = image;
        MoveToScreenPointOf(image, settings.arrowSpawnPos[i]);
        object->SetActive(false);
    }

    // Dropping the earlier subscription keeps a repeated Initialize from leaving two handlers for
    // the same phase change.
    if (phaseSubscription_) phaseSubscription_->Dispose();
    Engine::Handle<ObstacleUiManager> self(this);
    phaseSubscription_ = GameSceneCommonInfo::Instance()
                             ->Phase()
                             .AsObservable()
                             .Where([](const GameSceneEnums::Phase& p) { return p == GameSceneEnums::Phase::GameEnd; })
                             .Subscribe([self](const GameSceneEnums::Phase&) {
                                 // The handler looks the component up through its handle, as the
                                 // phase stream belongs to a shared object and may outlive it.
                                 ObstacleUiManager* m = self.Get();
                                 if (!m) return;
                                 for (std::size_t i = 0; i < m->arrows.size(); ++i)
                                     m->StopHighSpeedVehicleAnimation(static_cast<int>(i));
                             });
    Engine::Rx::AddTo(phaseSubscription_, this);
}

void ObstacleUiManager::StartHighSpeedVehicleAnimation(int idx, bool isFromRight, ObstacleType type) {
    if (!ValidLane(idx)) {
        Engine::Log::Warning("ObstacleUiManager: no arrow for lane " + std::to_string(idx));
        return;
    }
    // Stopping first keeps each lane to a single routine; a second start for the same lane
    // restarts the warning with the new side and type.
    StopHighSpeedVehicleAnimation(idx);
    if (!arrows[static_cast<std::size_t>(idx)]) return;
    arrowCoroutins[static_cast<std::size_t>(idx)] =
        StartRoutine(StartArrowAnimation(idx, isFromRight, GetArrowAnimationName(type)));
}

void ObstacleUiManager::StopHighSpeedVehicleAnimation(int idx) {
    if (!ValidLane(idx)) return;
    const auto i = static_cast<std::size_t>(idx);
    // Zero means that no routine was started. The id is cleared after the stop so that it is not
    // used a second time.
    if (arrowCoroutins[i] != 0) StopRoutine(arrowCoroutins[i]);
    arrowCoroutins[i] = 0;
    if (arrows[i]) arrows[i]->gameObject()->SetActive(false);
}

bool ObstacleUiManager::IsBlinking(int idx) const {
    if (!ValidLane(idx)) return false;
    const auto i = static_cast<std::size_t>(idx);
    // A non-zero id can remain after its routine has ended by itself, so the running check is
    // needed as well.
    return arrowCoroutins[i] != 0 && IsRoutineRunning(arrowCoroutins[i]);
}

const std::string& ObstacleUiManager::ArrowAnimation(int idx) const {
    static const std::string none;
    return ValidLane(idx) ? playing_[static_cast<std::size_t>(idx)] : none;
}

Engine::Vector3 ObstacleUiManager::ArrowWorldPoint(int idx, bool isFromRight) const {
    Engine::Vector3 p = ValidLane(idx) ? settings.arrowSpawnPos[static_cast<std::size_t>(idx)] : Engine::Vector3(0.0f);
    // The sign of posX is dropped, so the side depends on isFromRight alone: 9 and -9 both give x
    // = 9 from the right and -9 from the left.
    p.x = isFromRight ? std::fabs(posX) : -std::fabs(posX);
    return p;
}

float ObstacleUiManager::ArrowAngle(bool isFromRight) {
    float angle = isFromRight ? 90.0f : -90.0f;
    // The tilt is added with the same sign for both sides: from the right 90 - 15 = 75 degrees,
    // from the left -90 - 15 = -105.
    if (GameSceneCommonInfo::Instance()->cameraMode == GameSceneCommonInfo::CameraAngle::Diagonal) angle += DiagonalTilt;
    return angle;
}

Engine::Routine ObstacleUiManager::StartArrowAnimation(int idx, bool isFromRight, std::string animationName) {
    const auto i = static_cast<std::size_t>(idx);
    // The handle lets the loop below notice that the arrow was destroyed between frames and end by
    // itself.
    Engine::Handle<Engine::UI::Image> arrow(arrows[i]);
    if (!arrow) co_return;
    arrow->gameObject()->SetActive(true);
    playing_[i] = animationName;
    if (auto* animator = arrow->GetComponent<Engine::Animator>()) animator->Play(animationName);
    // The world point is fixed for the whole warning, while its screen position is worked out
    // again each frame so that the arrow follows a moving camera.
    const Engine::Vector3 world = ArrowWorldPoint(idx, isFromRight);
    arrow->transform()->SetLocalEulerAngles({0.0f, 0.0f, ArrowAngle(isFromRight)});
    std::vector<Engine::Handle<Engine::UI::Image>> parts;
    // The images are gathered once per start, so one added under the arrow later does not blink
    // until the next start.
    for (auto* image : arrow->gameObject()->GetComponentsInChildren<Engine::UI::Image>()) parts.emplace_back(image);
    while (arrow) {
        // The arrow and its badges blink together, each keeping its colour.
        const float alpha = std::fabs(std::sin(BlinkRate * Engine::Time::time()));
        // With a rate of 5 the alpha falls to zero every pi / 5, about 0.63 seconds. It depends on
        // the global game time and not on the start, so all visible arrows blink in step.
        for (auto& part : parts) {
            if (auto* image = part.Get()) {
                Engine::Color c = image->color();
                c.a = alpha;
                image->SetColor(c);
            }
        }
        MoveToScreenPointOf(arrow.Get(), world);
        co_await Engine::NextFrame{};
    }
}

void ObstacleUiManager::OnDestroy() {
    if (phaseSubscription_) phaseSubscription_->Dispose();
}

void ObstacleUiManager::ReadFields(Engine::TemplateFieldReader& r) {
    // With a null arrowParent, Initialize places the arrows under this component's own transform.
    r.OptionalRef("arrowParent", arrowParent);
    r.Template("arrowTemplate", arrowTemplate);
    r.Optional("arrowAnimatorController", arrowAnimatorController);
    r.Optional("posX", posX);
}

}  // namespace Mirth::Game
