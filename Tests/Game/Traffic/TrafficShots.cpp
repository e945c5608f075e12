// Renders the six kinds of cross traffic offscreen from the game camera for a look at them:
//   traffic-shot <noon|night|live|warning> out.png
// noon and night keep the run's own traffic away and line one vehicle of each kind up on the two
// lanes nearest the taxi (night with head lights on); live shows the run's own traffic after a
// while with every kind admitted from the first level; warning blinks every lane's arrow (super
// cars on even lanes, police cars on odd ones).
#include <cstdio>
#include <string>

#include "Common/Save/SaveDataManager.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Templates/Templates.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Run/StageTimeChanger.h"
#include "Game/Scene/GameScene.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Traffic/ObstacleCharacter.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Traffic/ObstacleUiManager.h"

using namespace Mirth::Game;
using Phase = GameSceneEnums::Phase;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <noon|night|live|warning> out.png\n", argv[0]);
        return 2;
    }
    const std::string state = argv[1];
    Engine::Audio::UseNullBackend();
    Engine::Runtime rt(Engine::RuntimeSettings{.seed = 3, .screenWidth = 450, .screenHeight = 800});
    Mirth::Common::Save::SaveDataManager::SetSaveData({});
    RegisterGameScene(rt.scenes(), {});
    rt.scenes().LoadSceneNow(GameSceneName);
    GameSceneObjects o = FindGameScene();
    auto& info = *GameSceneCommonInfo::Instance();
    // The shot's own copy of the settings: every kind from the first level; the line-ups with no
    // traffic of the run's own.
    if (auto* provider = GameSettingsProvider::Instance()) {
        auto copy = std::make_shared<GameSettings>(*GameSettings::LoadOrDefaults());
        copy->obstacleSettings = std::make_shared<ObstacleSettings>(*copy->obstacleSettings);
        copy->obstacleSettings->obstacleMaster =
            std::make_shared<QK::Excel::ObstacleMaster>(*copy->obstacleSettings->obstacleMaster);
        for (auto& row : copy->obstacleSettings->obstacleMaster->param) row.spawnStage = 1;
        copy->ruleSettings = std::make_shared<RuleSettings>(*copy->ruleSettings);
        copy->ruleSettings->stageLevelMaster =
            std::make_shared<QK::Excel::StageLevelMaster>(*copy->ruleSettings->stageLevelMaster);
        if (state == "noon" || state == "night" || state == "warning") {
            for (auto& row : copy->ruleSettings->stageLevelMaster->param) row.spawnRate = 0.0f;
        }
        provider->gameSettings = copy;
    }
    bool placed = false;
    int frames = state == "live" ? 400 : 200;
    rt.AddHook(Engine::Phase::EndOfFrame, 0, [&] {
        if (state == "live" || placed || info.Phase().Value() != Phase::Game || !o.taxi->CharacterTransform()) return;
        placed = true;
        if (state == "warning") {
            Engine::GameObject* canvas = Engine::GameObject::Find("PlayerObstacleMediator/ObstacleUiCanvas");
            auto* ui = canvas ? canvas->GetComponent<ObstacleUiManager>() : nullptr;
            for (int lane = 0; ui && lane < static_cast<int>(ui->Arrows().size()); ++lane) {
                ui->StartHighSpeedVehicleAnimation(lane, lane % 2 == 0,
                                                   lane % 2 == 0 ? GameSceneEnums::ObstacleType::SuperCar
                                                                 : GameSceneEnums::ObstacleType::PoliceCar);
            }
            return;
        }
        info.IsAdd = false;
        if (state == "night") info.SpanOfTime().SetValue(GameSceneEnums::SpanOfTime::Night);
        const float tz = o.taxi->CharacterTransform()->position().z;
        float lanes[] = {61.5f, 58.5f, 31.5f, 28.5f, 1.5f, -1.5f};
        float best = lanes[4];
        for (float z : lanes) if (std::fabs(z - 1.5f - (tz + 12.0f)) < std::fabs(best - 1.5f - (tz + 12.0f))) best = z;
        const float z0 = best > 30 ? (best > 60 ? 61.5f : 31.5f) : 1.5f;
        const char* models[] = {"Templates/Obstacle/ObstacleNormal", "Templates/Obstacle/ObstacleTruck",
                                "Templates/Obstacle/ObstacleCargoTruck", "Templates/Obstacle/ObstacleSuperCar",
                                "Templates/Obstacle/ObstacleMotorBike", "Templates/Obstacle/ObstaclePoliceCar"};
        const float xs[] = {24.0f, 25.5f, 33.5f, 32.0f, 27.5f, 36.5f};  // clear of the taxi's avenue
        for (int i = 0; i < 6; ++i) {
            std::string error;
            Engine::GameObject* v = Engine::Templates::Instantiate(models[i], nullptr, &error);
            if (!v) {
                std::fprintf(stderr, "%s\n", error.c_str());
                continue;
            }
            const bool west = i % 2 == 0;
            v->transform()->SetPosition({xs[i], 1.0f, west ? z0 : z0 - 3.0f});
            v->transform()->SetEulerAngles({0.0f, west ? -90.0f : 90.0f, 0.0f});
            v->GetComponent<Engine::Rigidbody>()->SetIsKinematic(true);
            auto* c = v->GetComponent<ObstacleChracterBase>();
            if (!c) continue;
            c->SetActiveLight(state == "night");
            // The first paint of the kind (the spawner draws one by the colour weights).
            const auto& set = GameSettingsProvider::Instance()->GameSettings().ObstacleSettings().GetTextures(i);
            if (auto tex = Engine::Assets::Load<Engine::Texture>(set[0])) c->Renderer()->material()->SetMainTexture(tex);
            if (auto* bike = dynamic_cast<ObstacleCharacterBike*>(c)) {
                bike->SetRiderTexture(Engine::Assets::Load<Engine::Texture>(set[2]));
            }
        }
    });
    bool ok = Engine::Platform::RunOffscreen(rt, 450, 800, frames, argv[2]);
    return ok ? 0 : 1;
}
