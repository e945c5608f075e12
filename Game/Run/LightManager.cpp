/*
 * Recolours the sun either gradually or at once, with tween_ holding the latest gradual change.
 * Both ways get the light from Sun() and the goal from ColorFor, and both kill a running tween
 * before they touch the colour.
 */
#include "Game/Run/LightManager.h"

#include "Engine/Core/Log.h"
#include "Engine/Render/Light.h"
#include "Engine/Templates/Templates.h"
#include "Engine/Tween/Tween.h"

namespace Mirth::Game {

const Engine::Color& LightManager::ColorFor(GameSceneEnums::SpanOfTime type) const {
    switch (type) {
        case GameSceneEnums::SpanOfTime::Night: return nightColor;
        case GameSceneEnums::SpanOfTime::Evening: return eveningColor;
        default: return noonColor;
    }
}

Engine::Light* LightManager::Sun() const {
    if (!directionalLight || !*directionalLight->AliveToken() || directionalLight->IsMarkedForDestroy()) return nullptr;
    return directionalLight;
}

void LightManager::OnChangeTimeSpan(GameSceneEnums::SpanOfTime type) {
    Engine::Light* light = Sun();
    if (!light) {
        Engine::Log::Warning("LightManager: no directional light set; the time of day keeps the light as it is");
        return;
    }
    // Two tweens on one colour would fight; the newer one carries on from where the older got to.
    if (tween_ && tween_->IsActive()) tween_->Kill(false);
    // The callbacks run on later frames, so they hold a handle and test it each time: once the
    // light is gone, the getter answers white and the setter does nothing.
    Engine::Handle<Engine::Light> target(light);
    auto t = Engine::Tweens::To(
        [target] { return target ? target->color() : Engine::Color::White(); },
        [target](const Engine::Color& c) {
            if (target) target->SetColor(c);
        },
        ColorFor(type), DurationTime);
    t->SetLink(light);
    tween_ = t;
}

void LightManager::ChangeDirectionalLight(GameSceneEnums::SpanOfTime type) {
    Engine::Light* light = Sun();
    // Unlike OnChangeTimeSpan, this gives up without a warning.
    if (!light) return;
    // A tween left running would overwrite the colour set below on its next step.
    if (tween_ && tween_->IsActive()) tween_->Kill(false);
    light->SetColor(ColorFor(type));
}

void LightManager::OnDestroy() {
    // The callbacks do not refer to this manager, so the tween has to be stopped explicitly.
    if (tween_ && tween_->IsActive()) tween_->Kill(false);
    tween_.reset();
}

void LightManager::ReadFields(Engine::TemplateFieldReader& r) {
    r.Optional("noonColor", noonColor);
    r.Optional("eveningColor", eveningColor);
    r.Optional("nightColor", nightColor);
    r.OptionalRef("directionalLight", directionalLight);
}

}  // namespace Mirth::Game
