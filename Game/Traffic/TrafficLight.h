// The traffic lights of the map's intersections: one component per light that shows its state
// (lamp textures, and a glow at night), and the manager that times every light through
// blue -> yellow -> red -> blue with the rule settings' intervals, one physics step at a time.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Render/Texture.h"
#include "Game/Run/GameSceneEnums.h"

namespace Engine {
class Renderer;
class TemplateFieldReader;
}  // namespace Engine

namespace Mirth::Game {

class TrafficLight : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.TrafficLight";
    const char* TypeName() const override { return TypeFullName; }
    using LightType = GameSceneEnums::LightType;
    static constexpr int StateCount = 3;
    // The state after each state, indexed by the current one.
    static constexpr std::array<LightType, StateCount> NextState{LightType::Yellow, LightType::Red, LightType::Blue};

    // Every renderer of `renderers` wears textures[state], every glow renderer lightTextures[state].
    void SetLight(LightType state);
    // SetLight(next state); a state outside Blue .. Red is left alone.
    void ChangeLight();
    // Shows or hides the glow objects, giving them the current state's glow texture.
    void ActivateEveningNightLight(bool isActive);
    LightType State() const { return state; }

    void Awake() override;
    // "renderers", "lighttRenderers" (renderer references), "textures", "lightTextures" (one
    // texture address per state each).
    void ReadFields(Engine::TemplateFieldReader& r);

    std::vector<Engine::Renderer*> renderers;
    std::vector<Engine::Renderer*> lighttRenderers;
    std::vector<Engine::TexturePtr> textures;
    std::vector<Engine::TexturePtr> lightTextures;
    LightType state = LightType::Blue;

private:
    static void Wear(const std::vector<Engine::Renderer*>& list, const std::vector<Engine::TexturePtr>& set, LightType s);
};

class TrafficLightManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.TrafficLightManager";
    const char* TypeName() const override { return TypeFullName; }

    // Keeps the lights (null entries are skipped), zeroes their times and turns them all blue.
    void Initialize(std::vector<TrafficLight*> lights);
    // For each light whose object is active: past its state's interval (strictly) it switches
    // and its time restarts at 0 (the switching step adds nothing); otherwise it counts the step.
    // The intervals are the rule settings' TrafficLightInterval, read at every step.
    void DoFixedUpdate(float deltaTime);
    // Night shows every light's glow; noon and evening hide it.
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time);

    const std::vector<TrafficLight*>& TrafficLights() const { return trafficLights; }
    const std::vector<float>& Times() const { return times; }

    void ReadFields(Engine::TemplateFieldReader&) {}

private:
    std::vector<TrafficLight*> trafficLights;
    std::vector<float> times;
};

}  // namespace Mirth::Game
