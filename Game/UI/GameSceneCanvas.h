// The game scene's canvas: holds every panel of the run, initialises them in a fixed order when
// the run is built, makes the count-down panel, shows the pause panel whenever the run pauses and
// plays the placeholder advertisement when advertisements are off.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class BrakeButtonUi;
class ContinueUI;
class FollowingTaxiPenaltyTimerUI;
class GameEndUI;
class GetScoreUIManager;
class HeaderView;
class PauseUI;
class PenaltyUI;
class StopTutorialUI;
class MoveTutorialUI;

class GameSceneCanvas : public Engine::Component, public IGameSceneCanvas {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.GameSceneCanvas";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* DefaultTemplate = "Templates/UI/GameSceneCanvas";
    static constexpr const char* DefaultCountDownTemplate = "Templates/UI/CountDown";
    // Game-time seconds the placeholder advertisement shows.
    static constexpr double RunAddSeconds = 1.0;

    // The canvas has no skin unlock panel: this keeps what the scene controller asked for and
    // logs what would have been shown.
    struct QuietUnlockView final : IUnlockView {
        void ShowPopup(const std::vector<int>& skinIds) override;
        std::vector<std::vector<int>> shown;
    };

    // IGameSceneCanvas
    void Initialize(Engine::Transform* playerTransform) override;
    Engine::Transform* CanvasTransform() override { return transform(); }
    void RunAdd(std::function<void()> action) override;
    CountDownView* GetCountDownView() override { return countDownView; }
    IGameHeaderUI& Header() override;
    IContinueUI& ContinueUI() override;
    IGameEndUI& GameEndUI() override;
    IPenaltyUI& PenaltyUI() override;
    IGetScoreUIManager& GetScoreUIManager() override;
    IFollowingTaxiPenaltyTimerUI& FollowingTaxiPenaltyTimerUI() override;
    IStopTutorialUI& StopTutorialUI() override;
    IMoveTutorialUI& MoveTutorialUI() override;
    IUnlockView& UnlockView() override { return unlockView_; }
    // The continue panel's no-button stream.
    Engine::Rx::Observable<Unit> OnContinueNo();

    // What shows, for the runner, the bot and tests.
    bool IsInitialized() const { return initialized_; }
    bool IsPausePanelShown() const;
    bool IsContinueShown() const;
    bool IsGameEndShown() const;
    bool IsRunAddShown() const;
    const QuietUnlockView& Unlocks() const { return unlockView_; }

    // "countDownTemplate" (address, optional), "headerView", "gameEndUI", "pauseUI", "continueUI",
    // "brakeButtonUi" (required), "getScoreManager", "penaltyUi", "followingPenaltyTimer",
    // "stopTutorialUI", "moveTutorialUI", "tmpAddImg" (optional).
    void ReadFields(Engine::TemplateFieldReader& r);

    std::string countDownTemplate = DefaultCountDownTemplate;
    HeaderView* headerView = nullptr;
    Mirth::Game::GameEndUI* gameEndUI = nullptr;
    PauseUI* pauseUI = nullptr;
    Mirth::Game::ContinueUI* continueUI = nullptr;
    Mirth::Game::GetScoreUIManager* getScoreManager = nullptr;
    BrakeButtonUi* brakeButtonUi = nullptr;
    Mirth::Game::PenaltyUI* penaltyUi = nullptr;
    Mirth::Game::FollowingTaxiPenaltyTimerUI* followingPenaltyTimer = nullptr;
    Mirth::Game::StopTutorialUI* stopTutorialUI = nullptr;
    Mirth::Game::MoveTutorialUI* moveTutorialUI = nullptr;
    CountDownView* countDownView = nullptr;
    Engine::GameObject* tmpAddImg = nullptr;

private:
    // Used where a panel is missing from the layout: nothing shows, the run goes on.
    struct Missing final : IGameHeaderUI, IContinueUI, IGameEndUI, IPenaltyUI, IGetScoreUIManager,
                           IFollowingTaxiPenaltyTimerUI, IStopTutorialUI, IMoveTutorialUI {
        void ShowPuaseButton() override {}
        void HidePauseButton() override {}
        void PlayPenaltyAnimation(float) override {}
        void SetUi() override {}
        Engine::Rx::Observable<Unit> OnContinueNo() const override { return Engine::Rx::Observable<Unit>::Never(); }
        bool IsShown() const override { return false; }
        void ClickYes() override {}
        void SetUi(bool) override {}
        void ShowPenalty(Engine::Transform*, int) override {}
        void ShowScore(const std::vector<Engine::Vector3>&, const std::vector<int>&) override {}
        void Show() override {}
        void Hide() override {}
        void ResetTimer() override {}
        void StopTutorial() override {}
        bool IsPlaying() const override { return false; }
    };

    bool initialized_ = false;
    int runAddShowing_ = 0;
    Missing missing_;
    QuietUnlockView unlockView_;
};

}  // namespace Mirth::Game
