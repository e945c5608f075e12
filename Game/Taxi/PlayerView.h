// The look of a taxi skin, put on the common body: the model's renderer and the effect objects
// (exhaust, headlights, sparks, wind, brake trails) that the body switches.
#pragma once
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Render/ParticleSystem.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/Texture.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class PlayerView : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PlayerView";
    const char* TypeName() const override { return TypeFullName; }

    int ViewId() const { return viewId; }
    Engine::GameObject* GasParticleRoot() const { return gasParticleRoot; }
    const std::vector<Engine::GameObject*>& LightRoots() const { return lightRoots; }
    Engine::GameObject* SparkParticleRoot() const { return sparkParticleRoot; }
    Engine::ParticleSystem* WindParticle() const { return windParticle; }
    Engine::Renderer* Renderer() const { return renderer; }
    Engine::GameObject* TrailRoot() const { return trailRoot; }
    // Dresses the model's paint in a skin texture: the main renderer and every renderer of the
    // model that shares its material get one new copy of that material with the texture.
    void SetSkinTexture(const Engine::TexturePtr& texture);
    // A new list of every particle system in sparkParticleRoot and its children.
    std::vector<Engine::ParticleSystem*> SparkParticles() const;

    void ReadFields(Engine::TemplateFieldReader& r);

    int viewId = 0;
    Engine::GameObject* gasParticleRoot = nullptr;
    std::vector<Engine::GameObject*> lightRoots;
    Engine::GameObject* sparkParticleRoot = nullptr;
    Engine::ParticleSystem* windParticle = nullptr;
    Engine::Renderer* renderer = nullptr;
    Engine::GameObject* trailRoot = nullptr;
};

}  // namespace Mirth::Game
