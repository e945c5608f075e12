// Trigger relays placed in a map: each forwards the trigger-enter events of its own collider to a
// multicast callback that other parts fill (the taxi, the camera, the traffic spawner).
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Physics/Physics.h"
#include "Game/Map/MapCallback.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

// A point of the taxi's route (or the camera's turning point). Called with the entering collider
// and the check point's own object.
class CheckPoint : public Engine::Component, public Engine::PhysicsListener {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.CheckPoint";
    const char* TypeName() const override { return TypeFullName; }

    MapCallback<Engine::Collider&, Engine::GameObject&> onTriggerEnter;

    void OnTriggerEnter(Engine::Collider& other) override;
    void ReadFields(Engine::TemplateFieldReader& r);
};

// One end of a cross-traffic lane. The spawn point (isStart) switches its own collider off when
// it is created, so only the end point reports vehicles arriving.
class LaneEdgePoint : public Engine::Component, public Engine::PhysicsListener {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.LaneEdgePoint";
    const char* TypeName() const override { return TypeFullName; }

    bool isStart = false;
    MapCallback<Engine::Collider&> onTriggerEnter;

    bool IsStart() const { return isStart; }

    void Awake() override;
    void OnTriggerEnter(Engine::Collider& other) override;
    void ReadFields(Engine::TemplateFieldReader& r);
};

// The stop area trigger beside the boarding area; nothing in the run listens to it.
class StopArea : public Engine::Component, public Engine::PhysicsListener {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StopArea";
    const char* TypeName() const override { return TypeFullName; }

    MapCallback<> onTriggerEnter;

    void OnTriggerEnter(Engine::Collider& other) override;
    void ReadFields(Engine::TemplateFieldReader& r);
};

}  // namespace Mirth::Game
