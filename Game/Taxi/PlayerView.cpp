/*
 * Reads a skin's look from its template and repaints it by swapping in a copied material, so other
 * models that use the original keep their look.
 */
#include "Game/Taxi/PlayerView.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Game {

std::vector<Engine::ParticleSystem*> PlayerView::SparkParticles() const {
    if (!sparkParticleRoot) return {};
    return sparkParticleRoot->GetComponentsInChildren<Engine::ParticleSystem>();
}

void PlayerView::SetSkinTexture(const Engine::TexturePtr& texture) {
    if (!renderer || !texture) return;
    Engine::MaterialPtr shared = renderer->sharedMaterial();
    auto paint = shared ? std::make_shared<Engine::Material>(*shared) : Engine::Material::Create("Paint");
    paint->SetMainTexture(texture);
    // Runs before the main renderer is switched and compares against the old material. Without one
    // the loop is skipped, since null would match the renderers that have no material.
    if (shared) {
        for (auto* r : gameObject()->GetComponentsInChildren<Engine::Renderer>())
            if (r != renderer && r->sharedMaterial() == shared) r->SetSharedMaterial(paint);
    }
    renderer->SetSharedMaterial(paint);
}

void PlayerView::ReadFields(Engine::TemplateFieldReader& r) {
    r.Optional("viewId", viewId);
    r.OptionalRef("gasParticleRoot", gasParticleRoot);
    if (r.Has("lightRoots")) r.RefList("lightRoots", lightRoots);
    r.OptionalRef("sparkParticleRoot", sparkParticleRoot);
    r.OptionalRef("windParticle", windParticle);
    r.OptionalRef("renderer", renderer);
    r.OptionalRef("trailRoot", trailRoot);
}

}  // namespace Mirth::Game
