/*
 * Turns template JSON into configured render components and loads the materials and textures they
 * name. RegisterRenderComponents installs the texture loader, then the material loader, then one
 * field reader for each component type. A material address given to a MeshRenderer resolves to a
 * MaterialAsset, whose loader parses the file with ReadMaterial, and that in turn loads the
 * texture through Assets. An inline material object goes straight to ReadMaterial and yields a new
 * Material on each read. Errors are recorded in the JsonReader in use, and the material loader
 * turns them into a failed load.
 */
#include "Engine/Render/RenderTemplates.h"

#include <functional>
#include <string>
#include <vector>

#include "Engine/Render/Camera.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/ParticleSystem.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/Texture.h"
#include "Engine/Render/TrailRenderer.h"
#include "Engine/Core/Services.h"
#include "Engine/Templates/Templates.h"

namespace Engine {
// Reads one element of a ParticleSystem's "bursts" list; a field left out keeps the value already
// in out.
inline void ReadJson(JsonReader& r, ParticleBurst& out) {
    r.Optional("time", out.time);
    r.Optional("count", out.count);
}

namespace {

// A material loaded by address, shared by every renderer that names it.
struct MaterialAsset {
    // Handed out by pointer, so renderers that name the same address draw with one Material until
    // one of them calls material() and gets its own clone.
    MaterialPtr material;
};

// Converts the callable to the registry's std::function type here, so callers can pass a bare
// lambda and name only T.
template <class T, class Fn>
void Register(const char* name, Fn&& fn) {
    TemplateRegistry::Register<T>(name, std::function<void(TemplateFieldReader&, T&)>(std::forward<Fn>(fn)));
}

// As Register, plus a copy function that fills a new component from one already read, with the
// JSON fields at hand to tell how a value was written.
template <class T, class Fn, class Copy>
void RegisterWithCopy(const char* name, Fn&& fn, Copy&& copy) {
    TemplateRegistry::Register<T>(name, std::function<void(TemplateFieldReader&, T&)>(std::forward<Fn>(fn)),
                                  std::function<void(const T&, T&, const nlohmann::json&)>(std::forward<Copy>(copy)));
}

// An absent or null "material" leaves out untouched. Only an inline object is accepted: an address
// string fails here, although MeshRenderer takes one.
void ReadMaterialField(TemplateFieldReader& r, MaterialPtr& out) {
    auto member = r.json().Member("material");
    if (!member) return;
    if (member->json().is_object()) {
        out = ReadMaterial(*member);
    } else if (!member->json().is_null()) {
        member->Fail("expected an inline material object");
    }
}

// A particle value: a number, or [min, max].
void ReadMinMax(TemplateFieldReader& r, std::string_view name, MinMax& out) {
    // 5 becomes MinMax(5) and [1, 3] becomes MinMax(1, 3). [1], [1, 2, 3] and ["1", 2] are
    // reported as errors and leave out as it was, and so is an explicit null.
    auto member = r.json().Member(name);
    if (!member) return;
    const auto& j = member->json();
    if (j.is_number()) {
        out = MinMax(j.get<float>());
    } else if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        out = MinMax(j[0].get<float>(), j[1].get<float>());
    } else {
        member->Fail("expected a number or [min, max]");
    }
}

namespace {
using PlainClampRule = bool (*)(const AssetFile&);
// The plain function behind the texture loader a runtime has, so registering the same rule again
// (every game scene registers its components) keeps the textures already loaded.
struct TextureLoaderRule final : Service {
    TextureLoaderRule() = default;
    explicit TextureLoaderRule(Runtime&) {}
    // Null when the loader in place has no rule or one that is not a plain function; null never
    // matches, so such a rule is registered afresh each time.
    PlainClampRule rule = nullptr;
};
}  // namespace

// Without a rule, a loader already present stays. With one, the loader is replaced unless the rule
// is the same plain function as before.
void RegisterTextureLoader(TextureClampRule clamp) {
    const bool registered = Assets::HasLoader(std::type_index(typeid(Texture)));
    if (!clamp && registered) return;
    TextureLoaderRule& current = CurrentService<TextureLoaderRule>();
    // target() matches the exact stored type. A function passed by name is held as a pointer and
    // is found; a lambda, even without captures, is held as its own type and gives null.
    const PlainClampRule* plain = clamp ? clamp.target<PlainClampRule>() : nullptr;
    if (registered && plain && *plain && *plain == current.rule) return;
    // Cleared for other callables so an old pointer can't match by mistake: after function A and
    // then a lambda, registering A again has to replace the lambda's loader.
    current.rule = plain ? *plain : nullptr;
    // The loader keeps its own copy of clamp, because it runs after this function has returned.
    Assets::RegisterLoader<Texture>(
        {".png"}, [clamp](const AssetFile& file, std::string* error) -> std::shared_ptr<Texture> {
            auto loaded = Texture::LoadFile(file.path.string());
            if (!loaded) {
                *error = "not a readable image: " + file.path.string();
                return nullptr;
            }
            // Repeats across a face (the material's texture scale) unless the rule clamps it.
            TextureDesc desc = loaded->desc();
            // Calling an empty std::function throws, so clamp is tested before it is called; with
            // no rule the texture repeats.
            desc.repeat = !(clamp && clamp(file));
            // A texture's desc can't be changed from outside once it is created, so the pixels are
            // copied into a second texture with the chosen wrap mode. Create won't refuse the
            // size, since loaded has already passed the same check.
            auto tex = Texture::Create(desc, loaded->pixels().data());
            tex->SetName(file.name);
            return tex;
        });
}

}  // namespace

// Returns a material even when a field is wrong, so a caller that must reject bad input has to
// check r.ok() afterwards. Fields left out give a white, opaque, lit, single-sided material.
MaterialPtr ReadMaterial(JsonReader& r) {
    std::string name = "Material";
    r.Optional("name", name);
    Color color = Color::White();
    r.Optional("color", color);
    auto m = Material::Create(name, color);
    Color emission = Color::Black();
    // Set only when the field is given, so that otherwise the material keeps the emission it was
    // created with.
    if (r.Has("emission") && r.Optional("emission", emission)) m->SetEmission(emission);
    bool unlit = false, doubleSided = false;
    r.Optional("unlit", unlit);
    r.Optional("doubleSided", doubleSided);
    m->SetUnlit(unlit);
    m->SetDoubleSided(doubleSided);
    BlendMode blend = BlendMode::Opaque;
    r.OptionalEnum("blend", blend,
                   {{"Opaque", BlendMode::Opaque}, {"Alpha", BlendMode::Alpha},
                    {"Additive", BlendMode::Additive}});
    m->SetBlendMode(blend);
    Vector2 scale{1.0f, 1.0f};
    if (r.Has("textureScale") && r.Optional("textureScale", scale)) m->SetMainTextureScale(scale);
    std::string texture;
    // An empty texture string counts as no texture and is not an error.
    if (r.Optional("texture", texture) && !texture.empty()) {
        std::string error;
        // Needs the texture loader in place, which is why RegisterRenderComponents installs it
        // before anything that reads materials. A failed load is reported at "texture", and the
        // material stays without one.
        auto tex = Assets::Load<Texture>(texture, &error);
        if (tex)
            m->SetMainTexture(std::move(tex));
        else
            r.FailAt("texture", error);
    }
    return m;
}

void RegisterRenderComponents(TextureClampRule clamp) {
    RegisterTextureLoader(std::move(clamp));
    // Repeat calls in the same runtime keep the loader that is there; only the texture loader can
    // be replaced.
    if (!Assets::HasLoader(std::type_index(typeid(MaterialAsset)))) {
        Assets::RegisterLoader<MaterialAsset>(
            {".json"}, [](const AssetFile& file, std::string* error) -> std::shared_ptr<MaterialAsset> {
                auto json = file.ReadJson(error);
                if (!json) return nullptr;
                JsonReader r(*json, file.address);
                auto out = std::make_shared<MaterialAsset>();
                out->material = ReadMaterial(r);
                // One bad field, or a texture that fails to load, rejects the whole material file
                // rather than handing out a half-read one.
                if (!r.ok()) {
                    *error = r.error();
                    return nullptr;
                }
                // ReadMaterial's default name means the file gave none, so the asset's name is
                // used. A file that spells out "Material" is renamed too.
                if (out->material->name() == "Material") out->material->SetName(file.name);
                return out;
            });
    }

    // Maps hold thousands of both, so they take copies: a copy shares the primitive mesh and a
    // material loaded by address, and gets a material of its own where the fields spell one out,
    // as a read makes one.
    RegisterWithCopy<MeshFilter>(
        "MeshFilter",
        [](TemplateFieldReader& r, MeshFilter& m) {
            // SetPrimitive runs whatever the read reports, so the filter gets a mesh in any case:
            // a cube if type was not changed.
            PrimitiveType type = PrimitiveType::Cube;
            r.Enum("mesh", type,
                   {{"Cube", PrimitiveType::Cube}, {"Sphere", PrimitiveType::Sphere},
                    {"Cylinder", PrimitiveType::Cylinder}, {"Plane", PrimitiveType::Plane},
                    {"Quad", PrimitiveType::Quad}});
            m.SetPrimitive(type);
        },
        [](const MeshFilter& from, MeshFilter& to, const nlohmann::json&) { to.SetMesh(from.mesh()); });
    RegisterWithCopy<MeshRenderer>(
        "MeshRenderer",
        [](TemplateFieldReader& r, MeshRenderer& m) {
            // With the field absent or null no material is assigned, and DrawMaterial falls back
            // to the default one.
            if (!r.Has("material")) return;
            auto& j = r.json();
            auto member = j.Member("material");
            if (!member || member->IsNull()) return;
            if (member->json().is_string()) {
                std::shared_ptr<MaterialAsset> asset;
                // Assigns the asset's own pointer without cloning, so a change made to that
                // Material shows on every renderer sharing it.
                if (r.Asset("material", asset) && asset) m.SetSharedMaterial(asset->material);
            } else if (member->IsObject()) {
                m.SetSharedMaterial(ReadMaterial(*member));
            } else {
                r.json().FailAt("material", "expected a material address or object");
            }
        },
        [](const MeshRenderer& from, MeshRenderer& to, const nlohmann::json& fields) {
            const MaterialPtr& m = from.sharedMaterial();
            if (!m) return;
            auto it = fields.find("material");
            // The pointer alone can't tell an address from an inline object, so the JSON decides:
            // {"color": "#AA5533"} gives the copy its own Material, while "Materials/Map/Asphalt"
            // shares the source's.
            const bool spelledOut = it != fields.end() && it->is_object();
            to.SetSharedMaterial(spelledOut ? std::make_shared<Material>(*m) : m);
        });
    Register<Light>("Light", [](TemplateFieldReader& r, Light& l) {
        LightType type = LightType::Directional;
        r.json().OptionalEnum("lightType", type,
                              {{"Directional", LightType::Directional}, {"Point", LightType::Point},
                               {"Spot", LightType::Spot}});
        // Set in every case, so a light without "lightType" is Directional; the fields below are
        // set only when given.
        l.SetType(type);
        Color c;
        if (r.Has("color") && r.Optional("color", c)) l.SetColor(c);
        // Reused for both numbers. Each setter depends on its own read succeeding, so an intensity
        // can't end up as the range.
        float f = 0.0f;
        if (r.Has("intensity") && r.Optional("intensity", f)) l.SetIntensity(f);
        if (r.Has("range") && r.Optional("range", f)) l.SetRange(f);
    });
    Register<Camera>("Camera", [](TemplateFieldReader& r, Camera& c) {
        float f = 0.0f;
        // Each setter runs only for a field that is given, so the camera's own defaults stand for
        // the rest.
        if (r.Has("fieldOfView") && r.Optional("fieldOfView", f)) c.SetFieldOfView(f);
        if (r.Has("nearClipPlane") && r.Optional("nearClipPlane", f)) c.SetNearClipPlane(f);
        if (r.Has("farClipPlane") && r.Optional("farClipPlane", f)) c.SetFarClipPlane(f);
        if (r.Has("depth") && r.Optional("depth", f)) c.SetDepth(f);
        Color bg;
        if (r.Has("backgroundColor") && r.Optional("backgroundColor", bg)) c.SetBackgroundColor(bg);
    });
    // ParticleSystem { "duration": 5, "looping": true, "playOnAwake": true, "startDelay": 0,
    //   "startLifetime": 5 | [min, max], "startSpeed", "startSize", "startColor", "startColor2",
    //   "gravityModifier", "maxParticles", "simulationSpace": "Local"|"World", "useUnscaledTime",
    //   "rateOverTime", "bursts": [{ "time", "count" }], "shape": "Point"|"Sphere"|"Cone"|"Box",
    //   "shapeAngle", "shapeRadius", "shapeBoxSize", "velocityOverLifetime", "colorOverLifetime",
    //   "endColor", "sizeOverLifetime" (curve), "material" (inline) }
    Register<ParticleSystem>("ParticleSystem", [](TemplateFieldReader& r, ParticleSystem& p) {
        // Fields are read straight into the component, so what the template leaves out keeps the
        // value it was constructed with.
        r.Optional("duration", p.duration);
        r.Optional("looping", p.looping);
        r.Optional("playOnAwake", p.playOnAwake);
        r.Optional("startDelay", p.startDelay);
        ReadMinMax(r, "startLifetime", p.startLifetime);
        ReadMinMax(r, "startSpeed", p.startSpeed);
        ReadMinMax(r, "startSize", p.startSize);
        // A lone startColor gives one uniform colour: red with no startColor2 sets both to red,
        // instead of pairing red with the default second colour.
        if (r.Optional("startColor", p.startColor) && !r.Has("startColor2")) p.startColor2 = p.startColor;
        r.Optional("startColor2", p.startColor2);
        r.Optional("gravityModifier", p.gravityModifier);
        r.Optional("maxParticles", p.maxParticles);
        r.json().OptionalEnum("simulationSpace", p.simulationSpace,
                              {{"Local", ParticleSpace::Local}, {"World", ParticleSpace::World}});
        r.Optional("useUnscaledTime", p.useUnscaledTime);
        r.Optional("rateOverTime", p.rateOverTime);
        r.Optional("bursts", p.bursts);
        r.json().OptionalEnum("shape", p.shape,
                              {{"Point", ParticleShape::Point}, {"Sphere", ParticleShape::Sphere},
                               {"Cone", ParticleShape::Cone}, {"Box", ParticleShape::Box}});
        r.Optional("shapeAngle", p.shapeAngle);
        r.Optional("shapeRadius", p.shapeRadius);
        r.Optional("shapeBoxSize", p.shapeBoxSize);
        r.Optional("velocityOverLifetime", p.velocityOverLifetime);
        r.Optional("colorOverLifetime", p.colorOverLifetime);
        r.Optional("endColor", p.endColor);
        r.Optional("sizeOverLifetime", p.sizeOverLifetime);
        ReadMaterialField(r, p.material);
    });
    // TrailRenderer { "emitting": true, "time": 5, "startWidth": 1, "endWidth": 0, "widthMultiplier": 1,
    //   "startColor", "endColor", "minVertexDistance": 0.1, "material" (inline) }
    Register<TrailRenderer>("TrailRenderer", [](TemplateFieldReader& r, TrailRenderer& t) {
        // Scratch values for the reads below; a setter is called only when its own field was read.
        bool b = false;
        float f = 0.0f;
        Color c;
        if (r.Optional("emitting", b)) t.SetEmitting(b);
        if (r.Optional("time", f)) t.SetTime(f);
        if (r.Optional("startWidth", f)) t.SetStartWidth(f);
        if (r.Optional("endWidth", f)) t.SetEndWidth(f);
        if (r.Optional("widthMultiplier", f)) t.SetWidthMultiplier(f);
        if (r.Optional("startColor", c)) t.SetStartColor(c);
        if (r.Optional("endColor", c)) t.SetEndColor(c);
        if (r.Optional("minVertexDistance", f)) t.SetMinVertexDistance(f);
        MaterialPtr m;
        ReadMaterialField(r, m);
        // Still null unless an inline object was given; the trail then keeps the material it has.
        if (m) t.SetSharedMaterial(m);
    });
}

}  // namespace Engine
