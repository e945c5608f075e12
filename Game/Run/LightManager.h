// Recolours the scene's sun light for the time of day: a 2-second colour tween at each change.
#pragma once
#include <memory>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Object.h"
#include "Game/Run/GameSceneEnums.h"

namespace Engine {
class Light;
class Tween;
class TemplateFieldReader;
}  // namespace Engine

namespace Mirth::Game {

class LightManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.LightManager";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr float DurationTime = 2.0f;

    // Tweens the light from its current colour to the span's colour over DurationTime; a change
    // that arrives while the previous tween runs takes over from the colour reached so far.
    void OnChangeTimeSpan(GameSceneEnums::SpanOfTime type);
    // Sets the span's colour at once.
    void ChangeDirectionalLight(GameSceneEnums::SpanOfTime type);
    // Night -> nightColor, Evening -> eveningColor, anything else -> noonColor.
    const Engine::Color& ColorFor(GameSceneEnums::SpanOfTime type) const;

    void OnDestroy() override;
    // "noonColor", "eveningColor", "nightColor" (colours), "directionalLight" (a Light reference).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Color noonColor = Engine::Color::White();
    Engine::Color eveningColor{1.0f, 0.62f, 0.38f, 1.0f};
    Engine::Color nightColor{0.35f, 0.4f, 0.65f, 1.0f};
    Engine::Light* directionalLight = nullptr;

private:
    Engine::Light* Sun() const;
    std::shared_ptr<Engine::Tween> tween_;
};

}  // namespace Mirth::Game
