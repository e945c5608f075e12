// Template readers for the engine components a map is built from (box colliders, rigid bodies,
// meshes, renderers, lights, cameras) and a JSON material asset loader. Each is registered only
// when the engine's own start-up has not registered that name already.
#pragma once
#include <memory>

#include "Engine/Assets/JsonReader.h"
#include "Engine/Render/Material.h"

namespace Mirth::Game {

// Component JSON read here:
//   BoxCollider  { "size": [x,y,z], "center": [x,y,z], "isTrigger": false, "friction": 0.6,
//                  "restitution": 0, "enabled": true }
//   Rigidbody    { "mass": 1, "isKinematic": false, "useGravity": true, "drag": 0, "angularDrag": 0,
//                  "constraints": ["FreezeRotation", "FreezePositionY", ...] }
//   MeshFilter   { "mesh": "Cube" | "Sphere" | "Cylinder" | "Plane" | "Quad" }
//   MeshRenderer { "material": "Materials/Map/Asphalt" (address) or an inline material object }
//   Light        { "lightType": "Directional", "color": "#FFFFFF", "intensity": 1, "range": 10 }
//   Camera       { "fieldOfView": 60, "nearClipPlane": 0.3, "farClipPlane": 1000,
//                  "backgroundColor": "#...", "depth": 0 }
// A material: { "name": "Brick", "color": "#AA5533", "texture": "Textures/Map/Sign",
//               "emission": "#000000", "unlit": false, "blend": "Opaque"|"Alpha"|"Additive",
//               "doubleSided": false, "textureScale": [1,1] }
void RegisterEngineComponentReaders();

// Builds a material from its JSON (textures load by address); errors go to r.
Engine::MaterialPtr ReadMaterial(Engine::JsonReader& r);

}  // namespace Mirth::Game
