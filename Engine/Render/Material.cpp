/*
 * Gives a material two ways in: known property names are routed to the dedicated fields and other
 * names go to a map for their type, so a setter and its getter have to agree on the aliases.
 * Reading a name that was never set returns black, null or zero and adds no entry.
 */
#include "Engine/Render/Material.h"

namespace Engine {

std::shared_ptr<Material> Material::Create(std::string name, const Color& color) {
    auto m = std::make_shared<Material>(std::move(name));
    m->SetColor(color);
    return m;
}

// The member-wise copy duplicates the property maps but copies only the pointers to the textures,
// not their pixels. The suffix is added once, so cloning "Wood (Instance)" keeps that name.
std::shared_ptr<Material> Material::Clone() const {
    auto m = std::make_shared<Material>(*this);
    if (name_.find(" (Instance)") == std::string::npos) m->name_ = name_ + " (Instance)";
    return m;
}

void Material::SetColor(const std::string& property, const Color& c) {
    if (property == "_Color" || property == "_BaseColor") color_ = c;
    else if (property == "_EmissionColor") emission_ = c;
    else colors_[property] = c;
}

Color Material::GetColor(const std::string& property) const {
    if (property == "_Color" || property == "_BaseColor") return color_;
    if (property == "_EmissionColor") return emission_;
    auto it = colors_.find(property);
    return it == colors_.end() ? Color::Black() : it->second;
}

bool Material::HasProperty(const std::string& property) const {
    if (property == "_Color" || property == "_BaseColor" || property == "_EmissionColor" || property == "_MainTex")
        return true;
    // A stored texture entry counts even when its pointer is null.
    return colors_.count(property) || textures_.count(property) || floats_.count(property);
}

void Material::SetTexture(const std::string& property, TexturePtr t) {
    if (property == "_MainTex" || property == "_BaseMap") mainTexture_ = std::move(t);
    else textures_[property] = std::move(t);
}

TexturePtr Material::GetTexture(const std::string& property) const {
    if (property == "_MainTex" || property == "_BaseMap") return mainTexture_;
    auto it = textures_.find(property);
    return it == textures_.end() ? nullptr : it->second;
}

float Material::GetFloat(const std::string& property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}

}  // namespace Engine
