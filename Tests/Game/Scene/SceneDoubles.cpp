/*
 * Delayed and phase-driven behaviour of the scene's test doubles, and the wiring that puts them
 * into a scene. UseDoubles stores factories in the scene options; a factory that runs creates a
 * game object carrying its double, returns it by interface and leaves the typed pointer in the
 * shared SceneDoubles for the test. The scripted taxi and the canvas then meet the game in
 * GameSceneCommonInfo, reading or changing its phase. Delayed answers arrive through Rx delays, so
 * a test has to step frames before it sees them.
 */
#include "Tests/Game/Scene/SceneDoubles.h"

#include <nlohmann/json.hpp>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Canvas.h"
#include "Game/Run/CountDownView.h"
#include "Game/Run/GameSceneCommonInfo.h"

namespace Mirth::Game::Testing {

using Phase = GameSceneEnums::Phase;

void ScriptedTaxiSide::OnContinue() {
    ++continueCount;
    Engine::Rx::DelayTime(this, returnRouteSeconds).Subscribe([](const Unit&) {
        auto& phase = GameSceneCommonInfo::Instance()->Phase();
        // The phase can change during the delay, so it is checked again here; a late timer must
        // not overwrite a newer phase.
        if (phase.Value() == Phase::ReturnFromContinue) phase.SetValue(Phase::Game);
    });
}

void ScriptedTaxiSide::AddRunSummary(nlohmann::ordered_json& summary) const { summary["taxi"] = "scripted"; }

void ScriptedAdvertisement::Play(std::function<void()> success, std::function<void()> error) {
    // Taken and cleared at the call, so a failure hits one play only: with failNext set and two
    // plays started, the first calls error and the second success.
    bool fail = failNext;
    failNext = false;
    ++showing_;
    Engine::Rx::DelayFrame(this, frames).Subscribe([this, fail, success, error](const Unit&) {
        // Lowered before the callback, which may itself ask IsShowing or start another play. A
        // count lets overlapping plays overlap correctly: two started leave 1 after the first
        // ends.
        --showing_;
        auto& cb = fail ? error : success;
        if (cb) cb();
    });
}

void ScriptedAdvertisement::ShowInterstitial(std::function<void()> success, std::function<void()> error) {
    ++interstitialCount;
    Play(std::move(success), std::move(error));
}

void ScriptedAdvertisement::ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) {
    ++rewardVideoCount;
    Play(std::move(onCompleted), std::move(error));
}

void SpyGameSceneCanvas::ContinuePanel::ClickYes() {
    if (!shown) return;
    // Closed before the phase changes, so whatever reacts to RunAddContinue finds the panel hidden
    // and a second click does nothing.
    shown = false;
    GameSceneCommonInfo::Instance()->Phase().SetValue(Phase::RunAddContinue);
}

void SpyGameSceneCanvas::Awake() {
    // A view set beforehand is kept, and an empty template name leaves the canvas without one and
    // logs no error.
    if (countDownView || countDownTemplate.empty()) return;
    std::string error;
    Engine::GameObject* panel = Engine::Templates::Instantiate(countDownTemplate, transform(), &error);
    if (panel) countDownView = panel->GetComponentInChildren<CountDownView>();
    if (!countDownView) Engine::Log::Error("SpyGameSceneCanvas: no count-down panel from " + countDownTemplate + ": " + error);
}

void SpyGameSceneCanvas::Initialize(Engine::Transform* playerTransform) {
    target = playerTransform;
    ++initializeCount;
    Engine::Rx::AddTo(GameSceneCommonInfo::Instance()
                          ->Phase()
                          .AsObservable()
                          .Where([](const Phase& p) { return p == Phase::Pause; })
                          .Subscribe([this](const Phase&) { pausePanelShown = true; }),
                      this);
}

void SpyGameSceneCanvas::RunAdd(std::function<void()> action) {
    ++runAddCount;
    runAddShown = true;
    Engine::Rx::DelayTime(this, RunAddSeconds).Subscribe([this, action](const Unit&) {
        runAddShown = false;
        if (action) action();
    });
}

bool SpyGameSceneCanvas::PressPause() {
    // Until the scene first shows or hides the button the optional is empty, which counts as
    // hidden.
    if (!pauseButtonVisible.value_or(false)) return false;
    if (!GameSceneCommonInfo::Instance()->PauseRun()) return false;
    pausePanelShown = true;
    return true;
}

bool SpyGameSceneCanvas::PressResume() {
    if (!pausePanelShown) return false;
    if (!GameSceneCommonInfo::Instance()->ResumeRun()) return false;
    // Cleared only once the resume was accepted; a refused press leaves the panel open.
    pausePanelShown = false;
    return true;
}

bool SpyGameSceneCanvas::PressContinueYes() {
    if (!continuePanel.shown) return false;
    continuePanel.ClickYes();
    return true;
}

bool SpyGameSceneCanvas::PressContinueNo() {
    if (!continuePanel.shown) return false;
    continuePanel.shown = false;
    // Declining leaves the phase alone; subscribers of OnContinueNo decide what follows.
    continuePanel.no.OnNext(Unit{});
    return true;
}

namespace {
template <class Part>
Part* NewPart(const char* objectName) {
    return Engine::GameObject::Create(objectName)->AddComponent<Part>();
}
}  // namespace

// Each factory holds its own share of `built`, so the record outlives a caller that keeps no
// pointer to it. Parts not chosen keep whatever factory the options already had.
void UseDoubles(GameSceneOptions& options, const DoubleChoice& choice, std::shared_ptr<SceneDoubles> built) {
    GameSceneFactories& parts = options.parts;
    if (choice.taxi) {
        parts.taxi = [built](const GameSceneBuild&) -> ITaxiSide* {
            return built->taxi = NewPart<ScriptedTaxiSide>("PlayerController");
        };
    }
    if (choice.canvas) {
        parts.canvas = [built](const GameSceneBuild&) -> IGameSceneCanvas* {
            Engine::GameObject* object = Engine::GameObject::Create("GameSceneCanvas");
            object->AddComponent<Engine::UI::Canvas>();
            return built->canvas = object->AddComponent<SpyGameSceneCanvas>();
        };
    }
    if (choice.traffic) {
        parts.traffic = [built](const GameSceneBuild&) -> IObstacleMediator* {
            return built->traffic = NewPart<SpyObstacleMediator>("PlayerObstacleMediator");
        };
    }
    if (choice.passengers) {
        parts.passengers = [built](const GameSceneBuild&) -> IPassengerMediator* {
            return built->passengers = NewPart<SpyPassengerMediator>("PlayerPassengerMediator");
        };
    }
    if (choice.advertisement) {
        // Copied out because `choice` may be a temporary that is gone when the factory runs.
        int frames = choice.advertisementFrames;
        parts.advertisement = [built, frames](const GameSceneBuild&) -> IAdvertisement* {
            built->advertisement = NewPart<ScriptedAdvertisement>("AdvertisementManager");
            built->advertisement->frames = frames;
            return built->advertisement;
        };
    }
}

}  // namespace Mirth::Game::Testing
