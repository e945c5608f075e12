// Template support for rendering: registers MeshFilter, MeshRenderer, Light, Camera,
// ParticleSystem and TrailRenderer with their fields, and asset loaders for materials (.json) and
// textures (.png, repeating across a face unless the clamp rule says otherwise), in the current
// runtime's registries, as the other modules' Register functions do.
//   MeshFilter   { "mesh": "Cube" | "Sphere" | "Cylinder" | "Plane" | "Quad" }
//   MeshRenderer { "material": "Materials/Map/Asphalt" (address) or an inline material object }
//   Light        { "lightType": "Directional", "color": "#FFFFFF", "intensity": 1, "range": 10 }
//   Camera       { "fieldOfView": 60, "nearClipPlane": 0.3, "farClipPlane": 1000,
//                  "backgroundColor": "#...", "depth": 0 }
//   ParticleSystem { "duration": 5, "looping": true, "playOnAwake": true, "startDelay": 0,
//     "startLifetime": 5 | [min, max], "startSpeed", "startSize", "startColor", "startColor2",
//     "gravityModifier", "maxParticles", "simulationSpace": "Local"|"World", "useUnscaledTime",
//     "rateOverTime", "bursts": [{ "time", "count" }], "shape": "Point"|"Sphere"|"Cone"|"Box",
//     "shapeAngle", "shapeRadius", "shapeBoxSize", "velocityOverLifetime", "colorOverLifetime",
//     "endColor", "sizeOverLifetime" (curve), "material" (inline) }
//   TrailRenderer { "emitting": true, "time": 5, "startWidth": 1, "endWidth": 0, "widthMultiplier": 1,
//     "startColor", "endColor", "minVertexDistance": 0.1, "material" (inline) }
// A material: { "name": "Brick", "color": "#AA5533", "texture": "Textures/Map/Sign",
//               "emission": "#000000", "unlit": false, "blend": "Opaque"|"Alpha"|"Additive",
//               "doubleSided": false, "textureScale": [1,1] }
#pragma once
#include <functional>

#include "Engine/Assets/Assets.h"
#include "Engine/Assets/JsonReader.h"
#include "Engine/Render/Material.h"

namespace Engine {

// True for a texture file that keeps clamped edges (drawn once) instead of repeating.
using TextureClampRule = std::function<bool(const AssetFile& file)>;

// Registers the component types and the loaders. The texture loader is registered when the
// runtime has none yet, or replaced when a clamp rule is given.
void RegisterRenderComponents(TextureClampRule clamp = {});

// Builds a material from its JSON (textures load by address); errors go to r.
MaterialPtr ReadMaterial(JsonReader& r);

}  // namespace Engine
