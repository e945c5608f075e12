// Test doubles of the game scene's collaborators, and the factories that put them into a scene.
// Each double keeps what it was asked as state a test reads; the scripted taxi and the spy
// canvas are pressed and fired the way the real body's triggers and the real buttons would be.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Mirth::Game::Testing {

// A taxi without a body: it does not move. Tests fire its streams; after a continue it ends the
// return drive by itself after returnRouteSeconds and sets the phase back to Game, as the real
// taxi does at the end of its return route.
class ScriptedTaxiSide : public Engine::Component, public ITaxiSide {
public:
    std::shared_ptr<PlayerInfo> CreatePlayerInfo() override { return nullptr; }
    void Initialize(std::shared_ptr<PlayerInfo>, const MapData&) override { ++initializeCount; }
    void PreStart() override { ++preStartCount; }
    void DoUpdate() override { ++doUpdateCount; }
    void DoFixedUpdate(float) override { ++doFixedUpdateCount; }
    void OnContinue() override;
    Engine::Rx::Observable<Unit> OnCollisionPlayerAsObservable() const override { return crash.AsObservable(); }
    Engine::Rx::Observable<Unit> OnCallMoveTutorialAsObservable() const override { return moveTutorial.AsObservable(); }
    Engine::Rx::Observable<Unit> OnRestartAsObservable() const override { return restart.AsObservable(); }
    PlayerCharacter* Character() const override { return nullptr; }
    Engine::Transform* CharacterTransform() const override { return transform(); }
    Engine::Rx::Observable<Unit> OnEnterTutorialPoint() const override { return tutorialPoint.AsObservable(); }
    Engine::Rx::Observable<Unit> OnEnterGetOnAreaObservable() const override { return getOnArea.AsObservable(); }
    Engine::Rx::Observable<Unit> OnEnterGetOffAreaObservable() const override { return getOffArea.AsObservable(); }
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) override { spans.push_back(time); }
    bool IsStopGetOnArea() const override { return false; }
    void AddRunSummary(nlohmann::ordered_json& summary) const override;

    void Crash() { crash.OnNext(Unit{}); }
    void EnterGetOnArea() { getOnArea.OnNext(Unit{}); }
    void EnterGetOffArea() { getOffArea.OnNext(Unit{}); }
    void Restart() { restart.OnNext(Unit{}); }
    void EnterTutorialPoint() { tutorialPoint.OnNext(Unit{}); }
    void CallMoveTutorial() { moveTutorial.OnNext(Unit{}); }

    double returnRouteSeconds = 2.0;
    int initializeCount = 0, preStartCount = 0, continueCount = 0;
    int64_t doUpdateCount = 0, doFixedUpdateCount = 0;
    std::vector<GameSceneEnums::SpanOfTime> spans;

private:
    Engine::Rx::EventStream<Unit> crash, moveTutorial, restart, tutorialPoint, getOnArea, getOffArea;
};

// Counts what the scene tells the traffic side.
class SpyObstacleMediator : public Engine::Component, public IObstacleMediator {
public:
    void Initialize(const MapData&) override { ++initializeCount; }
    void StartGame() override { ++startGameCount; }
    void DoFixedUpdate(float) override { ++doFixedUpdateCount; }
    void OnReturnFromGS() override { ++returnFromGSCount; }
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) override { spans.push_back(time); }

    int initializeCount = 0, startGameCount = 0, returnFromGSCount = 0;
    int64_t doFixedUpdateCount = 0;
    std::vector<GameSceneEnums::SpanOfTime> spans;
};

// Counts what the scene tells the passenger side; its score and penalty streams are fired by
// the test. Nobody boards.
class SpyPassengerMediator : public Engine::Component, public IPassengerMediator {
public:
    void Initialize(PlayerInfo*, PlayerCharacter*, const MapData&) override { ++initializeCount; }
    void DoFixedUpdate(float) override { ++doFixedUpdateCount; }
    void OnContinue() override { ++continueCount; }
    Engine::Rx::Observable<ScoreEvent> OnScoreObservable() const override { return score.AsObservable(); }
    Engine::Rx::Observable<Unit> OnPenaltyObservable() const override { return penalty.AsObservable(); }
    void AddRunSummary(nlohmann::ordered_json&) const override {}

    Engine::Rx::EventStream<ScoreEvent> score;
    Engine::Rx::EventStream<Unit> penalty;
    int initializeCount = 0, continueCount = 0;
    int64_t doFixedUpdateCount = 0;
};

// Each advertisement "plays" for `frames` frames and then reports success, or failure when
// failNext is set.
class ScriptedAdvertisement : public Engine::Component, public IAdvertisement {
public:
    void ShowInterstitial(std::function<void()> success, std::function<void()> error) override;
    void ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) override;
    bool IsShowing() const { return showing_ > 0; }

    int frames = 30;
    bool failNext = false;
    int interstitialCount = 0, rewardVideoCount = 0;

private:
    void Play(std::function<void()> success, std::function<void()> error);
    int showing_ = 0;
};

// The game canvas and its panels as state: which panel shows, what labels were asked for. The
// count-down panel is the real one (from countDownTemplate). Tests press its buttons through the
// Press... operations, which act as the real buttons do.
class SpyGameSceneCanvas : public Engine::Component,
                           public IGameSceneCanvas,
                           public IGameHeaderUI,
                           public IGameEndUI,
                           public IPenaltyUI,
                           public IGetScoreUIManager,
                           public IFollowingTaxiPenaltyTimerUI,
                           public IUnlockView {
public:
    static constexpr const char* DefaultCountDownTemplate = "Templates/UI/CountDown";
    static constexpr double RunAddSeconds = 1.0;

    struct ContinuePanel final : IContinueUI {
        void SetUi() override {
            shown = true;
            ++offers;
        }
        Engine::Rx::Observable<Unit> OnContinueNo() const override { return no.AsObservable(); }
        bool IsShown() const override { return shown; }
        void ClickYes() override;
        bool shown = false;
        int offers = 0;
        Engine::Rx::EventStream<Unit> no;
    };
    struct StopTutorialPanel final : IStopTutorialUI {
        void SetUi() override {
            playing = true;
            ++shownCount;
        }
        void StopTutorial() override { playing = false; }
        bool IsPlaying() const override { return playing; }
        bool playing = false;
        int shownCount = 0;
    };
    struct MoveTutorialPanel final : IMoveTutorialUI {
        void SetUi() override {
            shown = true;
            ++shownCount;
        }
        void StopTutorial() override { shown = false; }
        bool shown = false;
        int shownCount = 0;
    };

    void Awake() override;

    // Also shows the pause panel whenever the phase becomes Pause (header button, system pause).
    void Initialize(Engine::Transform* playerTransform) override;
    Engine::Transform* CanvasTransform() override { return transform(); }
    void RunAdd(std::function<void()> action) override;
    CountDownView* GetCountDownView() override { return countDownView; }
    IGameHeaderUI& Header() override { return *this; }
    IContinueUI& ContinueUI() override { return continuePanel; }
    IGameEndUI& GameEndUI() override { return *this; }
    IPenaltyUI& PenaltyUI() override { return *this; }
    IGetScoreUIManager& GetScoreUIManager() override { return *this; }
    IFollowingTaxiPenaltyTimerUI& FollowingTaxiPenaltyTimerUI() override { return *this; }
    IStopTutorialUI& StopTutorialUI() override { return stopTutorial; }
    IMoveTutorialUI& MoveTutorialUI() override { return moveTutorial; }
    IUnlockView& UnlockView() override { return *this; }

    void ShowPuaseButton() override { pauseButtonVisible = true; }
    void HidePauseButton() override { pauseButtonVisible = false; }
    void PlayPenaltyAnimation(float) override { ++penaltyAnimationCount; }
    void SetUi(bool isGameOver) override {
        gameEndShown = true;
        gameEndIsGameOver = isGameOver;
    }
    bool IsShown() const override { return gameEndShown; }
    void ShowPenalty(Engine::Transform*, int penaltyCoin) override { penalties.push_back(penaltyCoin); }
    void ShowScore(const std::vector<Engine::Vector3>& posList, const std::vector<int>& scores) override {
        shownScores.emplace_back(posList, scores);
    }
    void Show() override { followingTimerVisible = true; }
    void Hide() override { followingTimerVisible = false; }
    void ResetTimer() override { ++followingTimerResets; }
    void ShowPopup(const std::vector<int>& skinIds) override { unlockPopups.push_back(skinIds); }

    // Buttons. Each returns whether the press did anything.
    bool PressPause();        // header pause, shown and in Game: the run pauses
    bool PressResume();       // pause panel, in Pause: the run resumes
    bool PressContinueYes();  // continue offer shown: RunAddContinue
    bool PressContinueNo();   // continue offer shown: declined

    std::string countDownTemplate = DefaultCountDownTemplate;
    CountDownView* countDownView = nullptr;
    Engine::Transform* target = nullptr;
    std::optional<bool> pauseButtonVisible;
    bool pausePanelShown = false;
    bool gameEndShown = false;
    bool gameEndIsGameOver = false;
    bool runAddShown = false;
    bool followingTimerVisible = false;
    int initializeCount = 0, penaltyAnimationCount = 0, followingTimerResets = 0, runAddCount = 0;
    std::vector<int> penalties;
    std::vector<ScoreEvent> shownScores;
    std::vector<std::vector<int>> unlockPopups;
    ContinuePanel continuePanel;
    StopTutorialPanel stopTutorial;
    MoveTutorialPanel moveTutorial;
};

// The doubles a scene was last built with (null where the scene has the game's own part). The
// factories of UseDoubles fill it at every build, so a reload points it at the new doubles.
struct SceneDoubles {
    ScriptedTaxiSide* taxi = nullptr;
    SpyGameSceneCanvas* canvas = nullptr;
    SpyObstacleMediator* traffic = nullptr;
    SpyPassengerMediator* passengers = nullptr;
    ScriptedAdvertisement* advertisement = nullptr;
};

// Which collaborators a test replaces by doubles; the others stay the game's own.
struct DoubleChoice {
    bool taxi = false;
    bool canvas = false;
    bool traffic = false;
    bool passengers = false;
    bool advertisement = false;
    // Frames each scripted advertisement plays.
    int advertisementFrames = 30;
};

// Sets the factories of options for the chosen doubles; each records what it built in `built`.
void UseDoubles(GameSceneOptions& options, const DoubleChoice& choice, std::shared_ptr<SceneDoubles> built);

}  // namespace Mirth::Game::Testing
