#include "Game/Map/CheckPoint.h"

#include "Engine/Templates/Templates.h"

namespace Mirth::Game {

void CheckPoint::OnTriggerEnter(Engine::Collider& other) { onTriggerEnter.Invoke(other, *gameObject()); }

void CheckPoint::ReadFields(Engine::TemplateFieldReader&) {}

void LaneEdgePoint::Awake() {
    if (!isStart) return;
    // Every collider of the spawn point goes quiet, so a vehicle spawned inside it (or driving
    // through it) reports nothing.
    for (auto* c : gameObject()->GetComponents<Engine::Collider>()) c->SetEnabled(false);
}

void LaneEdgePoint::OnTriggerEnter(Engine::Collider& other) { onTriggerEnter.Invoke(other); }

void LaneEdgePoint::ReadFields(Engine::TemplateFieldReader& r) { r.Optional("isStart", isStart); }

void StopArea::OnTriggerEnter(Engine::Collider&) { onTriggerEnter.Invoke(); }

void StopArea::ReadFields(Engine::TemplateFieldReader&) {}

}  // namespace Mirth::Game
