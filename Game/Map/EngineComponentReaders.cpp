/*
 * Turns template JSON into settings on engine components. RegisterEngineComponentReaders installs
 * one reader per component name and a loader for material files. ReadMaterial does the material
 * work for both routes: the loader calls it for a material named by address, and the MeshRenderer
 * reader calls it for an object written inline. Most component fields are optional, and a setter
 * guarded by a presence test leaves the component's own value alone when its field is absent.
 */
#include "Game/Map/EngineComponentReaders.h"

#include "Engine/Assets/Assets.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Render/Camera.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Game {

namespace {

// A material loaded by address, shared by every renderer that names it.
struct MaterialAsset {
    // Wraps the material in a type private to this source, which gives the asset loader its own
    // key.
    Engine::MaterialPtr material;
};

// The lookup is by name alone, so a reader already registered under that name wins whatever fields
// it reads, and running the registration again changes nothing.
template <class T, class Fn>
void RegisterIfMissing(const char* name, Fn&& fn) {
    if (Engine::TemplateRegistry::Find(name)) return;
    Engine::TemplateRegistry::Register<T>(name, std::function<void(Engine::TemplateFieldReader&, T&)>(std::forward<Fn>(fn)));
}

}  // namespace

// A material comes back even when a field failed to read, so a caller that must reject bad input
// has to look at the reader's error state, as the file loader does.
Engine::MaterialPtr ReadMaterial(Engine::JsonReader& r) {
    std::string name = "Material";
    r.Optional("name", name);
    Engine::Color color = Engine::Color::White();
    r.Optional("color", color);
    auto m = Engine::Material::Create(name, color);
    Engine::Color emission = Engine::Color::Black();
    // Emission is set only when the JSON gives it. The local black is just a starting value for
    // the read and is not applied to materials that leave the field out.
    if (r.Has("emission") && r.Optional("emission", emission)) m->SetEmission(emission);
    bool unlit = false, doubleSided = false;
    r.Optional("unlit", unlit);
    r.Optional("doubleSided", doubleSided);
    // Unlike emission and texture scale, these two flags and the blend mode are set on every
    // material, so a missing field means lit, single-sided and opaque.
    m->SetUnlit(unlit);
    m->SetDoubleSided(doubleSided);
    Engine::BlendMode blend = Engine::BlendMode::Opaque;
    r.OptionalEnum("blend", blend,
                   {{"Opaque", Engine::BlendMode::Opaque}, {"Alpha", Engine::BlendMode::Alpha},
                    {"Additive", Engine::BlendMode::Additive}});
    m->SetBlendMode(blend);
    Engine::Vector2 scale{1.0f, 1.0f};
    if (r.Has("textureScale") && r.Optional("textureScale", scale)) m->SetMainTextureScale(scale);
    std::string texture;
    // An empty address counts as no texture. A failed load is reported against the field, and the
    // material is still returned without that texture.
    if (r.Optional("texture", texture) && !texture.empty()) {
        std::string error;
        auto tex = Engine::Assets::Load<Engine::Texture>(texture, &error);
        if (tex)
            m->SetMainTexture(std::move(tex));
        else
            r.FailAt("texture", error);
    }
    return m;
}

void RegisterEngineComponentReaders() {
    using Engine::TemplateFieldReader;
    // The key is a type that only this source can name, so the test guards against a second call
    // of this function rather than against another material loader.
    if (!Engine::Assets::HasLoader(std::type_index(typeid(MaterialAsset)))) {
        Engine::Assets::RegisterLoader<MaterialAsset>(
            {".json"}, [](const Engine::AssetFile& file, std::string* error) -> std::shared_ptr<MaterialAsset> {
                auto json = file.ReadJson(error);
                if (!json) return nullptr;
                Engine::JsonReader r(*json, file.address);
                auto out = std::make_shared<MaterialAsset>();
                out->material = ReadMaterial(r);
                // ReadMaterial returns a material even after errors, so the reader's state is
                // tested here to keep a half-read file from becoming an asset.
                if (!r.ok()) {
                    *error = r.error();
                    return nullptr;
                }
                // A file without a name field still has the default name at this point and takes
                // the file's name instead. A file that spells out "Material" is renamed too.
                // Inline materials do not pass here and keep the default.
                if (out->material->name() == "Material") out->material->SetName(file.name);
                return out;
            });
    }

    // One vector and one float serve several fields. That works because each setter runs only
    // straight after a successful read of its own field, so a value left from the field before is
    // not passed on.
    RegisterIfMissing<Engine::BoxCollider>("BoxCollider", [](TemplateFieldReader& r, Engine::BoxCollider& c) {
        Engine::Vector3 v;
        if (r.Has("size") && r.Optional("size", v)) c.SetSize(v);
        if (r.Has("center") && r.Optional("center", v)) c.SetCenter(v);
        bool trigger = false;
        if (r.Has("isTrigger") && r.Optional("isTrigger", trigger)) c.SetIsTrigger(trigger);
        float f = 0.0f;
        if (r.Has("friction") && r.Optional("friction", f)) c.SetFriction(f);
        if (r.Has("restitution") && r.Optional("restitution", f)) c.SetRestitution(f);
    });
    RegisterIfMissing<Engine::Rigidbody>("Rigidbody", [](TemplateFieldReader& r, Engine::Rigidbody& b) {
        float f = 0.0f;
        bool flag = false;
        if (r.Has("mass") && r.Optional("mass", f)) b.SetMass(f);
        if (r.Has("drag") && r.Optional("drag", f)) b.SetDrag(f);
        if (r.Has("angularDrag") && r.Optional("angularDrag", f)) b.SetAngularDrag(f);
        if (r.Has("isKinematic") && r.Optional("isKinematic", flag)) b.SetIsKinematic(flag);
        if (r.Has("useGravity") && r.Optional("useGravity", flag)) b.SetUseGravity(flag);
        std::vector<std::string> names;
        // A list that is present replaces the whole constraint mask, so an empty list clears it,
        // while a missing list leaves the body's mask as it was.
        if (r.Has("constraints") && r.Optional("constraints", names)) {
            uint32_t c = Engine::ConstraintsNone;
            for (auto& n : names) {
                static const std::pair<const char*, uint32_t> table[] = {
                    {"FreezePositionX", Engine::FreezePositionX}, {"FreezePositionY", Engine::FreezePositionY},
                    {"FreezePositionZ", Engine::FreezePositionZ}, {"FreezeRotationX", Engine::FreezeRotationX},
                    {"FreezeRotationY", Engine::FreezeRotationY}, {"FreezeRotationZ", Engine::FreezeRotationZ},
                    {"FreezePosition", Engine::FreezePosition},   {"FreezeRotation", Engine::FreezeRotation},
                    {"FreezeAll", Engine::FreezeAll}};
                bool found = false;
                // The bits are combined: "FreezeRotation" with "FreezePositionY" sets the bits of
                // both. The loop does not stop at a match, which costs nothing as the names in the
                // table are distinct.
                for (auto& [tn, bits] : table)
                    if (n == tn) c |= bits, found = true;
                // An unknown name is reported, but the loop goes on, so several bad names are each
                // noted and the known ones still reach the body.
                if (!found) r.json().FailAt("constraints", "unknown constraint \"" + n + "\"");
            }
            b.SetConstraints(c);
        }
    });
    RegisterIfMissing<Engine::MeshFilter>("MeshFilter", [](TemplateFieldReader& r, Engine::MeshFilter& m) {
        Engine::PrimitiveType type = Engine::PrimitiveType::Cube;
        r.Enum("mesh", type,
               {{"Cube", Engine::PrimitiveType::Cube}, {"Sphere", Engine::PrimitiveType::Sphere},
                {"Cylinder", Engine::PrimitiveType::Cylinder}, {"Plane", Engine::PrimitiveType::Plane},
                {"Quad", Engine::PrimitiveType::Quad}});
        // The mesh is set whatever the read gave, with Cube as the starting value.
        m.SetPrimitive(type);
    });
    RegisterIfMissing<Engine::MeshRenderer>("MeshRenderer", [](TemplateFieldReader& r, Engine::MeshRenderer& m) {
        if (!r.Has("material")) return;
        auto& j = r.json();
        auto member = j.Member("material");
        // A missing or null material leaves the renderer's material untouched and is no error.
        if (!member || member->IsNull()) return;
        // A string is an address and gives the loaded asset's material, while an object builds a
        // new material each time it is read. Use an address where renderers should share one
        // material.
        if (member->json().is_string()) {
            std::shared_ptr<MaterialAsset> asset;
            if (r.Asset("material", asset) && asset) m.SetSharedMaterial(asset->material);
        } else if (member->IsObject()) {
            m.SetSharedMaterial(ReadMaterial(*member));
        } else {
            r.json().FailAt("material", "expected a material address or object");
        }
    });
    RegisterIfMissing<Engine::Light>("Light", [](TemplateFieldReader& r, Engine::Light& l) {
        Engine::LightType type = Engine::LightType::Directional;
        r.json().OptionalEnum("lightType", type,
                              {{"Directional", Engine::LightType::Directional}, {"Point", Engine::LightType::Point},
                               {"Spot", Engine::LightType::Spot}});
        // The type is set even when the JSON has no "lightType", so such a light becomes
        // Directional; colour, intensity and range keep the light's own values when absent.
        l.SetType(type);
        Engine::Color c;
        if (r.Has("color") && r.Optional("color", c)) l.SetColor(c);
        float f = 0.0f;
        if (r.Has("intensity") && r.Optional("intensity", f)) l.SetIntensity(f);
        if (r.Has("range") && r.Optional("range", f)) l.SetRange(f);
    });
    RegisterIfMissing<Engine::Camera>("Camera", [](TemplateFieldReader& r, Engine::Camera& c) {
        float f = 0.0f;
        if (r.Has("fieldOfView") && r.Optional("fieldOfView", f)) c.SetFieldOfView(f);
        if (r.Has("nearClipPlane") && r.Optional("nearClipPlane", f)) c.SetNearClipPlane(f);
        if (r.Has("farClipPlane") && r.Optional("farClipPlane", f)) c.SetFarClipPlane(f);
        if (r.Has("depth") && r.Optional("depth", f)) c.SetDepth(f);
        Engine::Color bg;
        if (r.Has("backgroundColor") && r.Optional("backgroundColor", bg)) c.SetBackgroundColor(bg);
    });
}

}  // namespace Mirth::Game
