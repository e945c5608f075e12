/*
 * Drives one run of the game scene from loading to the saved result, with the phase held in
 * GameSceneCommonInfo as the state most parts share. Loading is a routine that waits on sounds,
 * then builds the map and the collaborators, subscribes to their events and starts the count-down;
 * dispatching to the taxi, traffic and passengers opens after that. From then on control comes
 * back through events: a crash changes the phase at once and, after a delay, leads to a continue
 * offer or the result. Subscriptions are tied to the scene with AddTo, and callbacks handed to
 * advertisements or the save go through a handle, since they may outlast it.
 */
#include "Game/Scene/GameScene.h"
#include "Game/UI/GameUiAnalytics.h"

#include <cstdio>

#include <algorithm>

#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/MapDataProvidor.h"
#include "Game/Run/CountDownView.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Run/GameTimer.h"
#include "Game/Run/LightManager.h"
#include "Game/Run/StageTimeChanger.h"
#include "Game/Settings/GameSettings.h"

#include "Game/Map/MapObjectViewManager.h"
#include "Game/Camera/CameraController.h"

namespace Mirth::Game {

using Engine::Rx::AddTo;
using Phase = GameSceneEnums::Phase;
using Span = GameSceneEnums::SpanOfTime;
using Common::Sound::SoundManager;

namespace {

GameSceneCommonInfo& Info() { return *GameSceneCommonInfo::Instance(); }

// Settings come from the provider when one exists and otherwise from the loaded or default
// settings, so a scene started without a provider still has rules to read.
const IReadOnlyRuleSettings& Rules() {
    if (auto* provider = GameSettingsProvider::Instance()) return provider->GameSettings().RuleSettings();
    return GameSettings::LoadOrDefaults()->RuleSettings();
}

// Callers use the result without a null check, which is why a missing manager is created here.
// PauseFromSystem asks Instance() directly instead, so pausing does not create one.
SoundManager* Sound() {
    SoundManager* sound = SoundManager::Instance();
    if (!sound) {
        // The boot scene normally makes it; a scene started on its own makes its own.
        Engine::Log::Info("GameScene: no sound manager yet; creating one");
        sound = SoundManager::CreateInstance();
    }
    return sound;
}

// Calls fn once, however many of the callbacks it is handed to fire.
std::function<void()> Once(std::function<void()> fn) {
    // The flag is on the heap because copying a std::function copies its captures. Both copies
    // passed as (next, next) then share one flag, where a plain captured bool would let each copy
    // fire once.
    auto done = std::make_shared<bool>(false);
    return [done, fn = std::move(fn)] {
        if (*done) return;
        *done = true;
        // The flag is already set here, so a call that comes back in from inside fn returns
        // without running it a second time.
        fn();
    };
}

}  // namespace

// Two conditions hold the updates back: isStart, which StartGame sets and nothing resets, and four
// phases. Pause, Continue and GameEnd are not among those phases, so the collaborators are still
// called then and must cope with it themselves.
bool GameScene::IsDispatching() const {
    if (!isStart) return false;
    Phase p = Info().Phase().Value();
    return p != Phase::CountDown && p != Phase::GotoGS && p != Phase::ReturnFromRest && p != Phase::ReturnFromContinue;
}

// The result of PauseRun decides everything: if it refuses, neither the music nor the
// subscriptions are touched.
bool GameScene::PauseFromSystem() {
    if (!Info().PauseRun()) return false;
    auto& phase = Info().Phase();
    // The music stops with the window and comes back when the player returns to the run.
    if (auto* sound = SoundManager::Instance()) {
        sound->StopBGM();
        AddTo(phase.Changes()
                  .First([](const Phase& p) { return p != Phase::Pause; })
                  .Subscribe([](const Phase& p) {
                      // First ends the subscription at the first phase other than Pause. If that
                      // phase is not Game, the music stays stopped and this pause will not restart
                      // it later.
                      if (p != Phase::Game) return;
                      if (auto* s = SoundManager::Instance()) s->RestartBGM(SoundBGM::ManiBgm);
                  }),
              this);
    }
    return true;
}

// Starts loading and returns at once; the callback comes frames later from BuildRun. A repeated
// call is only logged, and the callback passed with it is dropped.
void GameScene::Initialize(std::function<void()> callBackOnLoaded) {
    if (initialized_) {
        Engine::Log::Warning("GameScene: Initialize called twice; the run is already loading");
        return;
    }
    initialized_ = true;
    // The cast gives null when there is no scene data or it is of another type; stageId then keeps
    // whatever was set on the scene beforehand.
    if (auto* data = dynamic_cast<const Common::SceneManage::GameSceneData*>(SceneData().get())) stageId = data->StageID;
    // The clock is the runtime's and outlives the scene: a scene left while paused (or with a
    // debug window open) would otherwise hold the next run's count-down forever.
    Engine::Time::SetTimeScale(1.0f);
    Info().Phase().SetValue(Phase::Initial);
    if (blackBack) blackBack->SetActive(true);
    StartRoutine(LoadSequence(std::move(callBackOnLoaded)));
}

// The callback is taken by value so that the routine's own frame owns it. A reference would dangle
// after the first wait, because Initialize has returned by then.
Engine::Routine GameScene::LoadSequence(std::function<void()> callBackOnLoaded) {
    SoundManager* sound = Sound();
    // The raw pointer is good only until the first wait. After each wait the handle is tested
    // again, so a manager destroyed in between leaves the loop waiting instead of being read
    // through a dead pointer.
    Engine::Handle<SoundManager> soundHandle(sound);
    // One sound at a time, each waited for before the next is asked for; a sound that never
    // loads keeps the black cover up.
    sound->LoadBgm(SoundBGM::ManiBgm);
    while (!soundHandle || !soundHandle->IsLoaded(SoundBGM::ManiBgm)) co_await Engine::NextFrame{};
    for (SoundSE se : {SoundSE::CountDown, SoundSE::TaxiRun, SoundSE::StartEngine}) {
        if (soundHandle) soundHandle->LoadSE(se);
        while (!soundHandle || !soundHandle->IsLoaded(se)) co_await Engine::NextFrame{};
    }
    // No wait lies between lifting the cover and BuildRun, so both happen in the same resume of
    // the routine.
    if (blackBack) blackBack->SetActive(false);
    BuildRun(callBackOnLoaded);
}

// The order matters: the map data must be chosen before the taxi, camera, traffic and passengers
// receive it, playerInfo must exist before the passengers take its pointer, and the timers must
// exist before Bind, which uses them without a null check.
void GameScene::BuildRun(const std::function<void()>& callBackOnLoaded) {
    // 1. the map
    if (!mapTemplate.empty()) {
        std::string error;
        Engine::GameObject* map = Engine::Templates::Instantiate(mapTemplate, mapParent, &error);
        if (map) {
            mapObject_ = map;
            mapDataProvidor = map->GetComponentInChildren<MapDataProvidor>();
            if (!mapDataProvidor) Engine::Log::Error("GameScene: the map " + mapTemplate + " has no MapDataProvidor");
        } else {
            Engine::Log::Error("GameScene: the map " + mapTemplate + " could not be built: " + error);
        }
    }
    // An empty template, a failed build and a map without its provider all end in the else branch.
    // mapData_ therefore always points at something, and the later steps can dereference it;
    // viewManager_ may be null and is checked where it is used.
    if (mapDataProvidor) {
        mapData_ = &mapDataProvidor->MapData();
        viewManager_ = mapDataProvidor->ViewManager();
    } else {
        mapData_ = &emptyMap_;
        viewManager_ = nullptr;
    }
    // 2. the run state
    Info().Initialize(Rules().GetStageParam(stageId));
    // 3, 4. the speed model and the taxi
    if (playerController) {
        playerInfo = playerController->CreatePlayerInfo();
        playerController->Initialize(playerInfo, *mapData_);
    } else {
        Engine::Log::Error("GameScene: no taxi controller set");
    }
    // 5. the camera follows the taxi's body; without a body it stays as authored
    if (cameraController && !(playerController && playerController->Character())) cameraController = nullptr;
    if (cameraController) cameraController->Initialize(TaxiTransform(), *mapData_);
    // 6. the timers
    if (!countUpTimer) countUpTimer = gameObject()->AddComponent<CountUpTimer>();
    if (!countDownTimer) countDownTimer = gameObject()->AddComponent<GameTimer>();
    // 7-9. the canvas, the traffic, the passengers
    if (canvas) canvas->Initialize(TaxiTransform());
    if (obstacleMediator) obstacleMediator->Initialize(*mapData_);
    if (passengerMediator) {
        // The passengers get a plain pointer while the scene keeps the shared one. Without a taxi
        // controller both the speed model and the character are null.
        passengerMediator->Initialize(playerInfo.get(), playerController ? playerController->Character() : nullptr,
                                      *mapData_);
    }
    // Subscribing comes before PreStartGame so that the change to CountDown already reaches the
    // handlers, for instance the one that hides the pause button.
    Bind();
    PreStartGame();
    loaded_ = true;
    // At this point the count-down has only begun: IsLoaded is true, but IsStart stays false until
    // StartGame.
    if (callBackOnLoaded) callBackOnLoaded();
}

Engine::Transform* GameScene::TaxiTransform() const {
    return playerController ? playerController->CharacterTransform() : nullptr;
}

// Both branches below yield one event that leads to StartGame, so the run starts the same way with
// or without a count-down panel.
void GameScene::PreStartGame() {
    Sound()->PlayBGM(SoundBGM::ManiBgm, SoundManager::NoFactor);
    if (playerController) playerController->PreStart();
    if (cameraController) cameraController->PreStart();
    Info().Phase().SetValue(Phase::CountDown);
    CountDownView* view = canvas ? canvas->GetCountDownView() : nullptr;
    Engine::Rx::Observable<Unit> over;
    if (view) {
        over = view->StartCountDown().First();
    } else {
        Engine::Log::Warning("GameScene: no count-down panel; the run starts after the same 4 seconds");
        over = Engine::Rx::DelayTime(this, 4.0);
    }
    AddTo(over.Subscribe([this](const Unit&) { StartGame(); }), this);
}

// Phase subscribers hear Game while isStart is still false, so no update is dispatched before the
// traffic and the count-up timer have started. The delivery timer is not started here; its first
// start comes with a drop-off.
void GameScene::StartGame() {
    Info().Phase().SetValue(Phase::Game);
    if (obstacleMediator) obstacleMediator->StartGame();
    countUpTimer->StartTimer(0);
    isStart = true;
}

void GameScene::Update() {
    if (IsDispatching() && playerController) playerController->DoUpdate();
}

// Within a step the taxi goes first, then the traffic, then the passengers, all with the same
// fixed time step.
void GameScene::FixedUpdate() {
    if (!IsDispatching()) return;
    const float dt = Engine::Time::fixedDeltaTime();
    if (playerController) playerController->DoFixedUpdate(dt);
    if (obstacleMediator) obstacleMediator->DoFixedUpdate(dt);
    if (passengerMediator) passengerMediator->DoFixedUpdate(dt);
}

// This waits for loaded_ rather than IsDispatching, so the camera also keeps updating through the
// count-down and the return from a continue, when the taxi's own updates are held.
void GameScene::LateUpdate() {
    if (loaded_ && cameraController) cameraController->DoLateUpdate();
}

void GameScene::OnDestroy() {
    onCollisionDisposable->Dispose();
}

// ---- bindings ----

void GameScene::Bind() {
    auto& info = Info();
    if (playerController) {
        // 1. crash, only while driving
        AddTo(playerController->OnCollisionPlayerAsObservable()
                  .Where([](const Unit&) { return Info().Phase().Value() == Phase::Game; })
                  .Subscribe([this](const Unit&) { OnCrash(); }),
              this);
        // 2. the stop tutorial, once per run
        AddTo(playerController->OnEnterTutorialPoint()
                  .Where([](const Unit&) { return !Info().IsTutorialExit(GameSceneEnums::TutorialFlag::Stop); })
                  .Subscribe([this](const Unit&) {
                      if (canvas) canvas->StopTutorialUI().SetUi();
                      Info().SetTutorialExit(GameSceneEnums::TutorialFlag::Stop, true);
                  }),
              this);
    }
    // 3. the player accepted the continue
    AddTo(info.Phase()
              .AsObservable()
              .Where([](const Phase& p) { return p == Phase::RunAddContinue; })
              .Subscribe([this](const Phase&) { OnRunAddContinue(); }),
          this);
    if (canvas) {
        // 4. the player declined it: the result at once, without an advertisement
        AddTo(canvas->ContinueUI().OnContinueNo().Subscribe([this](const Unit&) {
                  // The phase changes before ShowResult, so phase subscribers have already reacted
                  // when the run is saved and the result panel opens.
                  Info().Phase().SetValue(Phase::GameEnd);
                  ShowResult();
              }),
              this);
    }
    if (passengerMediator) {
        // 5. score labels
        AddTo(passengerMediator->OnScoreObservable().Subscribe([this](const ScoreEvent& e) {
                  if (canvas) canvas->GetScoreUIManager().ShowScore(e.first, e.second);
              }),
              this);
    }
    // 6. the pause button follows the phase
    AddTo(info.Phase().AsObservable().Subscribe([this](const Phase& p) { SetPauseButton(p); }), this);
    if (passengerMediator) {
        // 7. the fall penalty
        AddTo(passengerMediator->OnPenaltyObservable().Subscribe([this](const Unit&) {
                  // A fall is counted and animated here, but unlike ImposePenalty this handler
                  // takes no coins.
                  ++tally_.penalties;
                  if (canvas) canvas->Header().PlayPenaltyAnimation(0.0f);
              }),
              this);
    }
    BindPlayerRestartEvents();
    BindStageTimeEvent();
}

void GameScene::SetPauseButton(Phase p) {
    if (!canvas) return;
    if (p == Phase::Game || p == Phase::Pause || p == Phase::Max) {
        canvas->Header().ShowPuaseButton();
    } else {
        canvas->Header().HidePauseButton();
    }
}

// Wires the delivery cycle. Reaching the boarding area stops both timers and mutes the repeated
// penalty, the restart event resumes them, and the drop-off area ends the cycle and may start a
// new timed one.
void GameScene::BindPlayerRestartEvents() {
    isGetOn = false;
    isPenaltyOverTime = true;
    if (playerController) {
        AddTo(playerController->OnEnterGetOnAreaObservable()
                  .Where([this](const Unit&) { return !isGetOn; })
                  .Subscribe([this](const Unit&) {
                      isGetOn = true;
                      // The ticks are muted, not disposed. If the penalty was already repeating,
                      // its interval goes on silently and takes coins again once the restart event
                      // sets the flag back.
                      isPenaltyOverTime = false;
                      countDownTimer->StopTimer();
                      countUpTimer->StopTimer();
                  }),
              this);
        AddTo(playerController->OnCallMoveTutorialAsObservable().Subscribe([this](const Unit&) {
                  if (canvas) canvas->MoveTutorialUI().SetUi();
              }),
              this);
        AddTo(playerController->OnRestartAsObservable().Subscribe([this](const Unit&) {
                  isPenaltyOverTime = true;
                  countDownTimer->RestartTimer();
                  countUpTimer->RestartTimer();
                  if (canvas) canvas->MoveTutorialUI().StopTutorial();
              }),
              this);
    }
    AddTo(countDownTimer->OnCompletedTimerAsObserveble().Subscribe([this](const Unit&) {
              // With a PenaltyInterval of 2, running out of time costs PenaltyCoin at once and
              // then RepeatedPenaltyCoin, 10 coins, at each 2-second tick while isPenaltyOverTime
              // is set.
              ImposePenalty(Rules().PenaltyCoin());
              float interval = Rules().PenaltyInterval();
              // Written as a negated comparison so that NaN is turned away along with zero and
              // negative values.
              if (!(interval > 0.0f)) {
                  // An interval of 0 would tick every frame; the single penalty stands alone.
                  Engine::Log::Warning("GameScene: PenaltyInterval is not positive; no repeated penalty");
                  return;
              }
              auto ticks = Engine::Rx::Interval(interval).Subscribe([this](const int64_t&) {
                  if (isPenaltyOverTime) ImposePenalty(RepeatedPenaltyCoin);
              });
              // After a crash the collection is already disposed, which ends the ticks at once.
              onCollisionDisposable->Add(AddTo(ticks, this));
          }),
          this);
    if (playerController) {
        AddTo(playerController->OnEnterGetOffAreaObservable().Subscribe([this](const Unit&) {
                  isGetOn = false;
                  countDownTimer->StopTimer();
                  if (canvas) canvas->FollowingTaxiPenaltyTimerUI().ResetTimer();
                  // Ends the repeated penalty of the finished cycle. A disposed collection cannot
                  // be used again, so a fresh one replaces it; without that, the next cycle's
                  // ticks would end as soon as they were added.
                  onCollisionDisposable->Dispose();
                  onCollisionDisposable = std::make_shared<Engine::Rx::CompositeDisposable>();
                  // Without a time limit the timer stays stopped after the drop-off, so no
                  // delivery penalty can follow from it.
                  if (Info().IsTimeLimit) {
                      countDownTimer->ResetTimer();
                      countDownTimer->StartTimer(0);
                      if (canvas) canvas->FollowingTaxiPenaltyTimerUI().Show();
                  }
              }),
              this);
    }
}

void GameScene::ImposePenalty(int coin) {
    ++tally_.penalties;
    Sound()->PlaySE(SoundSE::PassengerFall, false, SoundManager::NoFactor);
    if (canvas) {
        canvas->Header().PlayPenaltyAnimation(0.0f);
        canvas->PenaltyUI().ShowPenalty(TaxiTransform(), coin);
    }
    // Coins stop at zero: a balance of 5 less a penalty of 10 gives max(0, -5) = 0. The panel
    // still shows the full 10, and the tally counts the penalty either way.
    auto& getCoin = Info().GetCoin();
    getCoin.SetValue(std::max(0, getCoin.Value() - coin));
}

void GameScene::BindStageTimeEvent() {
    if (!(Info().RestInterval() > 0.0f)) {
        // Every value would pass the filter and the day would turn at every step.
        Engine::Log::Warning("GameScene: RestInterval is not positive; the time of day stays");
    } else {
        AddTo(Info()
                  .CurrentTime()
                  .AsObservable()
                  .Where([](const float& t) { return t >= Info().RestInterval(); })
                  .Subscribe([](const float&) {
                      // Setting the value inside its own subscription notifies this handler again,
                      // but 0 is below the positive RestInterval, so the filter stops it there.
                      // Any excess is dropped: with an interval of 60, a step that reaches 60.02
                      // restarts from 0, not 0.02.
                      Info().CurrentTime().SetValue(0.0f);
                      StageTimeChanger::ChangeTime();
                  }),
              this);
    }
    AddTo(Info().SpanOfTime().AsObservable().Subscribe([this](const Span& span) {
              // The first value is the run's noon, heard at once.
              if (firstSpanSeen_) ++tally_.spansChanged;
              firstSpanSeen_ = true;
              auto& level = Info().StageLevelID();
              // The level also rises for the first value heard on subscribing, which the tally
              // leaves out. After three later changes the level is 4 above where it began, while
              // spansChanged is 3.
              level.SetValue(level.Value() + 1);
              if (lightManager) lightManager->OnChangeTimeSpan(span);
              if (viewManager_) viewManager_->SetObjectsTexture(span == Span::Evening || span == Span::Night);
              if (obstacleMediator) obstacleMediator->OnSpanOfTimeChanged(span);
              if (playerController) playerController->OnSpanOfTimeChanged(span);
              if (viewManager_) viewManager_->ActivateEveningAndNitghtObjects(span == Span::Night);
          }),
          this);
}

// ---- crash, continue, game over ----

void GameScene::OnCrash() {
    // Only collisions in the Game phase get here, and the phase leaves Game below before the delay
    // starts, so further collisions during the wait are not counted as new crashes.
    ++tally_.crashes;
    onCollisionDisposable->Dispose();
    if (canvas && canvas->StopTutorialUI().IsPlaying()) canvas->StopTutorialUI().StopTutorial();
    countDownTimer->StopTimer();
    if (canvas) canvas->FollowingTaxiPenaltyTimerUI().Hide();
    auto& info = Info();
    // Decided before the count is lowered. With one continue left, the first crash offers it and
    // leaves 0; the next crash finds 0 and ends the run.
    bool gameOver = info.ContinuableCount() <= 0;
    if (gameOver) {
        info.Phase().SetValue(Phase::GameEnd);
    } else {
        info.SetContinuableCount(info.ContinuableCount() - 1);
        info.Phase().SetValue(Phase::Continue);
    }
    // The decision is carried along by value. Testing the count again after the delay would take
    // the last continue, already deducted, for a game over.
    Engine::Rx::DelayTime(this, CrashResultDelay).Subscribe([this, gameOver](const Unit&) { AfterCrash(gameOver); });
}

// The music is silent while an interstitial shows, and whichever callback comes first restarts it
// and moves on. Without an advertisement the same step runs directly.
void GameScene::AfterCrash(bool isGameOver) {
    Sound()->StopBGM();
    Engine::Handle<GameScene> self(this);
    auto next = Once([self, isGameOver] {
        GameScene* s = self.Get();
        if (!s) return;
        Sound()->RestartBGM(SoundBGM::ManiBgm, SoundManager::NoFactor);
        if (isGameOver) {
            // The result is reached even without a canvas, because ShowResult also saves the run;
            // the continue offer has nothing to do without one.
            s->ShowResult();
        } else if (s->canvas) {
            s->canvas->ContinueUI().SetUi();
        }
    });
    if (Info().IsAdd && advertisement) {
        advertisement->ShowInterstitial(next, next);
    } else {
        next();
    }
}

// Runs when the phase becomes RunAddContinue. The reward video, the canvas and the direct call are
// tried in that order, and each ends in the same resume step.
void GameScene::OnRunAddContinue() {
    Sound()->StopBGM();
    Engine::Handle<GameScene> self(this);
    // Granted whether the video completes or fails; either callback, once.
    auto resume = Once([self] {
        if (GameScene* s = self.Get()) s->ResumeFromContinue();
    });
    if (Info().IsAdd && advertisement) {
        advertisement->ShowRewardVideo(resume, resume);
    } else if (canvas) {
        canvas->RunAdd(resume);
    } else {
        resume();
    }
}

// Leaves the phase at ReturnFromContinue. Since isStart is still true, that phase alone keeps
// dispatching closed while the parts return to their places, and updates resume when the phase
// moves on.
void GameScene::ResumeFromContinue() {
    ++tally_.continuesUsed;
    Sound()->RestartBGM(SoundBGM::ManiBgm, SoundManager::NoFactor);
    Info().Phase().SetValue(Phase::ReturnFromContinue);
    if (obstacleMediator) obstacleMediator->OnReturnFromGS();
    if (playerController) playerController->OnContinue();
    if (cameraController) cameraController->SetContinueDefaultPos();
    if (passengerMediator) passengerMediator->OnContinue();
}

void GameScene::ShowResult() {
    // Clearing this does not change the saved total, because Save reads PassengerCount instead.
    Info().CurrentPassengerCount().SetValue(0);
    // The list is shared with the callback so that it still exists if the save calls back after
    // this method has returned. Save fills it, and the popup reads it afterwards.
    auto unlockSkins = std::make_shared<std::vector<std::int32_t>>();
    Engine::Handle<GameScene> self(this);
    Save(*unlockSkins, [self, unlockSkins] {
        GameScene* s = self.Get();
        // Only the display depends on the canvas; the run has been handed to the save by then.
        if (!s || !s->canvas) return;
        std::vector<int> ids(unlockSkins->begin(), unlockSkins->end());
        s->canvas->UnlockView().ShowPopup(ids);
        s->canvas->GameEndUI().SetUi(true);
    });
}

void GameScene::Save(std::vector<std::int32_t>& unlockSkins, const std::function<void()>& action) {
    auto& info = Info();
    Common::Save::RunResultHooks hooks;
    hooks.sendSkinUnlockEvent = [](std::int32_t skinId) {
        char skin[32];
        // Pads the id to two digits: 7 gives "Skin07" and 123 gives "Skin123". The longest 32-bit
        // value needs 11 characters, so with the prefix and terminator 16 of the 32 bytes are
        // enough.
        std::snprintf(skin, sizeof skin, "Skin%02d", skinId);
        GameUiAnalytics::Send("TitleScene", "SkinUnlock", std::string(skin));
    };
    Common::Save::SaveDataManager::AddRunResult(info.GetCoin().Value(), info.PassengerCount().Value(), skinMaster,
                                                unlockSkins, hooks, action);
}

}  // namespace Mirth::Game
