/*
 * Registers a reader for each of the two physics component types, so that a template's fields end
 * up in calls to the component's setters. A field that is absent, or that the reader does not hand
 * back, causes no call and leaves the component's own default in place. RegisterPhysicsComponents
 * does the registering through one small helper, and the stored callbacks run later, with the
 * reader and the component given to them.
 */
#include "Engine/Physics/PhysicsTemplates.h"

#include <functional>
#include <string>
#include <vector>

#include "Engine/Physics/Physics.h"
#include "Engine/Templates/Templates.h"

namespace Engine {

namespace {
template <class T, class Fn>
void Register(const char* name, Fn&& fn) {
    TemplateRegistry::Register<T>(name, std::function<void(TemplateFieldReader&, T&)>(std::forward<Fn>(fn)));
}
}  // namespace

// The callbacks capture nothing, so they can be kept and called long after this function has
// returned.
void RegisterPhysicsComponents() {
    Register<BoxCollider>("BoxCollider", [](TemplateFieldReader& r, BoxCollider& c) {
        Vector3 v;
        if (r.Has("size") && r.Optional("size", v)) c.SetSize(v);
        if (r.Has("center") && r.Optional("center", v)) c.SetCenter(v);
        bool trigger = false;
        if (r.Has("isTrigger") && r.Optional("isTrigger", trigger)) c.SetIsTrigger(trigger);
        float f = 0.0f;
        if (r.Has("friction") && r.Optional("friction", f)) c.SetFriction(f);
        if (r.Has("restitution") && r.Optional("restitution", f)) c.SetRestitution(f);
    });
    Register<Rigidbody>("Rigidbody", [](TemplateFieldReader& r, Rigidbody& b) {
        float f = 0.0f;
        bool flag = false;
        if (r.Has("mass") && r.Optional("mass", f)) b.SetMass(f);
        if (r.Has("drag") && r.Optional("drag", f)) b.SetDrag(f);
        if (r.Has("angularDrag") && r.Optional("angularDrag", f)) b.SetAngularDrag(f);
        if (r.Has("isKinematic") && r.Optional("isKinematic", flag)) b.SetIsKinematic(flag);
        if (r.Has("useGravity") && r.Optional("useGravity", flag)) b.SetUseGravity(flag);
        std::vector<std::string> names;
        if (r.Has("constraints") && r.Optional("constraints", names)) {
            uint32_t c = ConstraintsNone;
            // Names add up as bits: "FreezeRotation" (16 + 32 + 64 = 112) with "FreezePositionY"
            // (4) gives 116, and a repeated name changes nothing.
            for (auto& n : names) {
                static const std::pair<const char*, uint32_t> table[] = {
                    {"FreezePositionX", FreezePositionX}, {"FreezePositionY", FreezePositionY},
                    {"FreezePositionZ", FreezePositionZ}, {"FreezeRotationX", FreezeRotationX},
                    {"FreezeRotationY", FreezeRotationY}, {"FreezeRotationZ", FreezeRotationZ},
                    {"FreezePosition", FreezePosition},   {"FreezeRotation", FreezeRotation},
                    {"FreezeAll", FreezeAll}};
                bool found = false;
                for (auto& [tn, bits] : table)
                    if (n == tn) c |= bits, found = true;
                if (!found) r.json().FailAt("constraints", "unknown constraint \"" + n + "\"");
            }
            // Called once with the whole set, so an empty list in the template clears the
            // constraints.
            b.SetConstraints(c);
        }
    });
}

}  // namespace Engine
