// The engine's own template readers: physics and render components read from JSON, the material
// and texture loaders, and the texture clamp rule.
#include "Engine/Render/RenderTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Engine/Core/Runtime.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Physics/PhysicsTemplates.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/Mesh.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/Texture.h"
#include "Engine/Templates/Templates.h"
#include "Tests/Engine/Assets/TempAssets.h"

namespace {

// Each test gets a runtime and a temporary asset root holding two textures and one material. The
// textures are copies of the same picture, so only their names can make the clamp rule treat them
// differently.
class RenderTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto png = Engine::Assets::DefaultRoot() / "Textures/Map/Grass.png";
        for (const char* name : {"Textures/Road.png", "Textures/SignShop.png"}) {
            // copy_file does not create missing directories, so the parent has to exist first.
            std::filesystem::create_directories((assets.root() / name).parent_path());
            std::filesystem::copy_file(png, assets.root() / name);
        }
        // Addresses leave out the extension: "Textures/Road" finds Road.png. No name is given
        // here, so the material takes that of its file, "Brick".
        assets.Write("Materials/Brick.json", R"({"color": "#AA5533", "texture": "Textures/Road", "textureScale": [2, 3]})");
    }
    // Parses and instantiates in one step. Null means that either stage refused the template, with
    // the reason in error. The text itself must be valid JSON, since nlohmann's parse throws on a
    // syntax error.
    Engine::GameObject* Make(const char* json, std::string* error) {
        auto tpl = Engine::Templates::Parse(nlohmann::json::parse(json), "test", error);
        return tpl ? Engine::Templates::Instantiate(tpl, nullptr, error) : nullptr;
    }
    Engine::Runtime rt;
    TestSupport::TempAssets assets;
};

TEST_F(RenderTemplatesTest, EngineComponentsReadTheirFields) {
    // Registering comes before Make(), as the component types named in the JSON have to be known
    // when it is read.
    Engine::RegisterPhysicsComponents();
    Engine::RegisterRenderComponents();
    std::string error;
    auto* go = Make(R"({"name": "Box", "components": [
        {"type": "BoxCollider", "size": [2, 1, 4], "center": [0, 0.5, 0], "isTrigger": true},
        {"type": "Rigidbody", "mass": 1000, "constraints": ["FreezeRotation", "FreezePositionY"]},
        {"type": "MeshFilter", "mesh": "Cube"},
        {"type": "MeshRenderer", "material": "Materials/Brick"},
        {"type": "Light", "lightType": "Point", "intensity": 2}]})", &error);
    ASSERT_NE(go, nullptr) << error;
    auto* box = go->GetComponent<Engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), Engine::Vector3(2, 1, 4));
    EXPECT_TRUE(box->isTrigger());
    auto* body = go->GetComponent<Engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass(), 1000.0f);
    // The names in the list are combined as bit flags, so both constraints hold at once.
    EXPECT_EQ(body->constraints(), Engine::FreezeRotation | Engine::FreezePositionY);
    auto* renderer = go->GetComponent<Engine::MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->sharedMaterial(), nullptr);
    EXPECT_EQ(renderer->sharedMaterial()->name(), "Brick");
    EXPECT_EQ(renderer->sharedMaterial()->mainTextureScale(), Engine::Vector2(2, 3));
    ASSERT_NE(go->GetComponent<Engine::Light>(), nullptr);
    EXPECT_FLOAT_EQ(go->GetComponent<Engine::Light>()->intensity(), 2.0f);
}

TEST_F(RenderTemplatesTest, BadFieldsFailTheLoadWithTheirPath) {
    Engine::RegisterPhysicsComponents();
    Engine::RegisterRenderComponents();
    // Each case pairs a bad field with text its error must contain, so that someone editing a
    // template can find the wrong value: an unknown flag, an unknown mesh, a value of the wrong
    // type and a texture that does not exist.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"name": "A", "components": [{"type": "Rigidbody", "constraints": ["FreezeSideways"]}]})",
         "unknown constraint \"FreezeSideways\""},
        {R"({"name": "A", "components": [{"type": "MeshFilter", "mesh": "Teapot"}]})", "Teapot"},
        {R"({"name": "A", "components": [{"type": "MeshRenderer", "material": 3}]})",
         "expected a material address or object"},
        {R"({"name": "A", "components": [{"type": "MeshRenderer", "material": {"texture": "Textures/None"}}]})",
         "Textures/None"},
    };
    for (const auto& c : cases) {
        // Adds the JSON of the current case to a failure message, which would otherwise not say
        // which case failed.
        SCOPED_TRACE(c.json);
        std::string error;
        EXPECT_EQ(Make(c.json, &error), nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(RenderTemplatesTest, TexturesRepeatUnlessTheClampRuleKeepsTheirEdges) {
    Engine::RegisterRenderComponents();
    // Without a rule textures repeat, the "Sign" ones too. This first load also matters for the
    // next step: the texture is already loaded when the rule arrives and must still change.
    EXPECT_TRUE(Engine::Assets::Load<Engine::Texture>("Textures/SignShop")->desc().repeat);
    // A rule replaces the loader (and what it loaded); a later call without one keeps it.
    Engine::RegisterRenderComponents([](const Engine::AssetFile& f) { return f.name.rfind("Sign", 0) == 0; });
    // Calling without a rule must not reset to repeating; SignShop has to come back clamped below.
    Engine::RegisterRenderComponents();
    EXPECT_FALSE(Engine::Assets::Load<Engine::Texture>("Textures/SignShop")->desc().repeat);
    EXPECT_TRUE(Engine::Assets::Load<Engine::Texture>("Textures/Road")->desc().repeat);
}

// Declared ahead because the next test passes it before its definition.
bool SignsOnly(const Engine::AssetFile& f);

// Copies of a map's renderers come from what the load read: each still owns the material its
// fields spell out, shares the one loaded by address, and sees textures made by a new rule.
TEST_F(RenderTemplatesTest, CopiedRenderersOwnTheirSpelledOutMaterials) {
    Engine::RegisterRenderComponents();
    const char* json = R"({"name": "Street", "children": [
        {"name": "A", "components": [{"type": "MeshFilter", "mesh": "Plane"},
            {"type": "MeshRenderer", "material": {"name": "Sign", "texture": "Textures/SignShop", "textureScale": [2, 1]}}]},
        {"name": "B", "components": [{"type": "MeshFilter", "mesh": "Plane"},
            {"type": "MeshRenderer", "material": {"name": "Sign", "texture": "Textures/SignShop", "textureScale": [2, 1]}}]},
        {"name": "C", "components": [{"type": "MeshRenderer", "material": "Materials/Brick"}]},
        {"name": "D", "components": [{"type": "MeshRenderer", "material": null}]}]})";
    std::string error;
    // The text is parsed once and instantiated three times, so what the copies share or own is
    // decided by Instantiate and not by reading the JSON again.
    auto tpl = Engine::Templates::ParseText(json, "test", &error);
    ASSERT_TRUE(tpl) << error;
    // Looks up a direct child's renderer without null checks, so it may be used only with child
    // names that the JSON above gives a MeshRenderer.
    auto renderer = [](Engine::GameObject* root, const char* child) {
        return root->transform()->Find(child)->gameObject()->GetComponent<Engine::MeshRenderer>();
    };
    Engine::GameObject* first = Engine::Templates::Instantiate(tpl, nullptr, &error);
    Engine::GameObject* second = Engine::Templates::Instantiate(tpl, nullptr, &error);
    ASSERT_TRUE(first && second) << error;
    std::vector<Engine::Material*> own;
    for (Engine::GameObject* root : {first, second}) {
        for (const char* child : {"A", "B"}) {
            const auto& m = renderer(root, child)->sharedMaterial();
            ASSERT_TRUE(m);
            EXPECT_EQ(m->name(), "Sign");
            EXPECT_EQ(m->mainTextureScale(), Engine::Vector2(2, 1));
            EXPECT_EQ(m->mainTexture(), Engine::Assets::Load<Engine::Texture>("Textures/SignShop"));
            // Collects four pointers, A and B from both copies. A and B spell out identical fields
            // on purpose: equal content must not lead to one shared material.
            own.push_back(m.get());
        }
        EXPECT_EQ(root->transform()->Find("A")->gameObject()->GetComponent<Engine::MeshFilter>()->mesh(),
                  Engine::Mesh::Primitive(Engine::PrimitiveType::Plane));
        EXPECT_EQ(renderer(root, "C")->sharedMaterial(), renderer(first, "C")->sharedMaterial()) << "loaded by address: shared";
        // An explicit null leaves the renderer without a material and is not an error.
        EXPECT_FALSE(renderer(root, "D")->sharedMaterial());
    }
    std::sort(own.begin(), own.end());
    // Sorting puts equal pointers side by side, and unique returns the end only if it found no
    // such pair. If both copies shared the material of A, three distinct pointers would remain and
    // the check would fail.
    EXPECT_EQ(std::unique(own.begin(), own.end()), own.end()) << "every renderer owns the material it spells out";
    // Writes through sharedMaterial() and not material(), which would make an instance first and
    // so hide any sharing between the copies. The other copy stays white, the colour of a material
    // whose fields give none.
    renderer(first, "A")->sharedMaterial()->SetColor(Engine::Color::Black());
    EXPECT_EQ(renderer(second, "A")->sharedMaterial()->color(), Engine::Color::White());

    // A new texture rule makes the textures anew; copies made after it hold the new ones.
    Engine::RegisterRenderComponents(SignsOnly);
    // The template was parsed before the rule changed, so this copy shows that textures are looked
    // up again and not kept from the first load.
    Engine::GameObject* third = Engine::Templates::Instantiate(tpl, nullptr, &error);
    ASSERT_TRUE(third) << error;
    const auto& texture = renderer(third, "A")->sharedMaterial()->mainTexture();
    EXPECT_EQ(texture, Engine::Assets::Load<Engine::Texture>("Textures/SignShop"));
    EXPECT_FALSE(texture->desc().repeat);
}

// rfind with position 0 tests for a prefix: "SignShop" matches and "Road" does not. It works on
// the name without its folder, as "Textures/SignShop" would not start with "Sign". A named
// function lets the tests register the very same rule twice.
bool SignsOnly(const Engine::AssetFile& f) { return f.name.rfind("Sign", 0) == 0; }
bool NothingClamped(const Engine::AssetFile&) { return false; }

TEST_F(RenderTemplatesTest, TheSameRuleAgainKeepsTheLoadedTextures) {
    Engine::RegisterRenderComponents(SignsOnly);
    auto sign = Engine::Assets::Load<Engine::Texture>("Textures/SignShop");
    ASSERT_TRUE(sign);
    // The same function again must count as no change. Making the textures anew here would leave
    // holders of the old one with a different object from the one Load returns.
    Engine::RegisterRenderComponents(SignsOnly);
    EXPECT_EQ(Engine::Assets::Load<Engine::Texture>("Textures/SignShop"), sign) << "registered again, nothing changed";
    // Another rule makes the textures again, by the new rule.
    Engine::RegisterRenderComponents(NothingClamped);
    // A different rule does replace the texture: Load returns a new object, made by the rule that
    // clamps nothing, so it repeats.
    auto again = Engine::Assets::Load<Engine::Texture>("Textures/SignShop");
    EXPECT_NE(again, sign);
    EXPECT_TRUE(again->desc().repeat);
}

}  // namespace
