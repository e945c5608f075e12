// A headless game scene at a seed, stepped frame by frame: the "Game" scene is registered and
// loaded as the app does, the run state starts fresh, the save record lives in a temporary
// folder, and the rules are a private copy a test may change before the run loads.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "Common/Save/SaveDataManager.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Time.h"
#include "Engine/Storage/Prefs.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/GameScene.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Settings/GameSettings.h"
#include "Tests/Game/Scene/SceneDoubles.h"

namespace Mirth::Game::Testing {

struct GameFixtureOptions {
    uint64_t seed = 1;
    GameSceneOptions scene;
    // The flow tests press the spy canvas; Tests/Game/UI chooses the real one.
    DoubleChoice doubles{.canvas = true};
    // Runs before the first frame, after the scene is built: change rules or switches here.
    std::function<void(GameSceneObjects&)> beforeStart;
};

class GameFixture {
public:
    using Phase = GameSceneEnums::Phase;

    explicit GameFixture(GameFixtureOptions options = {})
        : rt_(std::make_unique<Engine::Runtime>(Engine::RuntimeSettings{.seed = options.seed})) {
        GameSceneCommonInfo::ResetInstanceForTests();
        dataDir_ = std::filesystem::temp_directory_path() /
                   ("taxi-game-fixture-" + std::to_string(std::random_device{}()) + "-" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dataDir_);
        Engine::Prefs::Instance().Open(dataDir_);
        Common::Save::SaveDataManager::Reset();
        // The app's start-up objects include the sound manager.
        Common::Sound::SoundManager::CreateInstance();

        auto sceneOptions = options.scene;
        UseDoubles(sceneOptions, options.doubles, doubles_);
        RegisterGameScene(rt_->scenes(), [sceneOptions] { return sceneOptions; });
        rt_->scenes().LoadSceneNow(GameSceneName);
        objects = FindGameScene();
        // A private copy of the rules, so a test's changes stay in that test.
        if (auto* provider = GameSettingsProvider::Instance()) {
            auto shared = GameSettings::LoadOrDefaults();
            auto copy = std::make_shared<GameSettings>(*shared);
            copy->ruleSettings = std::make_shared<RuleSettings>(*shared->ruleSettings);
            provider->gameSettings = copy;
            rules_ = copy->ruleSettings.get();
        }
        if (options.beforeStart) options.beforeStart(objects);
    }

    ~GameFixture() {
        Engine::Time::SetTimeScale(1.0f);
        rt_.reset();
        GameSceneCommonInfo::ResetInstanceForTests();
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }

    Engine::Runtime& runtime() { return *rt_; }
    GameScene& scene() { return *objects.scene; }
    // The doubles the scene was last built with (a reload points these at the new ones).
    SceneDoubles& doubles() { return *doubles_; }
    SpyGameSceneCanvas& canvas() { return *doubles_->canvas; }
    GameSceneCommonInfo& info() { return *GameSceneCommonInfo::Instance(); }
    Phase phase() { return info().Phase().Value(); }
    RuleSettings& rules() { return *rules_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    void Step(int frames = 1) { rt_->RunFrames(frames); }
    bool StepUntil(const std::function<bool()>& pred, int maxFrames = 3000) { return rt_->RunUntil(pred, maxFrames); }
    bool StepUntilPhase(Phase p, int maxFrames = 3000) {
        return StepUntil([this, p] { return phase() == p; }, maxFrames);
    }
    // Loads, counts down and starts driving.
    bool StartDriving(int maxFrames = 600) { return StepUntil([this] { return scene().IsStart(); }, maxFrames); }

    GameSceneObjects objects;

private:
    std::unique_ptr<Engine::Runtime> rt_;
    std::shared_ptr<SceneDoubles> doubles_ = std::make_shared<SceneDoubles>();
    std::filesystem::path dataDir_;
    RuleSettings* rules_ = nullptr;
};

}  // namespace Mirth::Game::Testing
