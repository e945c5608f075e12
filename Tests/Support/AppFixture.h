// A headless app at a seed, started as the player meets it (boot scene, start-up objects, title),
// with its save record in a temporary folder; buttons are pressed as a player would, by a scripted
// tap at the centre of the object found by its path.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "Boot/App.h"
#include "Common/Save/SaveDataManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Time.h"
#include "Engine/Input/Input.h"
#include "Engine/Storage/Prefs.h"
#include "Engine/UI/RectTransform.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Title/TitleScene.h"

namespace Mirth::Testing {

class AppFixture {
public:
    // The data folder survives the fixture when given (a restart reuses it).
    explicit AppFixture(std::function<Game::GameSceneOptions()> gameOptions = {}, std::filesystem::path dataDir = {},
                        uint64_t seed = 1)
        : ownsData_(dataDir.empty()) {
        Game::GameSceneCommonInfo::ResetInstanceForTests();
        dataDir_ = dataDir.empty() ? std::filesystem::temp_directory_path() /
                                         ("taxi-app-fixture-" + std::to_string(std::random_device{}()) + "-" +
                                          std::to_string(reinterpret_cast<std::uintptr_t>(this)))
                                   : dataDir;
        std::filesystem::create_directories(dataDir_);
        rt_ = std::make_unique<Engine::Runtime>(Engine::RuntimeSettings{.seed = seed});
        Engine::Prefs::Instance().Open(dataDir_);
        Boot::StartApp(*rt_, std::move(gameOptions));
    }
    ~AppFixture() {
        Engine::Time::SetTimeScale(1.0f);
        Engine::Prefs::Instance().Save();
        rt_.reset();
        Game::GameSceneCommonInfo::ResetInstanceForTests();
        if (ownsData_) {
            std::error_code ec;
            std::filesystem::remove_all(dataDir_, ec);
        }
    }

    Engine::Runtime& runtime() { return *rt_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    std::string Scene() const { return rt_->scenes().ActiveSceneName(); }

    void Step(int frames = 1) { rt_->RunFrames(frames); }
    bool StepUntil(const std::function<bool()>& pred, int maxFrames = 600) { return rt_->RunUntil(pred, maxFrames); }

    Title::TitleScene* TitleScene() const {
        Engine::GameObject* o = Engine::GameObject::Find("TitleScene");
        return o ? o->GetComponent<Title::TitleScene>() : nullptr;
    }
    bool StepUntilTitle(int maxFrames = 120) {
        return StepUntil([this] { return Scene() == "Title" && TitleScene() && TitleScene()->IsInitialized(); }, maxFrames);
    }

    // Taps the centre of the active object at path and steps until the click has been delivered.
    bool Press(const std::string& path) { return Press(Engine::GameObject::Find(path)); }
    bool Press(Engine::GameObject* o) {
        auto* rect = o ? o->GetComponent<Engine::UI::RectTransform>() : nullptr;
        if (!rect) return false;
        rt_->GetService<Engine::InputSystem>().Script().Tap(rt_->clock().frameCount + 1, rect->ScreenCenter(), 2);
        Step(4);
        return true;
    }

private:
    bool ownsData_;
    std::filesystem::path dataDir_;
    std::unique_ptr<Engine::Runtime> rt_;
};

}  // namespace Mirth::Testing
