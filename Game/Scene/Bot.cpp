#include "Game/Scene/Bot.h"

#include <cmath>

#include "Engine/Core/Runtime.h"
#include "Engine/Core/Screen.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Input/Input.h"
#include "Engine/Physics/Physics.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/GameScene.h"
#include "Game/Scene/PlayerObstacleMediatorSide.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Taxi/PlayerInfo.h"
#include "Game/Traffic/ObstacleCharacter.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Traffic/ObstacleUiManager.h"
#include "Game/Traffic/TrafficLight.h"

namespace Mirth::Game {

const char* BotKindName(BotKind kind) {
    switch (kind) {
        case BotKind::Idle: return "idle";
        case BotKind::Careful: return "careful";
        case BotKind::Reckless: return "reckless";
    }
    return "idle";
}

std::optional<BotKind> BotKindFromName(const std::string& name) {
    if (name == "careful") return BotKind::Careful;
    if (name == "reckless") return BotKind::Reckless;
    if (name == "idle") return BotKind::Idle;
    return std::nullopt;
}

namespace {

using Phase = GameSceneEnums::Phase;

// Seen from above: x and z.
Engine::Vector2 Flat(const Engine::Vector3& v) { return {v.x, v.z}; }
float Cross(Engine::Vector2 a, Engine::Vector2 b) { return a.x * b.y - a.y * b.x; }

// Lengths in metres, times in seconds. A crossing further ahead than the stopping reach
// (kReachBase + speed * kReachSeconds) is no concern yet; one the taxi's nose is already in is
// driven through rather than stopped on.
constexpr float kCrossingHalfWidth = 3.5f;
// The taxi's nose is in the lane once the lane's middle is this close ahead of its centre.
constexpr float kNoseInLane = 3.5f;
// Further from the lane's line than this, a vehicle is not driving it (thrown off by a crash).
constexpr float kOffLane = 6.0f;
// Faster than this the taxi slows down for a vehicle waiting at the crossing's stop line, whose
// light may turn at any moment.
constexpr float kCautiousSpeed = 15.0f;
constexpr float kReachSeconds = 1.1f;
constexpr float kReachBase = 8.0f;
// A vehicle is coming when it would reach the crossing within this time (or is on it).
constexpr float kVehicleSeconds = 2.2f;
constexpr float kVehicleBase = 6.0f;
constexpr float kMovingSpeed = 0.5f;
// A vehicle this far short of the crossing, or less, may be past stopping for a light.
constexpr float kRedStopGap = 12.0f;
// Frames the brake stays held after the last sight of traffic, so one frame's gap in the view
// does not let the taxi jump back to speed.
constexpr int64_t kBrakeHoldFrames = 8;

ObstacleManager* Traffic(const GameSceneObjects& scene) {
    auto* side = dynamic_cast<PlayerObstacleMediatorSide*>(scene.traffic);
    if (!side || !side->mediator) return nullptr;
    return side->mediator->obstacleManager;
}

bool TapMode() {
    auto* provider = GameSettingsProvider::Instance();
    return provider && provider->GameSettings().PlayerSettings().IsMode01();
}

}  // namespace

bool Bot::TrafficAhead(const GameSceneObjects& scene) {
    ObstacleManager* traffic = Traffic(scene);
    Engine::Transform* taxi = scene.taxi ? scene.taxi->CharacterTransform() : nullptr;
    if (!traffic || !taxi) return false;
    const Engine::Vector2 taxiPos = Flat(taxi->position());
    Engine::Vector2 heading = Flat(taxi->forward());
    if (glm::length(heading) < 1e-4f) return false;
    heading = glm::normalize(heading);
    float speed = 0.0f;
    if (scene.scene && scene.scene->GetPlayerInfo()) speed = scene.scene->GetPlayerInfo()->CurrentSpeed();
    const float reach = kReachBase + speed * kReachSeconds;

    const auto& lanes = traffic->Lanes();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const ObstacleManager::LaneItem& lane = *lanes[i];
        const auto& ends = lane.data.EdgePoints();
        if (ends.size() < 2 || !ends[0] || !ends[1]) continue;
        const Engine::Vector2 a = Flat(ends[0]->position());
        Engine::Vector2 along = Flat(ends[1]->position()) - a;
        const float laneLength = glm::length(along);
        if (laneLength < 1e-3f) continue;
        along /= laneLength;
        // Where the taxi's heading meets the lane's line.
        const float denom = Cross(heading, along);
        if (std::fabs(denom) < 0.2f) continue;  // running alongside, not across
        const Engine::Vector2 toLane = a - taxiPos;
        const float ahead = Cross(toLane, along) / denom;
        if (ahead < kNoseInLane || ahead > reach + kCrossingHalfWidth) continue;
        const Engine::Vector2 crossing = taxiPos + heading * ahead;

        // A warning arrow: a fast vehicle enters this lane within the second.
        if (traffic->uiManager && traffic->uiManager->IsBlinking(static_cast<int>(i))) return true;
        const TrafficLight* light = lane.data.TrafficLight();
        const bool red = light && light->State() == GameSceneEnums::LightType::Red;
        for (ObstacleChracterBase* v : lane.Vehicles()) {
            if (!v || !v->Rb()) continue;
            const Engine::Vector2 pos = Flat(v->transform()->position());
            const float offset = glm::dot(pos - crossing, along);  // + past the crossing in +along
            const float across = std::fabs(Cross(pos - crossing, along));
            if (across > kOffLane) continue;
            const float velocity = glm::dot(Flat(v->Rb()->velocity()), along);
            const float half = kCrossingHalfWidth + v->BodyLength() * 0.5f;
            if (std::fabs(offset) < half) return true;  // on the crossing now
            const bool coming = (offset < 0.0f && velocity > kMovingSpeed) || (offset > 0.0f && velocity < -kMovingSpeed);
            const float gap = std::fabs(offset) - half;
            if (!coming) {
                if (v->IsStopLine() && gap < kRedStopGap && speed > kCautiousSpeed) return true;
                continue;
            }
            // Still short of a red light's stop line it will halt there; a police car does not.
            if (red && v->Type() != GameSceneEnums::ObstacleType::PoliceCar && !v->IsStopLine() && gap > kRedStopGap) continue;
            if (gap < kVehicleBase + std::fabs(velocity) * kVehicleSeconds) return true;
        }
    }
    return false;
}

void Bot::Press(Engine::Runtime& runtime, int64_t frame, Engine::Vector2 at) {
    runtime.GetService<Engine::InputSystem>().Script().Press(frame, at);
    holding_ = true;
}

void Bot::Release(Engine::Runtime& runtime, int64_t frame) {
    runtime.GetService<Engine::InputSystem>().Script().Release(frame);
    holding_ = false;
    // The next press waits a frame so the release is sampled on its own.
    nextTapFrame_ = std::max(nextTapFrame_, frame + 2);
}

bool Bot::Tap(Engine::Runtime& runtime, int64_t frame, Engine::Vector2 at) {
    if (frame < nextTapFrame_) return false;
    runtime.GetService<Engine::InputSystem>().Script().Tap(frame, at, 2);
    nextTapFrame_ = frame + TapEvery;
    return true;
}

void Bot::Step(Engine::Runtime& runtime) { Step(runtime, FindGameScene(), false); }

void Bot::Step(Engine::Runtime& runtime, const GameSceneObjects& scene, bool allowRetry) {
    if (kind_ == BotKind::Idle) return;
    const int64_t frame = runtime.clock().frameCount + 1;
    auto releaseFirst = [&] {
        if (!holding_) return false;
        Release(runtime, frame);
        return true;
    };
    if (!scene.scene) {
        releaseFirst();
        return;
    }
    if (scene.canvas && scene.canvas->GameEndUI().IsShown()) {
        if (releaseFirst() || !allowRetry) return;
        if (auto retry = scene.canvas->GameEndUI().RetryScreenPoint()) Tap(runtime, frame, *retry);
        return;
    }
    if (scene.canvas && scene.canvas->ContinueUI().IsShown()) {
        if (releaseFirst()) return;
        if (auto yes = scene.canvas->ContinueUI().YesScreenPoint()) {
            Tap(runtime, frame, *yes);
        } else {
            scene.canvas->ContinueUI().ClickYes();
        }
        return;
    }
    const Phase phase = GameSceneCommonInfo::Instance()->Phase().Value();
    if (phase != Phase::Game && phase != Phase::ReturnFromContinue) {
        releaseFirst();
        return;
    }
    const Engine::ScreenState& screen = runtime.screen();
    const Engine::Vector2 centre(screen.width * 0.5f, screen.height * 0.5f);
    // Held at the boarding stop: a fresh touch sends the taxi on once everyone is aboard.
    if (scene.taxi && scene.taxi->IsStopGetOnArea()) {
        if (releaseFirst()) return;
        Tap(runtime, frame, centre);
        return;
    }
    // The one button: in auto-start mode held means brake, in tap mode held means accelerate.
    if (kind_ == BotKind::Careful && TrafficAhead(scene)) brakeUntilFrame_ = frame + kBrakeHoldFrames;
    const bool brake = frame < brakeUntilFrame_;
    const bool hold = TapMode() ? !brake : brake;
    if (hold && !holding_ && frame >= nextTapFrame_) {
        Press(runtime, frame, centre);
    } else if (!hold && holding_) {
        Release(runtime, frame);
    }
}

}  // namespace Mirth::Game
