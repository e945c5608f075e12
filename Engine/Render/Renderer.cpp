/*
 * Keeps RenderWorld's renderer and light lists in step with what is enabled, and settles which
 * material and mesh a renderer draws with. Renderers share materials until material() is called,
 * which swaps in a private clone. A MeshRenderer holds no mesh itself but takes it from the
 * MeshFilter beside it.
 */
#include "Engine/Render/Renderer.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/RenderWorld.h"

namespace Engine {

RenderSettings& RenderSettings::Current() { return RenderWorld::Current().settings; }

void Renderer::OnEnable() { RenderWorld::Add(RenderWorld::Current().renderers, this); }
void Renderer::OnDisable() { RenderWorld::Remove(RenderWorld::Current().renderers, this); }

Material* Renderer::material() {
    if (!instanced_) {
        // With nothing assigned, the default is cloned too, so writes never reach the shared
        // default material.
        material_ = (material_ ? material_ : DefaultMaterial())->Clone();
        instanced_ = true;
    }
    return material_.get();
}

void Renderer::SetSharedMaterial(MaterialPtr m) {
    material_ = std::move(m);
    // The new material may be shared, so the next material() call has to clone again.
    instanced_ = false;
}

const MaterialPtr& Renderer::DefaultMaterial() {
    static const MaterialPtr def = Material::Create("Default-Material", Color(0.8f, 0.8f, 0.8f, 1.0f));
    return def;
}

const Material& Renderer::DrawMaterial() const { return material_ ? *material_ : *DefaultMaterial(); }

Mesh* MeshRenderer::DrawMesh() const {
    auto* filter = GetComponent<MeshFilter>();
    return filter ? filter->mesh().get() : nullptr;
}

GameObject* CreatePrimitive(PrimitiveType type, MaterialPtr material, Transform* parent) {
    // Indexed by the enum's value, so the order must match PrimitiveType.
    static const char* names[] = {"Cube", "Sphere", "Cylinder", "Plane", "Quad"};
    GameObject* go = GameObject::Create(names[static_cast<int>(type)], parent);
    go->AddComponent<MeshFilter>()->SetPrimitive(type);
    auto* r = go->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(material ? std::move(material) : Renderer::DefaultMaterial()->Clone());
    return go;
}

void Light::OnEnable() { RenderWorld::Add(RenderWorld::Current().lights, this); }
void Light::OnDisable() { RenderWorld::Remove(RenderWorld::Current().lights, this); }

Light* Light::Sun() {
    Runtime* rt = Runtime::Current();
    auto* world = rt ? rt->FindService<RenderWorld>() : nullptr;
    if (!world) return nullptr;
    Light* best = nullptr;
    for (Light* l : world->lights) {
        // The strict comparison keeps the earlier light on a tie: intensities 1, 2, 2 pick the
        // second.
        if (l->type() == LightType::Directional && l->isActiveAndEnabled() &&
            (!best || l->intensity() > best->intensity()))
            best = l;
    }
    return best;
}

}  // namespace Engine

