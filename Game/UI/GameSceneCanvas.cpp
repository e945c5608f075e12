/*
 * Connects the run to its panels: Initialize builds the count-down, sets up the panels that are
 * present and subscribes to the run phase so that pausing brings up the pause panel. After that
 * the scene code reaches the panels through interface getters. These hand out the real panel or
 * the shared missing_ object, so a caller gets a usable reference whatever the layout contains.
 * RunAdd works apart from the panels, with its own counter and a timed callback.
 */
#include "Game/UI/GameSceneCanvas.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Game/Run/CountDownView.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/UI/FeedbackUI.h"
#include "Game/UI/GamePanels.h"
#include "Game/UI/HeaderView.h"
#include "Game/UI/TutorialUI.h"

namespace Mirth::Game {

using Engine::Rx::AddTo;
using Phase = GameSceneEnums::Phase;

// Keeps each request as its own list, so the order and grouping of the calls can still be read
// back through Unlocks().
void GameSceneCanvas::QuietUnlockView::ShowPopup(const std::vector<int>& skinIds) {
    shown.push_back(skinIds);
    for (int id : skinIds) {
        Engine::Log::Info("GameSceneCanvas: skin " + std::to_string(id) + " unlocked (the canvas has no unlock popup)");
    }
}

void GameSceneCanvas::Initialize(Engine::Transform* playerTransform) {
    if (initialized_) {
        Engine::Log::Warning("GameSceneCanvas: Initialize called twice; the canvas is already set up");
        return;
    }
    // Set before any work is done, because a second pass would initialise the panels again and add
    // a second phase subscription.
    initialized_ = true;
    // 1. the count-down panel
    if (!countDownView && !countDownTemplate.empty()) {
        // A view assigned beforehand is kept and the template is then not instantiated. If no view
        // can be found, the error is logged and setup goes on, leaving GetCountDownView() to
        // return null.
        std::string error;
        Engine::GameObject* panel = Engine::Templates::Instantiate(countDownTemplate, transform(), &error);
        if (panel) countDownView = panel->GetComponentInChildren<CountDownView>();
        if (!countDownView) {
            Engine::Log::Error("GameSceneCanvas: no count-down panel from " + countDownTemplate + ": " + error);
        }
    }
    // 2. the panels, in this order
    if (headerView) headerView->Initialize();
    if (pauseUI) pauseUI->Initialize();
    if (continueUI) continueUI->Initialize();
    if (getScoreManager) getScoreManager->Initialize();
    if (brakeButtonUi) brakeButtonUi->Initialize();
    if (penaltyUi) penaltyUi->Initialize();
    if (followingPenaltyTimer) followingPenaltyTimer->Initialize(playerTransform);
    // 3. the pause panel follows the phase in; it hides itself on resume
    AddTo(GameSceneCommonInfo::Instance()
              ->Phase()
              .AsObservable()
              .Where([](const Phase& p) { return p == Phase::Pause; })
              .Subscribe([this](const Phase&) {
                  // The pointer is read when the phase changes, not when subscribing. AddTo ties
                  // the subscription to this canvas, which the captured this relies on.
                  if (pauseUI) pauseUI->gameObject()->SetActive(true);
              }),
          this);
}

// The counter lets calls overlap. With calls at 0.0 and 0.4 seconds, the first timer fires at 1.0,
// lowers the count from 2 to 1 and leaves the image up; the second fires at 1.4, reaches 0 and
// hides it. Each action still runs at the end of its own second, after the image has been dealt
// with.
void GameSceneCanvas::RunAdd(std::function<void()> action) {
    ++runAddShowing_;
    if (tmpAddImg) tmpAddImg->SetActive(true);
    Engine::Rx::DelayTime(this, RunAddSeconds).Subscribe([this, action](const Unit&) {
        if (--runAddShowing_ <= 0 && tmpAddImg) tmpAddImg->SetActive(false);
        if (action) action();
    });
}

IGameHeaderUI& GameSceneCanvas::Header() {
    if (headerView) return *headerView;
    return missing_;
}
// Inside the class this name hides the panel type ContinueUI, which is why the field spells its
// type as Mirth::Game::ContinueUI.
IContinueUI& GameSceneCanvas::ContinueUI() {
    if (continueUI) return *continueUI;
    return missing_;
}
IGameEndUI& GameSceneCanvas::GameEndUI() {
    if (gameEndUI) return *gameEndUI;
    return missing_;
}
IPenaltyUI& GameSceneCanvas::PenaltyUI() {
    if (penaltyUi) return *penaltyUi;
    return missing_;
}
IGetScoreUIManager& GameSceneCanvas::GetScoreUIManager() {
    if (getScoreManager) return *getScoreManager;
    return missing_;
}
IFollowingTaxiPenaltyTimerUI& GameSceneCanvas::FollowingTaxiPenaltyTimerUI() {
    if (followingPenaltyTimer) return *followingPenaltyTimer;
    return missing_;
}

IStopTutorialUI& GameSceneCanvas::StopTutorialUI() {
    if (stopTutorialUI) return *stopTutorialUI;
    return missing_;
}
IMoveTutorialUI& GameSceneCanvas::MoveTutorialUI() {
    if (moveTutorialUI) return *moveTutorialUI;
    return missing_;
}

// Goes through the getter, so without a continue panel the caller gets a stream that never emits.
Engine::Rx::Observable<Unit> GameSceneCanvas::OnContinueNo() { return ContinueUI().OnContinueNo(); }

bool GameSceneCanvas::IsPausePanelShown() const { return pauseUI && pauseUI->IsShown(); }
bool GameSceneCanvas::IsContinueShown() const { return continueUI && continueUI->IsShown(); }
bool GameSceneCanvas::IsGameEndShown() const { return gameEndUI && gameEndUI->IsShown(); }
// Without an image in the layout the counter answers instead, so a running placeholder is still
// reported.
bool GameSceneCanvas::IsRunAddShown() const { return tmpAddImg ? tmpAddImg->activeInHierarchy() : runAddShowing_ > 0; }

void GameSceneCanvas::ReadFields(Engine::TemplateFieldReader& r) {
    r.Optional("countDownTemplate", countDownTemplate);
    r.Ref("headerView", headerView);
    r.Ref("gameEndUI", gameEndUI);
    r.Ref("pauseUI", pauseUI);
    r.Ref("continueUI", continueUI);
    r.Ref("brakeButtonUi", brakeButtonUi);
    r.OptionalRef("getScoreManager", getScoreManager);
    r.OptionalRef("penaltyUi", penaltyUi);
    r.OptionalRef("followingPenaltyTimer", followingPenaltyTimer);
    r.OptionalRef("stopTutorialUI", stopTutorialUI);
    r.OptionalRef("moveTutorialUI", moveTutorialUI);
    r.OptionalRef("tmpAddImg", tmpAddImg);
}

}  // namespace Mirth::Game
