// Two helpers for particle effects on the same object:
// - ParticleDestructor destroys destructorTarget (its own object when unset) on the first frame on
//   which the object's particle system is no longer playing.
// - ParticleTimeUnscaler advances the object's particle system by every frame's unscaled duration
//   while it is enabled (without restarting it), so the effect goes on while the time scale is 0.
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Object.h"
#include "Engine/Templates/Templates.h"

namespace Engine {
class ParticleSystem;
}

namespace QK {

class ParticleDestructor : public Engine::Component, public Engine::TemplateComponent {
public:
    static constexpr const char* TypeFullName = "QK.ParticleDestructor";
    const char* TypeName() const override { return TypeFullName; }

    void Awake() override;
    void Update() override;
    // "destructorTarget" (an object, optional).
    void ReadFields(Engine::TemplateFieldReader& r) override;

    Engine::GameObject* destructorTarget = nullptr;

private:
    Engine::ParticleSystem* Particle();
    Engine::Handle<Engine::ParticleSystem> particle_;
    bool done_ = false;
};

class ParticleTimeUnscaler : public Engine::Component, public Engine::TemplateComponent {
public:
    static constexpr const char* TypeFullName = "QK.ParticleTimeUnscaler";
    const char* TypeName() const override { return TypeFullName; }

    void Awake() override;
    void Update() override;
    void ReadFields(Engine::TemplateFieldReader&) override {}

private:
    Engine::Handle<Engine::ParticleSystem> particle_;
};

// Registers both for templates.
void RegisterParticleUtilityComponents();

}  // namespace QK
