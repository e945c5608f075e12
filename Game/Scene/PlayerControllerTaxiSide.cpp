/*
 * Adapts the taxi's controller and its body to the interface the scene controller drives.
 * Non-const calls go through Controller(), which finds the PlayerController on this object and
 * keeps the pointer; the const queries read that kept pointer alone. Steps are dropped while there
 * is no body, and event streams fall back to one that stays silent. A stream is therefore worth
 * asking for only after the controller has been found and, for the area and tutorial-point events,
 * after the body exists.
 */
#include "Game/Scene/PlayerControllerTaxiSide.h"

#include <nlohmann/json.hpp>

#include "Engine/Core/GameObject.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerController.h"
#include "Game/Taxi/PlayerInfo.h"

namespace Mirth::Game {

using Engine::Rx::Observable;

// A controller set from outside wins over the lookup, and a failed lookup is tried again on the
// next call.
PlayerController* PlayerControllerTaxiSide::Controller() {
    if (!controller) controller = GetComponent<PlayerController>();
    return controller;
}

std::shared_ptr<PlayerInfo> PlayerControllerTaxiSide::CreatePlayerInfo() { return std::make_shared<PlayerInfo>(); }

// Needs only the controller, not a body, unlike the four calls below, which skip their work while
// Character() is null.
void PlayerControllerTaxiSide::Initialize(std::shared_ptr<PlayerInfo> info, const MapData& mapData) {
    if (auto* c = Controller()) c->Initialize(std::move(info), mapData);
}
void PlayerControllerTaxiSide::PreStart() {
    if (auto* c = Controller(); c && c->Character()) c->PreStart();
}
void PlayerControllerTaxiSide::DoUpdate() {
    if (auto* c = Controller(); c && c->Character()) c->DoUpdate();
}
void PlayerControllerTaxiSide::DoFixedUpdate(float deltaTime) {
    if (auto* c = Controller(); c && c->Character()) c->DoFixedUpdate(deltaTime);
}
void PlayerControllerTaxiSide::OnContinue() {
    if (auto* c = Controller(); c && c->Character()) c->OnContinue();
}
// Being const, this cannot run the lookup. Never() neither emits nor completes, so a subscription
// taken too early stays silent even once the controller is found.
Observable<Unit> PlayerControllerTaxiSide::OnCollisionPlayerAsObservable() const {
    return controller ? controller->OnCollisionPlayerAsObservable() : Observable<Unit>::Never();
}
Observable<Unit> PlayerControllerTaxiSide::OnCallMoveTutorialAsObservable() const {
    return controller ? controller->OnCallMoveTutorialAsObservable() : Observable<Unit>::Never();
}
Observable<Unit> PlayerControllerTaxiSide::OnRestartAsObservable() const {
    return controller ? controller->OnRestartAsObservable() : Observable<Unit>::Never();
}
PlayerCharacter* PlayerControllerTaxiSide::Character() const { return controller ? controller->Character() : nullptr; }
Engine::Transform* PlayerControllerTaxiSide::CharacterTransform() const {
    PlayerCharacter* body = Character();
    return body ? body->transform() : nullptr;
}
// The body is picked when this is called, not when the event fires; the same holds for the two
// area streams below.
Observable<Unit> PlayerControllerTaxiSide::OnEnterTutorialPoint() const {
    PlayerCharacter* body = Character();
    return body ? body->OnEnterTutorialPoint() : Observable<Unit>::Never();
}
Observable<Unit> PlayerControllerTaxiSide::OnEnterGetOnAreaObservable() const {
    PlayerCharacter* body = Character();
    return body ? body->OnEnterGetOnAreaObservable() : Observable<Unit>::Never();
}
Observable<Unit> PlayerControllerTaxiSide::OnEnterGetOffAreaObservable() const {
    PlayerCharacter* body = Character();
    return body ? body->OnEnterGetOffAreaObservable() : Observable<Unit>::Never();
}
void PlayerControllerTaxiSide::OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) {
    if (PlayerCharacter* body = Character()) body->OnSpanOfTimeChanged(time);
}
bool PlayerControllerTaxiSide::IsStopGetOnArea() const { return controller && controller->IsStopGetOnArea(); }
// "taxi" is written before the controller check, so a summary without a controller still has that
// key but lacks the two counts.
void PlayerControllerTaxiSide::AddRunSummary(nlohmann::ordered_json& summary) const {
    summary["taxi"] = "real";
    if (!controller) return;
    summary["check_points_passed"] = controller->Progress().check_points_passed();
    summary["laps"] = controller->Progress().laps_completed();
}

}  // namespace Mirth::Game
