// Light sources. The renderer uses the brightest enabled directional light as the sun (diffuse
// lighting along the light's +z) plus the ambient colour of RenderSettings; other lights keep
// their state for game code (night lighting is emissive geometry, not light sources).
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"

namespace Engine {

enum class LightType { Directional, Point, Spot };

class Light : public Component {
public:
    const char* TypeName() const override { return "Light"; }
    void OnEnable() override;
    void OnDisable() override;

    LightType type() const { return type_; }
    void SetType(LightType t) { type_ = t; }
    const Color& color() const { return color_; }
    void SetColor(const Color& c) { color_ = c; }
    float intensity() const { return intensity_; }
    void SetIntensity(float i) { intensity_ = i; }
    float range() const { return range_; }
    void SetRange(float r) { range_ = r; }

    // The sun of the current runtime: the enabled directional light of highest intensity.
    static Light* Sun();

private:
    LightType type_ = LightType::Directional;
    Color color_ = Color::White();
    float intensity_ = 1.0f;
    float range_ = 10.0f;
};

}  // namespace Engine
