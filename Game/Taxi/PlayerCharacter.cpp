/*
 * Gives the taxi's body its behaviour: sorts trigger contacts by collider tag into event streams
 * and area flags, and drives the parts that the body template and the look supply. Awake wires up
 * the crash trigger, but contacts are ignored until Initialize has run, and again once OnDestroy
 * has begun. A crash contact arrives through the relay or through OnTriggerEnter, depending on
 * which object holds the trigger. It is only published here; PlayerController subscribes to it and
 * calls back into OnCollision, which shuts the effects down and starts the crash reaction.
 */
#include "Game/Taxi/PlayerCharacter.h"

#include <cmath>
#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Templates/Templates.h"
#include "Framework/Core/QKDebug.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/ColliderSettings.h"
#include "Game/Taxi/CarCollisionReactionManager.h"
#include "Game/Taxi/CrashObstacle.h"
#include "Game/Taxi/PlayerView.h"
#include "Game/Taxi/TaxiViewSetting.h"

namespace Mirth::Game {

namespace {

using Tags = GameSceneTagList;

bool Is(const Engine::Collider& c, std::string_view tag) { return c.tag() == tag; }

// Sits on the crash trigger's object so the body can tell the trigger's own enters from the
// enters of its other colliders (all of them also reach the body object).
class CrashTriggerRelay : public Engine::Component, public Engine::PhysicsListener {
public:
    // Resolved and checked on each contact, so an enter that comes when the body is gone is
    // dropped.
    Engine::Handle<PlayerCharacter> owner;
    void OnTriggerEnter(Engine::Collider& other) override {
        if (auto* pc = owner.Get()) pc->OnCrashTriggerEnter(other);
    }
};

}  // namespace

const std::array<Engine::Vector3, 4>& PlayerCharacter::ContainerPosList() {
    // Four offsets to match the four seats of a layer: the z = 0.5 pair comes first, and x = -0.5
    // before 0.5 in each pair, so index 2 is (-0.5, 0, -0.5).
    static const std::array<Engine::Vector3, 4> list{Engine::Vector3{-0.5f, 0.0f, 0.5f}, Engine::Vector3{0.5f, 0.0f, 0.5f},
                                                     Engine::Vector3{-0.5f, 0.0f, -0.5f},
                                                     Engine::Vector3{0.5f, 0.0f, -0.5f}};
    return list;
}

void PlayerCharacter::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("rb", rb);
    r.Ref("passengerContainer", passengerContainer);
    r.Optional("shakeCurve", shakeCurve);
    r.Ref("isTriggerCollider", isTriggerCollider);
    r.OptionalRef("wheels", wheels);
    r.Optional("brakeTrailColors", brakeTrailColors);
}

void PlayerCharacter::Awake() {
    if (!rb) rb = GetComponent<Engine::Rigidbody>();
    // A relay is needed only when the trigger sits on another object. On the body's own object
    // OnTriggerEnter forwards the contact itself, and a relay there as well would report one crash
    // twice.
    if (isTriggerCollider && isTriggerCollider->gameObject() != gameObject()) {
        auto* relay = isTriggerCollider->gameObject()->AddComponent<CrashTriggerRelay>();
        relay->owner = Engine::Handle<PlayerCharacter>(this);
    }
}

// Prefers a solid box on the body's own object, then one among its children. The last resort is
// the crash trigger, which may be null, so callers must check the result.
Engine::BoxCollider* PlayerCharacter::BodyCollider() const {
    for (auto* box : gameObject()->GetComponents<Engine::BoxCollider>())
        if (!box->isTrigger()) return box;
    for (auto* box : gameObject()->GetComponentsInChildren<Engine::BoxCollider>())
        if (!box->isTrigger()) return box;
    return isTriggerCollider;
}

// Call it once for each body: trails are appended to the list, and assigning the seat table again
// would empty every seat.
void PlayerCharacter::Initialize(PlayerView& view, const TaxiViewSetting& setting) {
    GasParticleRoot = view.GasParticleRoot();
    lightRoots = view.LightRoots();
    sparkPrticles = view.SparkParticles();
    windPrticle = view.WindParticle();

    // Only the height comes from the setting; x and z stay as the template placed them.
    if (passengerContainer) {
        Engine::Vector3 p = passengerContainer->localPosition();
        p.y = setting.PassengerContainerPosY();
        passengerContainer->SetLocalPosition(p);
    }
    if (isTriggerCollider) {
        isTriggerCollider->SetSize(setting.ColliderSettings().Scale());
        isTriggerCollider->SetCenter(setting.ColliderSettings().Pos());
    }
    if (auto* root = view.TrailRoot()) {
        for (auto* t : root->GetComponentsInChildren<Engine::TrailRenderer>()) trails.push_back(t);
    }
    // All layers exist from the start with null handles, 60 * 4 = 240 seats, so asking for an
    // unfilled layer finds an empty seat.
    getOnPassengers.assign(SeatLayerCount, Seats{});
    // Set last, so that no trigger contact is handled while the body is half set up.
    listening_ = true;
}

void PlayerCharacter::OnCrashTriggerEnter(Engine::Collider& other) {
    if (!listening_ || !Is(other, Tags::Obstacle)) return;
    auto* info = GameSceneCommonInfo::Instance();
    // Crashes count in Phase::Game alone, so a vehicle touched on the scripted way to the rest
    // stop does nothing. The isDebug switch turns crashes off altogether.
    if (info->Phase().Value() != GameSceneEnums::Phase::Game || info->isDebug) return;
    QK::QKDebug::Log("障害物と衝突しました : " + other.gameObject()->name());
    onCollisionObstacle.OnNext(&other);
}

void PlayerCharacter::OnTriggerEnter(Engine::Collider& other) {
    if (!listening_) return;
    if (Is(other, Tags::Obstacle)) {
        // Only the crash trigger reports vehicles; when it sits on the body object itself its
        // events arrive here instead of through the relay.
        if (isTriggerCollider && isTriggerCollider->gameObject() == gameObject()) OnCrashTriggerEnter(other);
        return;
    }
    if (Is(other, Tags::GetOnArea)) {
        // The flag changes before the stream fires, so a subscriber that asks IsRideArea() already
        // gets the new state.
        isRideArea_ = true;
        onEnterGetOnArea.OnNext(Unit{});
    } else if (Is(other, Tags::GetOffArea)) {
        isGetOffArea_ = true;
        onEnterGetOffArea.OnNext(Unit{});
    } else if (Is(other, Tags::StopTutorialPoint)) {
        onEnterTutorialPoint.OnNext(Unit{});
    } else if (Is(other, Tags::Wind)) {
        // Wind zones have no stream; PlayerController polls the flag on its fixed step.
        isWindArea_ = true;
    }
}

void PlayerCharacter::OnTriggerExit(Engine::Collider& other) {
    if (!listening_) return;
    if (Is(other, Tags::GetOnArea)) {
        isRideArea_ = false;
        onExitGetOnArea.OnNext(Unit{});
    } else if (Is(other, Tags::GetOffArea)) {
        isGetOffArea_ = false;
    } else if (Is(other, Tags::Wind)) {
        isWindArea_ = false;
    }
}

void PlayerCharacter::Shake() {
    // One sine value is shared by all layers, so they swing in step and differ only by the curve.
    // With a sine of 0.5 and a curve value of 0.2 the offset is 0.1.
    float wave = std::sin(Engine::Time::time());
    for (size_t layer = 1; layer < getOnPassengers.size(); ++layer) {
        float offset = wave * shakeCurve.Evaluate(static_cast<float>(layer));
        for (auto& seat : getOnPassengers[layer]) {
            auto* p = seat.Get();
            if (!p) continue;
            // The offset is applied to the default position, not the current one, so the sway
            // cannot add up into a drift.
            const Engine::Vector3& d = p->DefaultPos();
            p->transform()->SetLocalPosition({d.x + offset, d.y, d.z});
        }
    }
}

void PlayerCharacter::SetActiveGas(bool isShow) {
    if (GasParticleRoot) GasParticleRoot->SetActive(isShow);
}

void PlayerCharacter::SetActiveLight(bool isShow) {
    for (auto* l : lightRoots)
        if (l) l->SetActive(isShow);
}

void PlayerCharacter::PlaySparcParticle() {
    for (auto* p : sparkPrticles)
        if (p) p->Play(false);
}

void PlayerCharacter::SetActiveWindParticle(bool isActive) {
    // This is called on every fixed step, so the state is compared first and SetActive runs only
    // on a change.
    if (windPrticle && windPrticle->gameObject()->activeSelf() != isActive) windPrticle->gameObject()->SetActive(isActive);
}

void PlayerCharacter::SetActiveTrailEmitting(bool isActive) {
    for (auto* t : trails)
        if (t) t->SetEmitting(isActive);
}

void PlayerCharacter::OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) {
    SetActiveLight(time == GameSceneEnums::SpanOfTime::Night);
    auto idx = static_cast<size_t>(time);
    // The enum value is the index into the colour list: with three colours, index 3 warns and the
    // trails keep their old colour. The headlights have been switched by then.
    if (idx >= brakeTrailColors.size()) {
        Engine::Log::Warning("PlayerCharacter: no brake-trail colour for time of day " + std::to_string(idx));
        return;
    }
    for (auto* t : trails) {
        if (!t) continue;
        t->material()->SetColor(brakeTrailColors[idx]);
    }
}

void PlayerCharacter::OnCollision(Engine::Collider& other) {
    if (wheels) wheels->SetActive(false);
    SetActiveLight(false);
    SetActiveWindParticle(false);
    SetActiveTrailEmitting(false);
    CollisionReaction(other);
}

void PlayerCharacter::CollisionReaction(Engine::Collider& other) {
    // Clears the driving speed before the reaction starts, so the throw does not build on it.
    if (rb) rb->SetVelocity(Engine::Vec3::zero);
    auto type = GameSceneEnums::ObstacleType::Normal;
    if (auto* obstacle = other.gameObject()->GetComponentInParent<ICrashObstacle>()) {
        type = obstacle->CrashObstacleType();
    } else {
        Engine::Log::Warning("PlayerCharacter: crashed into " + other.gameObject()->name() +
                             ", which belongs to no obstacle vehicle; using the normal car's forces");
    }
    // Type values count from 1 and table rows from 0, so type 2 reads row 1. Type 0 gives -1,
    // which is caught below and falls back to row 0.
    int row = static_cast<int>(type) - 1;
    // Only the front torque table is measured, so the side torque and force tables must have at
    // least as many rows.
    if (row < 0 || row >= static_cast<int>(CollisionParamaters::torqueFromFrontToPlayer.size())) {
        Engine::Log::Warning("PlayerCharacter: unknown obstacle type " + std::to_string(static_cast<int>(type)));
        row = 0;
    }
    // The manager receives these by position: front torque, side torque, then force.
    std::array<float, 3> forceTbl{CollisionParamaters::torqueFromFrontToPlayer[row],
                                  CollisionParamaters::torqueFromSideToPlayer[row],
                                  CollisionParamaters::addForceToPlayer[row]};
    CarCollisionReactionManager manager;
    manager.CollisionReaction(*transform(), *other.transform(), forceTbl, *disposable);
}

void PlayerCharacter::ReStart() {
    SetActiveGas(true);
    // Read from the current time of day, since OnCollision switched the lights off without
    // remembering their state.
    SetActiveLight(GameSceneCommonInfo::Instance()->SpanOfTime().Value() == GameSceneEnums::SpanOfTime::Night);
    if (wheels) wheels->SetActive(true);
    if (rb) rb->SetVelocity(Engine::Vec3::zero);
    disposable->Dispose();
}

void PlayerCharacter::OnDestroy() {
    // Cleared first, so a late trigger contact cannot push into a disposed stream.
    listening_ = false;
    onCollisionObstacle.Dispose();
    onSuddenBrake.Dispose();
    onEnterGetOnArea.Dispose();
    onExitGetOnArea.Dispose();
    onEnterGetOffArea.Dispose();
    onEnterTutorialPoint.Dispose();
    disposable->Dispose();
}

}  // namespace Mirth::Game
