// The light cycle's timing, inactive lights and the night glow.
#include <gtest/gtest.h>

#include "Engine/Assets/Assets.h"
#include "Engine/Render/Renderer.h"
#include "Tests/Game/Traffic/TrafficTestWorld.h"

namespace TrafficTest {
namespace {

// Steps the light manager by hand and checks how long each state lasts, that inactive lights are
// skipped, and which texture a state shows. The fixture sets intervals of 3, 1 and 2 s, and
// MakeLight builds a light with one glow quad. Most tests pass their lights to Initialize and then
// call the manager directly, without running frames. The last one instead builds the city and
// inspects the lights its lanes refer to.
class TrafficLightTest : public ::testing::Test {
protected:
    TrafficLightTest() {
        world.LightIntervals(3.0f, 1.0f, 2.0f);
        manager = Engine::GameObject::Create("Lights")->AddComponent<TrafficLightManager>();
    }
    TrafficLight* MakeLight(const std::string& name) {
        auto* o = Engine::GameObject::Create(name);
        auto* glow = Engine::GameObject::Create("Glow", o->transform());
        glow->AddComponent<Engine::MeshFilter>()->SetPrimitive(Engine::PrimitiveType::Quad);
        auto* light = o->AddComponent<TrafficLight>();
        light->lighttRenderers = {glow->AddComponent<Engine::MeshRenderer>()};
        // The order matters: the state's position picks the texture, 0 for blue, 1 for yellow and
        // 2 for red.
        for (const char* s : {"Blue", "Yellow", "Red"}) {
            light->lightTextures.push_back(Engine::Assets::Load<Engine::Texture>(std::string("Textures/Obstacle/LightGlow_") + s));
        }
        glow->SetActive(false);
        return light;
    }
    World world;
    TrafficLightManager* manager = nullptr;
};

// A state takes its interval in steps plus two: one to get past the limit, since equality does not
// switch, and one that switches without counting. With 0.5 s steps that is 8 for blue, 4 for
// yellow and 6 for red. Halves add up exactly in floating point, so the comparison at 3.0 is
// reliable.
TEST_F(TrafficLightTest, EachStateLastsPastItsIntervalAndTheSwitchingStepAddsNothing) {
    TrafficLight* light = MakeLight("Light");
    manager->Initialize({light});
    // Steps of 0.5 s: times 0.5 .. 3.0 after six steps, 3.5 after the seventh (3.0 is not > 3);
    // the eighth sees 3.5 > 3 and switches, restarting at 0.
    for (int step = 1; step <= 7; ++step) {
        manager->DoFixedUpdate(0.5f);
        EXPECT_EQ(light->State(), LightType::Blue) << "step " << step;
    }
    EXPECT_FLOAT_EQ(manager->Times()[0], 3.5f);
    manager->DoFixedUpdate(0.5f);
    EXPECT_EQ(light->State(), LightType::Yellow);
    EXPECT_FLOAT_EQ(manager->Times()[0], 0.0f);
    // Yellow (1 s): times 0.5, 1.0, 1.5, then red on the fourth step.
    for (int step = 0; step < 3; ++step) manager->DoFixedUpdate(0.5f);
    EXPECT_EQ(light->State(), LightType::Yellow);
    manager->DoFixedUpdate(0.5f);
    EXPECT_EQ(light->State(), LightType::Red);
    // Red (2 s): five counting steps to 2.5, the sixth switches back to blue.
    for (int step = 0; step < 5; ++step) manager->DoFixedUpdate(0.5f);
    EXPECT_EQ(light->State(), LightType::Red);
    manager->DoFixedUpdate(0.5f);
    EXPECT_EQ(light->State(), LightType::Blue);
}

TEST_F(TrafficLightTest, AnInactiveLightNeitherChangesNorCounts) {
    TrafficLight* on = MakeLight("On");
    TrafficLight* off = MakeLight("Off");
    manager->Initialize({on, off});
    off->gameObject()->SetActive(false);
    // Nine steps, because the active light switches on the eighth; fewer would leave both blue and
    // prove nothing.
    for (int step = 0; step < 9; ++step) manager->DoFixedUpdate(0.5f);
    EXPECT_NE(on->State(), LightType::Blue);
    EXPECT_EQ(off->State(), LightType::Blue);
    // Times follow the order given to Initialize, so index 1 is the inactive light.
    EXPECT_FLOAT_EQ(manager->Times()[1], 0.0f);
}

TEST_F(TrafficLightTest, NightShowsTheGlowOfTheCurrentStateAndEveningHidesIt) {
    TrafficLight* light = MakeLight("Light");
    manager->Initialize({light});
    // Set while the glow is still hidden, so nightfall has to pick up the existing state rather
    // than a later change.
    light->SetLight(LightType::Red);
    Engine::Renderer* glow = light->lighttRenderers[0];
    manager->OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime::Night);
    EXPECT_TRUE(glow->gameObject()->activeSelf());
    EXPECT_EQ(glow->material()->mainTexture(), light->lightTextures[2]);
    // Red is the last state, so this change wraps round to blue and texture 0.
    light->ChangeLight();
    EXPECT_EQ(glow->material()->mainTexture(), light->lightTextures[0]);
    manager->OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime::Evening);
    EXPECT_FALSE(glow->gameObject()->activeSelf());
}

TEST_F(TrafficLightTest, TheCityLightsStartBlueAndWearTheirStateTextures) {
    world.Build();
    for (int lane = 0; lane < 6; ++lane) {
        TrafficLight* light = world.Light(lane);
        ASSERT_NE(light, nullptr) << "lane " << lane;
        EXPECT_EQ(light->State(), LightType::Blue);
        ASSERT_FALSE(light->renderers.empty());
        light->SetLight(LightType::Yellow);
        // This is the lamp's own texture set, separate from the glow's lightTextures but indexed
        // by state in the same way.
        EXPECT_EQ(light->renderers[0]->material()->mainTexture(), light->textures[1]);
    }
}

}  // namespace
}  // namespace TrafficTest
