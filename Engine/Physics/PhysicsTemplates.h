// Template support for physics: registers BoxCollider and Rigidbody with their fields in the
// current runtime's registry, as the other modules' Register functions do.
//   BoxCollider  { "size": [x,y,z], "center": [x,y,z], "isTrigger": false, "friction": 0.6,
//                  "restitution": 0, "enabled": true }
//   Rigidbody    { "mass": 1, "isKinematic": false, "useGravity": true, "drag": 0, "angularDrag": 0,
//                  "constraints": ["FreezeRotation", "FreezePositionY", ...] }
#pragma once

namespace Engine {

void RegisterPhysicsComponents();

}  // namespace Engine
