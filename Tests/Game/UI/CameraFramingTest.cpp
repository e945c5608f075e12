// The real game scene on the city map, played by the careful bot without cross traffic (so no
// crash cuts a lap short), in each camera layout on a 450 x 800 phone screen: every frame of the
// drive the camera's z either moves by exactly the taxi's z step or holds because the map's edge
// is in view; it follows over most of the loop, slides over a good stretch of the map, and the
// taxi never leaves the screen below the header.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Engine/Audio/Audio.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Render/Camera.h"
#include "Game/Camera/CameraController.h"
#include "Game/Scene/Bot.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Scene/PlayerControllerTaxiSide.h"
#include "Game/Taxi/PlayerController.h"
#include "Tests/Game/Scene/SceneDoubles.h"

using namespace Mirth::Game;
using Angle = GameSceneCommonInfo::CameraAngle;
using Phase = GameSceneEnums::Phase;

namespace {

struct Lap {
    int driveFrames = 0;     // frames of the Game phase in which the taxi moved along z
    int followFrames = 0;    // ... and the camera moved with it
    int heldFrames = 0;      // ... and the camera held with an edge in view
    float minCameraZ = 1e9f, maxCameraZ = -1e9f;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;  // the taxi's viewport point
    int laps = 0;
};

Lap DriveTwoLaps(Angle layout) {
    Engine::Audio::UseNullBackend();
    Engine::Runtime rt(Engine::RuntimeSettings{.seed = 1, .screenWidth = 450, .screenHeight = 800});
    GameSceneCommonInfo::Instance()->cameraMode = layout;
    auto built = std::make_shared<Testing::SceneDoubles>();
    RegisterGameScene(rt.scenes(), [built] {
        GameSceneOptions options;
        Testing::UseDoubles(options, {.traffic = true}, built);
        return options;
    });
    rt.scenes().LoadSceneNow(GameSceneName);
    Bot bot(BotKind::Careful);
    Lap lap;
    float lastTaxiZ = 0.0f, lastCameraZ = 0.0f;
    bool have = false;
    for (int f = 0; f < 3600 && lap.laps < 2; ++f) {
        bot.Step(rt);
        rt.RunFrame(Engine::FrameTicks30);
        GameSceneObjects o = FindGameScene();
        if (!o.taxi || !o.taxi->CharacterTransform() || !o.camera || !o.camera->camera) continue;
        Engine::Camera* camera = o.camera->camera;
        const Engine::Vector3 taxi = o.taxi->CharacterTransform()->position();
        const float cameraZ = camera->transform()->position().z;
        const bool game = GameSceneCommonInfo::Instance()->Phase().Value() == Phase::Game;
        if (game && have && std::abs(taxi.z - lastTaxiZ) > 1e-4f) {
            ++lap.driveFrames;
            const float step = cameraZ - lastCameraZ;
            if (step == 0.0f) {
                // Still held after the frame: the hold test sees the same pose it saw before.
                EXPECT_TRUE(o.camera->IsHold()) << "frame " << f << ": the camera stood still with no edge in view";
                ++lap.heldFrames;
            } else {
                EXPECT_NEAR(step, taxi.z - lastTaxiZ, 1e-3f) << "frame " << f;
                ++lap.followFrames;
            }
        }
        if (game) {
            const Engine::Vector3 v = camera->WorldToViewportPoint(taxi);
            lap.minX = std::min(lap.minX, v.x), lap.maxX = std::max(lap.maxX, v.x);
            lap.minY = std::min(lap.minY, v.y), lap.maxY = std::max(lap.maxY, v.y);
            lap.minCameraZ = std::min(lap.minCameraZ, cameraZ), lap.maxCameraZ = std::max(lap.maxCameraZ, cameraZ);
        }
        if (auto* side = dynamic_cast<PlayerControllerTaxiSide*>(o.taxi); side && side->Controller())
            lap.laps = side->Controller()->Progress().laps_completed();
        lastTaxiZ = taxi.z, lastCameraZ = cameraZ, have = true;
    }
    GameSceneCommonInfo::Instance()->cameraMode = Angle::Diagonal;
    return lap;
}

TEST(CameraFramingTest, TheCameraFollowsTheTaxiBetweenTheMapsEdgesInEveryLayout) {
    struct Case {
        Angle layout;
        const char* name;
    };
    for (const Case c : {Case{Angle::Diagonal, "diagonal"}, Case{Angle::Vertical, "vertical"},
                         Case{Angle::Horizontal, "horizontal"}}) {
        SCOPED_TRACE(c.name);
        const Lap lap = DriveTwoLaps(c.layout);
        ASSERT_GE(lap.laps, 2) << "the bot drives two laps without traffic";
        ASSERT_GT(lap.driveFrames, 0);
        EXPECT_GT(lap.heldFrames, 0) << "the camera stops where an end of the map comes into view";
        EXPECT_GE(lap.followFrames, 0.6 * lap.driveFrames) << "the camera slides with the taxi over most of the loop";
        EXPECT_GE(lap.maxCameraZ - lap.minCameraZ, 60.0f) << "the camera travels along the city";
        // Inside the screen, and below the header's bar at the top.
        EXPECT_GT(lap.minX, 0.07f);
        EXPECT_LT(lap.maxX, 0.93f);
        EXPECT_GT(lap.minY, 0.1f);
        EXPECT_LT(lap.maxY, 0.82f);
    }
}

}  // namespace
