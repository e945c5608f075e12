// Small working versions of the parts the game scene talks to that are not built yet: the game
// canvas with its panels, the passenger side, the advertisements, and a taxi
// that does not drive. Each keeps the state a test or the bot can read and press; each is
// replaced by the real part when that part exists.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Mirth::Game {

// A taxi without a body: it does not move. Scripts fire its streams; after a continue it ends the
// return drive by itself after returnRouteSeconds and sets the phase back to Game, as the real
// taxi does at the end of its return route.
class StandInTaxiSide : public Engine::Component, public ITaxiSide {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StandInTaxiSide";
    const char* TypeName() const override { return TypeFullName; }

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

    // Scripted events.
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

// The passenger side until the passengers exist. With `boarding` on it keeps the smallest
// delivery loop going: a group of groupSize waits at the stop; the taxi entering the boarding
// area takes all of them aboard boardSeconds later; the drop-off pays ScorePerPassenger coins
// each (no tower, no layer bonus, no falls), counts them as delivered, shows one score label and
// puts a new group at the stop. Its score and penalty streams can also be fired by scripts.
class StandInPassengerMediator : public Engine::Component, public IPassengerMediator {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StandInPassengerMediator";
    const char* TypeName() const override { return TypeFullName; }

    void Initialize(PlayerInfo*, PlayerCharacter*, const MapData&) override;
    void DoFixedUpdate(float) override { ++doFixedUpdateCount; }
    void OnContinue() override { ++continueCount; }
    Engine::Rx::Observable<ScoreEvent> OnScoreObservable() const override { return score.AsObservable(); }
    Engine::Rx::Observable<Unit> OnPenaltyObservable() const override { return penalty.AsObservable(); }

    // The taxi whose area events it follows (wired by the builder).
    ITaxiSide* taxi = nullptr;
    bool boarding = true;
    int groupSize = 4;
    double boardSeconds = 1.0;

    Engine::Rx::EventStream<ScoreEvent> score;
    Engine::Rx::EventStream<Unit> penalty;
    int initializeCount = 0, continueCount = 0;
    int64_t doFixedUpdateCount = 0;

private:
    void OnGetOn();
    void OnGetOff();
    bool boardingPending_ = false;
};

// Advertisements without an ad network: each one "plays" for `frames` frames (frames run on at
// time scale 0 too) and then reports success, or failure when failNext is set.
class StandInAdvertisement : public Engine::Component, public IAdvertisement {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StandInAdvertisement";
    const char* TypeName() const override { return TypeFullName; }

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
// count-down panel is the real one (instantiated from countDownTemplate). The flow tests choose
// it (GameSceneOptions::standInCanvas) and press its buttons through the Press... operations,
// which act as the real buttons (Game/UI) do; the game itself uses the real canvas.
class StandInGameSceneCanvas : public Engine::Component,
                               public IGameSceneCanvas,
                               public IGameHeaderUI,
                               public IGameEndUI,
                               public IPenaltyUI,
                               public IGetScoreUIManager,
                               public IFollowingTaxiPenaltyTimerUI,
                               public IUnlockView {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StandInGameSceneCanvas";
    static constexpr const char* DefaultCountDownTemplate = "Templates/UI/CountDown";
    const char* TypeName() const override { return TypeFullName; }
    // Seconds the placeholder advertisement shows.
    static constexpr double RunAddSeconds = 1.0;

    struct ContinuePanel final : IContinueUI {
        void SetUi() override {
            shown = true;
            ++offers;
        }
        Engine::Rx::Observable<Unit> OnContinueNo() const override { return no.AsObservable(); }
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

    // IGameSceneCanvas
    // Also shows the pause panel whenever the phase becomes Pause (header button, system pause).
    void Initialize(Engine::Transform* playerTransform) override;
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

    // Header
    void ShowPuaseButton() override { pauseButtonVisible = true; }
    void HidePauseButton() override { pauseButtonVisible = false; }
    void PlayPenaltyAnimation(float) override { ++penaltyAnimationCount; }
    // Result panel
    void SetUi(bool isGameOver) override {
        gameEndShown = true;
        gameEndIsGameOver = isGameOver;
    }
    // Feedback
    void ShowPenalty(Engine::Transform*, int penaltyCoin) override { penalties.push_back(penaltyCoin); }
    void ShowScore(const std::vector<Engine::Vector3>& posList, const std::vector<int>& scores) override {
        shownScores.emplace_back(posList, scores);
    }
    // Following timer
    void Show() override { followingTimerVisible = true; }
    void Hide() override { followingTimerVisible = false; }
    void ResetTimer() override { ++followingTimerResets; }
    // Unlock popups, one list per result
    void ShowPopup(const std::vector<int>& skinIds) override { unlockPopups.push_back(skinIds); }

    // Buttons. Each returns whether the press did anything.
    bool PressPause();        // header pause, shown and in Game: Pause, time scale 0
    bool PressResume();       // pause panel, in Pause: Game, time scale 1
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

}  // namespace Mirth::Game
