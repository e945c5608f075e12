// Surface description shared by renderers: colour, main texture, emission, blending. Named
// properties ("_Color", "_MainTex", "_EmissionColor") map onto the same fields so data and game
// code can use either form.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "Engine/Core/Math.h"
#include "Engine/Render/Texture.h"

namespace Engine {

enum class BlendMode {
    Opaque,
    Alpha,     // straight alpha, drawn after the opaque pass back to front
    Additive,  // glows, sparks
};

class Material {
public:
    explicit Material(std::string name = "Material") : name_(std::move(name)) {}
    static std::shared_ptr<Material> Create(std::string name, const Color& color = Color::White());
    // A copy named "<name> (Instance)": what a renderer makes on the first write to its material.
    std::shared_ptr<Material> Clone() const;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }

    const Color& color() const { return color_; }
    void SetColor(const Color& c) { color_ = c; }
    const TexturePtr& mainTexture() const { return mainTexture_; }
    void SetMainTexture(TexturePtr t) { mainTexture_ = std::move(t); }
    // Scale and offset of the main texture's uv.
    const Vector2& mainTextureScale() const { return texScale_; }
    void SetMainTextureScale(const Vector2& s) { texScale_ = s; }
    const Vector2& mainTextureOffset() const { return texOffset_; }
    void SetMainTextureOffset(const Vector2& o) { texOffset_ = o; }
    // Added after lighting; black is none. Lamps and lit windows use it at night.
    const Color& emission() const { return emission_; }
    void SetEmission(const Color& c) { emission_ = c; }
    // Unlit: colour * texture, no lighting or fog (particles, trails, signs).
    bool unlit() const { return unlit_; }
    void SetUnlit(bool v) { unlit_ = v; }
    BlendMode blendMode() const { return blend_; }
    void SetBlendMode(BlendMode b) { blend_ = b; }
    bool doubleSided() const { return doubleSided_; }
    void SetDoubleSided(bool v) { doubleSided_ = v; }

    // Named properties. Unknown colour names are stored and read back but do not change drawing.
    void SetColor(const std::string& property, const Color& c);
    Color GetColor(const std::string& property) const;
    bool HasProperty(const std::string& property) const;
    void SetTexture(const std::string& property, TexturePtr t);
    TexturePtr GetTexture(const std::string& property) const;
    void SetFloat(const std::string& property, float v) { floats_[property] = v; }
    float GetFloat(const std::string& property) const;

private:
    std::string name_;
    Color color_ = Color::White();
    TexturePtr mainTexture_;
    Vector2 texScale_{1.0f, 1.0f};
    Vector2 texOffset_{0.0f, 0.0f};
    Color emission_ = Color::Black();
    bool unlit_ = false;
    BlendMode blend_ = BlendMode::Opaque;
    bool doubleSided_ = false;
    std::map<std::string, Color> colors_;
    std::map<std::string, TexturePtr> textures_;
    std::map<std::string, float> floats_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace Engine
