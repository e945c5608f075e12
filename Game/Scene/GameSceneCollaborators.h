// What the game scene's controller asks of the parts around it: the taxi, the traffic side, the
// passenger side, the game canvas with its panels, and the advertisements. The scene builder
// makes each part through a factory (GameSceneBuilder.h); the controller and the headless runner
// see only these interfaces.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Core/Math.h"
#include "Engine/Rx/Rx.h"
#include "Game/Run/GameSceneEnums.h"

namespace Engine {
class Transform;
}

namespace Mirth::Game {

class MapData;
class PlayerInfo;
class PlayerCharacter;
class CountDownView;

using Unit = Engine::Rx::Unit;
// World positions of the score labels and their values, one per row of riders.
using ScoreEvent = std::pair<std::vector<Engine::Vector3>, std::vector<int>>;

// The taxi: its controller and its body, as the scene controller uses them.
class ITaxiSide {
public:
    virtual ~ITaxiSide() = default;
    // The run's speed model, made once per run.
    virtual std::shared_ptr<PlayerInfo> CreatePlayerInfo() = 0;
    // Builds the taxi body for the skin in use.
    virtual void Initialize(std::shared_ptr<PlayerInfo> info, const MapData& mapData) = 0;
    virtual void PreStart() = 0;
    virtual void DoUpdate() = 0;
    virtual void DoFixedUpdate(float deltaTime) = 0;
    virtual void OnContinue() = 0;
    virtual Engine::Rx::Observable<Unit> OnCollisionPlayerAsObservable() const = 0;
    virtual Engine::Rx::Observable<Unit> OnCallMoveTutorialAsObservable() const = 0;
    virtual Engine::Rx::Observable<Unit> OnRestartAsObservable() const = 0;
    // The body (null while none is built, or where the taxi has no real body).
    virtual PlayerCharacter* Character() const = 0;
    virtual Engine::Transform* CharacterTransform() const = 0;
    virtual Engine::Rx::Observable<Unit> OnEnterTutorialPoint() const = 0;
    virtual Engine::Rx::Observable<Unit> OnEnterGetOnAreaObservable() const = 0;
    virtual Engine::Rx::Observable<Unit> OnEnterGetOffAreaObservable() const = 0;
    virtual void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) = 0;
    // Stopped at a boarding area, waiting for the player's tap to drive on.
    virtual bool IsStopGetOnArea() const = 0;
    // Adds what the taxi did in the run to the headless runner's summary.
    virtual void AddRunSummary(nlohmann::ordered_json& summary) const = 0;
};

// The cross traffic.
class IObstacleMediator {
public:
    virtual ~IObstacleMediator() = default;
    virtual void Initialize(const MapData& mapData) = 0;
    virtual void StartGame() = 0;
    virtual void DoFixedUpdate(float deltaTime) = 0;
    // Removes every vehicle and resets the spawn timing.
    virtual void OnReturnFromGS() = 0;
    virtual void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) = 0;
};

// The passengers: boarding, paying, the tower and falls.
class IPassengerMediator {
public:
    virtual ~IPassengerMediator() = default;
    virtual void Initialize(PlayerInfo* playerInfo, PlayerCharacter* playerCharacter, const MapData& mapData) = 0;
    virtual void DoFixedUpdate(float deltaTime) = 0;
    virtual void OnContinue() = 0;
    virtual Engine::Rx::Observable<ScoreEvent> OnScoreObservable() const = 0;
    // The fall penalty took coins.
    virtual Engine::Rx::Observable<Unit> OnPenaltyObservable() const = 0;
    // Adds what the passengers did in the run to the headless runner's summary.
    virtual void AddRunSummary(nlohmann::ordered_json& summary) const = 0;
};

// ---- the game canvas and its panels ----
class IGameHeaderUI {
public:
    virtual ~IGameHeaderUI() = default;
    virtual void ShowPuaseButton() = 0;
    virtual void HidePauseButton() = 0;
    virtual void PlayPenaltyAnimation(float startTime) = 0;
};
class IContinueUI {
public:
    virtual ~IContinueUI() = default;
    // Shows the offer; its yes button sets the phase to RunAddContinue.
    virtual void SetUi() = 0;
    virtual Engine::Rx::Observable<Unit> OnContinueNo() const = 0;
    virtual bool IsShown() const = 0;
    // The yes button's click, as the UI event pass delivers it.
    virtual void ClickYes() = 0;
    // Where the yes button is on screen, when it is drawn there: the bot taps it like a finger,
    // so a recorded run replays the continue. None: the bot uses ClickYes.
    virtual std::optional<Engine::Vector2> YesScreenPoint() const { return std::nullopt; }
};
class IGameEndUI {
public:
    virtual ~IGameEndUI() = default;
    virtual void SetUi(bool isGameOver) = 0;
    virtual bool IsShown() const = 0;
};
class IPenaltyUI {
public:
    virtual ~IPenaltyUI() = default;
    virtual void ShowPenalty(Engine::Transform* target, int penaltyCoin) = 0;
};
class IGetScoreUIManager {
public:
    virtual ~IGetScoreUIManager() = default;
    virtual void ShowScore(const std::vector<Engine::Vector3>& posList, const std::vector<int>& scores) = 0;
};
class IFollowingTaxiPenaltyTimerUI {
public:
    virtual ~IFollowingTaxiPenaltyTimerUI() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void ResetTimer() = 0;
};
class IStopTutorialUI {
public:
    virtual ~IStopTutorialUI() = default;
    virtual void SetUi() = 0;
    virtual void StopTutorial() = 0;
    virtual bool IsPlaying() const = 0;
};
class IMoveTutorialUI {
public:
    virtual ~IMoveTutorialUI() = default;
    virtual void SetUi() = 0;
    virtual void StopTutorial() = 0;
};
class IUnlockView {
public:
    virtual ~IUnlockView() = default;
    // One popup per id, in order.
    virtual void ShowPopup(const std::vector<int>& skinIds) = 0;
};

class IGameSceneCanvas {
public:
    virtual ~IGameSceneCanvas() = default;
    virtual void Initialize(Engine::Transform* playerTransform) = 0;
    // The canvas's root: the scene puts its black loading cover under it.
    virtual Engine::Transform* CanvasTransform() = 0;
    // The placeholder advertisement: an image for a second, then action.
    virtual void RunAdd(std::function<void()> action) = 0;
    virtual CountDownView* GetCountDownView() = 0;
    virtual IGameHeaderUI& Header() = 0;
    virtual IContinueUI& ContinueUI() = 0;
    virtual IGameEndUI& GameEndUI() = 0;
    virtual IPenaltyUI& PenaltyUI() = 0;
    virtual IGetScoreUIManager& GetScoreUIManager() = 0;
    virtual IFollowingTaxiPenaltyTimerUI& FollowingTaxiPenaltyTimerUI() = 0;
    virtual IStopTutorialUI& StopTutorialUI() = 0;
    virtual IMoveTutorialUI& MoveTutorialUI() = 0;
    virtual IUnlockView& UnlockView() = 0;
};

// Interstitial and rewarded advertisements. Both call back on the main thread; a failure calls
// `error`, which the game treats like success.
class IAdvertisement {
public:
    virtual ~IAdvertisement() = default;
    // Calls success at once when no interstitial is ready.
    virtual void ShowInterstitial(std::function<void()> success, std::function<void()> error) = 0;
    virtual void ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) = 0;
};

}  // namespace Mirth::Game
