/*
 * Shows and times the traffic lights. A light keeps one state and puts the matching texture on its
 * lamp and glow renderers; the manager holds a parallel list of elapsed times and, on each fixed
 * step, compares each active light's time with the interval for its state, then advances the light
 * or its time. Initialize must run before the steps, as it fills both lists.
 */
#include "Game/Traffic/TrafficLight.h"

#include "Engine/Assets/Assets.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Templates/Templates.h"
#include "Game/Settings/GameSettings.h"

namespace Mirth::Game {

namespace {

// Falls back to loaded or default settings when no provider exists, so the timing does not depend
// on one.
const IReadOnlyRuleSettings& Rules() {
    if (auto* provider = GameSettingsProvider::Instance()) return provider->GameSettings().RuleSettings();
    return GameSettings::LoadOrDefaults()->RuleSettings();
}

// One texture per light state, by address.
void ReadStateTextures(Engine::TemplateFieldReader& r, std::string_view name, std::vector<Engine::TexturePtr>& out) {
    std::vector<std::string> addresses;
    if (!r.Field(name, addresses)) return;
    if (addresses.size() != TrafficLight::StateCount) {
        r.Fail(std::string(name) + ": needs one texture per light state (blue, yellow, red)");
        return;
    }
    // The old list is cleared only once the field is present with the right count. A failed load
    // after this point leaves a shorter list, which Wear tolerates.
    out.clear();
    for (const auto& address : addresses) {
        std::string error;
        auto tex = Engine::Assets::Load<Engine::Texture>(address, &error);
        if (!tex) {
            r.Fail(std::string(name) + ": " + error);
            return;
        }
        out.push_back(std::move(tex));
    }
}

}  // namespace

void TrafficLight::Wear(const std::vector<Engine::Renderer*>& list, const std::vector<Engine::TexturePtr>& set,
                        LightType s) {
    const auto i = static_cast<std::size_t>(s);
    // A set without an entry for this state, such as an empty one, leaves the renderers with the
    // texture they have.
    if (i >= set.size()) return;
    for (auto* renderer : list) {
        if (renderer) renderer->material()->SetMainTexture(set[i]);
    }
}

void TrafficLight::SetLight(LightType s) {
    state = s;
    Wear(renderers, textures, s);
    Wear(lighttRenderers, lightTextures, s);
}

void TrafficLight::ChangeLight() {
    const int s = static_cast<int>(state);
    // The range is checked before the state is used as an index into NextState.
    if (s < 0 || s >= StateCount) return;
    SetLight(NextState[static_cast<std::size_t>(s)]);
}

void TrafficLight::ActivateEveningNightLight(bool isActive) {
    for (auto* renderer : lighttRenderers) {
        if (!renderer) continue;
        renderer->gameObject()->SetActive(isActive);
    }
    // The state texture is applied even when the glow is being hidden.
    Wear(lighttRenderers, lightTextures, state);
}

void TrafficLight::Awake() { SetLight(LightType::Blue); }

void TrafficLight::ReadFields(Engine::TemplateFieldReader& r) {
    r.RefList("renderers", renderers);
    r.RefList("lighttRenderers", lighttRenderers);
    ReadStateTextures(r, "textures", textures);
    ReadStateTextures(r, "lightTextures", lightTextures);
}

void TrafficLightManager::Initialize(std::vector<TrafficLight*> lights) {
    trafficLights.clear();
    for (auto* light : lights) {
        if (light) {
            trafficLights.push_back(light);
        } else {
            Engine::Log::Warning("TrafficLightManager: a map light carries no TrafficLight; it is left out");
        }
    }
    // Sized after the null lights are dropped, so times[i] belongs to trafficLights[i].
    times.assign(trafficLights.size(), 0.0f);
    for (auto* light : trafficLights) light->SetLight(GameSceneEnums::LightType::Blue);
}

void TrafficLightManager::DoFixedUpdate(float deltaTime) {
    const std::vector<float>& interval = Rules().TrafficLightInterval();
    for (std::size_t i = 0; i < trafficLights.size(); ++i) {
        TrafficLight* light = trafficLights[i];
        // An inactive light keeps both state and elapsed time, and resumes from there.
        if (!light->gameObject()->activeSelf()) continue;
        const auto s = static_cast<std::size_t>(light->State());
        if (s >= interval.size()) {
            // The settings check gives every state an interval; a table shortened at run time
            // (the debug menu) keeps the light where it is rather than reading past the end.
            continue;
        }
        // With an interval of 1.0 and steps of 0.25, the time reaches 1.0 after four steps, which
        // is not yet past it; the fifth makes it 1.25 and the sixth switches the light.
        if (interval[s] < times[i]) {
            light->ChangeLight();
            times[i] = 0.0f;
        } else {
            times[i] += deltaTime;
        }
    }
}

void TrafficLightManager::OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) {
    for (auto* light : trafficLights) light->ActivateEveningNightLight(time == GameSceneEnums::SpanOfTime::Night);
}

}  // namespace Mirth::Game
