/*
 * Renders one still picture of a map through the game's own camera controller. It loads the
 * template, adds a sun, a box in place of the taxi and a camera, then moves the box up the map
 * while the controller follows, so the view is the one reached by driving there. The camera mode
 * and phase live in the shared GameSceneCommonInfo and are set before the controller is
 * initialised. The scene is then drawn offscreen to the output path.
 */
#include "Tools/MapScript/Preview.h"

#include <cstdio>

#include "Engine/Core/Runtime.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Render/Camera.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/RenderWorld.h"
#include "Engine/Templates/Templates.h"
#include "Game/Camera/CameraController.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Map/MapDataProvidor.h"
#include "Game/Map/MapObjectViewManager.h"

namespace Mirth::Tools {

// Returns 0 when the picture is written and 1 when the map can't be loaded, lacks usable map data
// or can't be rendered. Two check points are required because the drive uses the x of the second.
int Preview(const PreviewOptions& o) {
    Engine::Runtime rt;
    Game::RegisterMapComponents();
    Mirth::Game::RegisterTrafficComponents();
    Game::RegisterCameraComponents();
    std::string error;
    Engine::GameObject* map = Engine::Templates::Instantiate(o.map, nullptr, &error);
    if (!map) {
        std::fprintf(stderr, "taxi-mapscript: %s\n", error.c_str());
        return 1;
    }
    auto* provider = Game::MapDataProvidor::Find(map);
    if (!provider || provider->MapData().checkPoints.size() < 2) {
        std::fprintf(stderr, "taxi-mapscript: %s has no usable MapDataProvidor\n", o.map.c_str());
        return 1;
    }
    const auto& md = provider->MapData();

    auto* sunObject = Engine::GameObject::Create("Sun");
    auto* sun = sunObject->AddComponent<Engine::Light>();
    sunObject->transform()->SetEulerAngles({50.0f, -40.0f, 0.0f});
    auto& settings = Engine::RenderSettings::Current();
    // Only night changes the light colour, its intensity and the ambient light; by day they keep
    // their defaults. The view manager is optional, and without it just the lighting turns to
    // night.
    if (o.night) {
        sun->SetColor({0.35f, 0.4f, 0.65f, 1.0f});
        sun->SetIntensity(0.6f);
        settings.ambientLight = {0.16f, 0.17f, 0.27f, 1.0f};
        if (auto* vm = provider->ViewManager()) {
            vm->SetObjectsTexture(true);
            vm->ActivateEveningAndNitghtObjects(true);
        }
    }

    // A yellow box stands in for the taxi at the x of check point 1.
    const float x = md.checkPoints[1]->transform()->position().x;
    auto* taxi = Engine::CreatePrimitive(Engine::PrimitiveType::Cube,
                                         Engine::Material::Create("Taxi", {1.0f, 0.8f, 0.1f, 1.0f}));
    taxi->transform()->SetLocalScale({2.0f, 1.6f, 4.0f});
    // A height of 0.8 is half the box's 1.6, so its underside rests at y 0. Its long side of 4
    // lies along z, the way it drives.
    taxi->transform()->SetPosition({x, 0.8f, -80.0f});

    auto* camObject = Engine::GameObject::Create("Main Camera");
    camObject->SetTag("MainCamera");
    auto* cam = camObject->AddComponent<Engine::Camera>();
    cam->SetFieldOfView(80.0f);
    cam->SetNearClipPlane(1.0f);
    cam->SetFarClipPlane(1500.0f);
    cam->SetBackgroundColor(o.night ? Engine::Color{0.05f, 0.06f, 0.12f, 1.0f} : Engine::Color{0.62f, 0.78f, 0.92f, 1.0f});
    camObject->transform()->SetPosition({0.0f, 45.0f, 0.0f});
    camObject->transform()->SetEulerAngles({90.0f, 0.0f, 0.0f});
    auto* controller = camObject->AddComponent<Game::CameraController>();
    controller->camera = cam;

    auto& info = *Game::GameSceneCommonInfo::Instance();
    // Any other text, misspellings included, selects Diagonal.
    if (o.layout == "Vertical") info.cameraMode = Game::GameSceneCommonInfo::CameraAngle::Vertical;
    else if (o.layout == "Horizontal") info.cameraMode = Game::GameSceneCommonInfo::CameraAngle::Horizontal;
    else info.cameraMode = Game::GameSceneCommonInfo::CameraAngle::Diagonal;
    info.Phase().SetValue(Game::GameSceneEnums::Phase::CountDown);

    controller->Initialize(taxi->transform(), md);
    controller->PreStart();
    // Drive the stand-in up the route in 1-unit steps, following as the game does after each frame.
    for (float z = -80.0f; z <= o.taxiZ; z += 1.0f) {
        taxi->transform()->SetPosition({x, 0.8f, z});
        controller->DoLateUpdate();
    }
    std::printf("camera at (%.1f, %.1f, %.1f), taxi at z %.1f\n", camObject->transform()->position().x,
                camObject->transform()->position().y, camObject->transform()->position().z, o.taxiZ);
    if (!Engine::Platform::RunOffscreen(rt, o.width, o.height, 1, o.out)) {
        std::fprintf(stderr, "taxi-mapscript: no offscreen rendering here\n");
        return 1;
    }
    std::printf("wrote %s\n", o.out.c_str());
    return 0;
}

}  // namespace Mirth::Tools
