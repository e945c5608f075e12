#include "Game/Taxi/TaxiComponents.h"

#include <functional>
#include <string>

#include "Engine/Render/ParticleSystem.h"
#include "Engine/Render/TrailRenderer.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/EngineComponentReaders.h"
#include "Game/Taxi/InputManager.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerCharacterGenerator.h"
#include "Game/Taxi/PlayerController.h"
#include "Game/Taxi/PlayerView.h"

namespace Engine {
inline void ReadJson(JsonReader& r, ParticleBurst& out) {
    r.Optional("time", out.time);
    r.Optional("count", out.count);
}
}  // namespace Engine

namespace Mirth::Game {

namespace {

using Engine::TemplateFieldReader;

template <class T, class Fn>
void RegisterIfMissing(const char* name, Fn&& fn) {
    if (Engine::TemplateRegistry::Find(name)) return;
    Engine::TemplateRegistry::Register<T>(name, std::function<void(TemplateFieldReader&, T&)>(std::forward<Fn>(fn)));
}

void ReadMaterialField(TemplateFieldReader& r, Engine::MaterialPtr& out) {
    auto member = r.json().Member("material");
    if (!member) return;
    if (member->json().is_object()) {
        out = ReadMaterial(*member);
    } else if (!member->json().is_null()) {
        member->Fail("expected an inline material object");
    }
}

// A particle value: a number, or [min, max].
void ReadMinMax(TemplateFieldReader& r, std::string_view name, Engine::MinMax& out) {
    auto member = r.json().Member(name);
    if (!member) return;
    const auto& j = member->json();
    if (j.is_number()) {
        out = Engine::MinMax(j.get<float>());
    } else if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        out = Engine::MinMax(j[0].get<float>(), j[1].get<float>());
    } else {
        member->Fail("expected a number or [min, max]");
    }
}

void RegisterEffectReaders() {
    // ParticleSystem { "duration": 5, "looping": true, "playOnAwake": true, "startDelay": 0,
    //   "startLifetime": 5 | [min, max], "startSpeed", "startSize", "startColor", "startColor2",
    //   "gravityModifier", "maxParticles", "simulationSpace": "Local"|"World", "useUnscaledTime",
    //   "rateOverTime", "bursts": [{ "time", "count" }], "shape": "Point"|"Sphere"|"Cone"|"Box",
    //   "shapeAngle", "shapeRadius", "shapeBoxSize", "velocityOverLifetime", "colorOverLifetime",
    //   "endColor", "sizeOverLifetime" (curve), "material" (inline) }
    RegisterIfMissing<Engine::ParticleSystem>("ParticleSystem", [](TemplateFieldReader& r, Engine::ParticleSystem& p) {
        r.Optional("duration", p.duration);
        r.Optional("looping", p.looping);
        r.Optional("playOnAwake", p.playOnAwake);
        r.Optional("startDelay", p.startDelay);
        ReadMinMax(r, "startLifetime", p.startLifetime);
        ReadMinMax(r, "startSpeed", p.startSpeed);
        ReadMinMax(r, "startSize", p.startSize);
        if (r.Optional("startColor", p.startColor) && !r.Has("startColor2")) p.startColor2 = p.startColor;
        r.Optional("startColor2", p.startColor2);
        r.Optional("gravityModifier", p.gravityModifier);
        r.Optional("maxParticles", p.maxParticles);
        r.json().OptionalEnum("simulationSpace", p.simulationSpace,
                              {{"Local", Engine::ParticleSpace::Local}, {"World", Engine::ParticleSpace::World}});
        r.Optional("useUnscaledTime", p.useUnscaledTime);
        r.Optional("rateOverTime", p.rateOverTime);
        r.Optional("bursts", p.bursts);
        r.json().OptionalEnum("shape", p.shape,
                              {{"Point", Engine::ParticleShape::Point}, {"Sphere", Engine::ParticleShape::Sphere},
                               {"Cone", Engine::ParticleShape::Cone}, {"Box", Engine::ParticleShape::Box}});
        r.Optional("shapeAngle", p.shapeAngle);
        r.Optional("shapeRadius", p.shapeRadius);
        r.Optional("shapeBoxSize", p.shapeBoxSize);
        r.Optional("velocityOverLifetime", p.velocityOverLifetime);
        r.Optional("colorOverLifetime", p.colorOverLifetime);
        r.Optional("endColor", p.endColor);
        r.Optional("sizeOverLifetime", p.sizeOverLifetime);
        ReadMaterialField(r, p.material);
    });
    // TrailRenderer { "emitting": true, "time": 5, "startWidth": 1, "endWidth": 0, "widthMultiplier": 1,
    //   "startColor", "endColor", "minVertexDistance": 0.1, "material" (inline) }
    RegisterIfMissing<Engine::TrailRenderer>("TrailRenderer", [](TemplateFieldReader& r, Engine::TrailRenderer& t) {
        bool b = false;
        float f = 0.0f;
        Engine::Color c;
        if (r.Optional("emitting", b)) t.SetEmitting(b);
        if (r.Optional("time", f)) t.SetTime(f);
        if (r.Optional("startWidth", f)) t.SetStartWidth(f);
        if (r.Optional("endWidth", f)) t.SetEndWidth(f);
        if (r.Optional("widthMultiplier", f)) t.SetWidthMultiplier(f);
        if (r.Optional("startColor", c)) t.SetStartColor(c);
        if (r.Optional("endColor", c)) t.SetEndColor(c);
        if (r.Optional("minVertexDistance", f)) t.SetMinVertexDistance(f);
        Engine::MaterialPtr m;
        ReadMaterialField(r, m);
        if (m) t.SetSharedMaterial(m);
    });
}

}  // namespace

void RegisterTaxiComponents() {
    RegisterEngineComponentReaders();
    RegisterEffectReaders();
    Engine::TemplateRegistry::Register<PlayerCharacter>(PlayerCharacter::TypeFullName);
    Engine::TemplateRegistry::Register<PlayerView>(PlayerView::TypeFullName);
    Engine::TemplateRegistry::Register<PlayerCharacterGenerator>(PlayerCharacterGenerator::TypeFullName);
    Engine::TemplateRegistry::Register<PlayerController>(PlayerController::TypeFullName);
    Engine::TemplateRegistry::Register<InputManager>(InputManager::TypeFullName(),
                                                     [](TemplateFieldReader&, InputManager&) {});
}

}  // namespace Mirth::Game
