/*
 * Ties an object's lifetime to its particle effect, or drives the effect by unscaled time. Both
 * components hold the particle system through a handle and look it up again in Update while it is
 * missing, so the order in which components are added does not matter.
 */
#include "Framework/Utility/ParticleComponents.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Render/ParticleSystem.h"

namespace QK {

void ParticleDestructor::Awake() {
    if (!Particle()) Engine::Log::Warning("ParticleDestructor on '" + gameObject()->name() + "' has no particle system to watch");
}

// Looked up again while missing: the system may be added after this component.
Engine::ParticleSystem* ParticleDestructor::Particle() {
    if (!particle_) particle_ = GetComponent<Engine::ParticleSystem>();
    return particle_.Get();
}

void ParticleDestructor::Update() {
    Engine::ParticleSystem* particle = Particle();
    // A missing system counts as not finished, so nothing is destroyed before one has been found.
    if (done_ || !particle || particle->isPlaying()) return;
    // Keeps later updates from destroying the target again while this component lives on.
    done_ = true;
    Engine::Destroy(destructorTarget ? destructorTarget : gameObject());
}

void ParticleDestructor::ReadFields(Engine::TemplateFieldReader& r) { r.OptionalRef("destructorTarget", destructorTarget); }

void ParticleTimeUnscaler::Awake() { particle_ = GetComponent<Engine::ParticleSystem>(); }

void ParticleTimeUnscaler::Update() {
    if (!particle_) particle_ = GetComponent<Engine::ParticleSystem>();
    if (auto* particle = particle_.Get()) particle->Simulate(Engine::Time::unscaledDeltaTime(), true, false);
}

void RegisterParticleUtilityComponents() {
    Engine::TemplateRegistry::Register<ParticleDestructor>(ParticleDestructor::TypeFullName);
    Engine::TemplateRegistry::Register<ParticleTimeUnscaler>(ParticleTimeUnscaler::TypeFullName);
}

}  // namespace QK
