/*
 * Runs the buttons and panels that pause, continue, finish or leave a game run. A leaving button
 * runs the callbacks that panels appended to it and then asks the navigation for another scene,
 * through an installed handler or else the runtime's own scenes. Panels read and change the run
 * through the shared GameSceneCommonInfo. The pause, continue and drive controls need Initialize()
 * before they react, while the result panel hooks up its buttons the first time it is shown.
 */
#include "Game/UI/GamePanels.h"

#include <string>

#include "Common/Save/SaveDataManager.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Time.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/ButtonObservable.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/UI/GameUiAnalytics.h"

namespace Mirth::Game {

using Common::Sound::SoundManager;
using Engine::Rx::AddTo;
using Phase = GameSceneEnums::Phase;

namespace {

constexpr const char* kGameSceneName = "Game";
constexpr const char* kTitleSceneName = "Title";

// Does nothing without a sound manager, so the panels also work silently.
void PlaySE(SoundSE se, float volume = SoundManager::NoFactor) {
    if (auto* sound = SoundManager::Instance()) sound->PlaySE(se, false, volume);
}

struct Handlers {
    GameUiNavigation::ToGameScene toGame;
    GameUiNavigation::ToTitleScene toTitle;
};
// A function-local static is built on first use and lives until the program ends, so installed
// handlers survive scene changes.
Handlers& CurrentHandlers() {
    static Handlers handlers;
    return handlers;
}

}  // namespace

// ---- navigation ----

void GameUiNavigation::SetHandlers(ToGameScene toGame, ToTitleScene toTitle) {
    // Replaces both handlers together; passing an empty function brings back the fallback for that
    // direction.
    CurrentHandlers() = Handlers{std::move(toGame), std::move(toTitle)};
}

void GameUiNavigation::ChangeToGameScene(std::optional<int> stageId) {
    if (auto& h = CurrentHandlers().toGame) {
        h(stageId);
        return;
    }
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (!rt) return;
    if (stageId) {
        Engine::Log::Warning("GameUiNavigation: no scene handler installed; stage " + std::to_string(*stageId) +
                             " cannot be handed over, the game scene reloads with its own options");
    }
    rt->scenes().LoadScene(kGameSceneName);
}

// Tries the handler, then a title scene, then the game scene. The last step goes through
// ChangeToGameScene(), so an installed toGame handler still takes part.
void GameUiNavigation::ChangeToTitleScene() {
    if (auto& h = CurrentHandlers().toTitle) {
        h();
        return;
    }
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (rt && rt->scenes().HasScene(kTitleSceneName)) {
        rt->scenes().LoadScene(kTitleSceneName);
        return;
    }
    Engine::Log::Info("GameUiNavigation: this build has no title scene yet; the game scene is reloaded instead");
    ChangeToGameScene(std::nullopt);
}

// ---- leaving buttons ----

Engine::UI::Button* ButtonBase::Button() const { return GetComponent<Engine::UI::Button>(); }

void ButtonBase::SetInteractable(bool interactable) {
    if (auto* b = Button()) b->SetInteractable(interactable);
}

void ButtonBase::InvokeCallBack() {
    // A callback may append another; only those present now run.
    auto callBacks = callBacks_;
    for (auto& fn : callBacks) {
        // Empty functions are skipped, since calling an empty std::function throws.
        if (fn) fn();
    }
}

void ButtonBase::Start() {
    // A leaving button acts once in its lifetime: First() ends the subscription, and acted_ blocks
    // any further click. Callbacks may still be appended after Start(), because the list is read
    // at the click.
    AddTo(QK::OnClickAsObservableWithFrame(Button(), ClickFrames).First().Subscribe([this](const Unit&) {
              if (acted_) return;
              acted_ = true;
              OnClick();
          }),
          this);
}

void RetryButton::OnClick() {
    PlaySE(SoundSE::Decide);
    // Callbacks run before the scene change, while the panel that appended them can still lock its
    // buttons.
    InvokeCallBack();
    int stage = GameSceneCommonInfo::Instance()->StageID();
    // A stage ID of -1 means no stage and becomes nullopt; an ID of 7 is passed on as 7.
    GameUiNavigation::ChangeToGameScene(stage == -1 ? std::nullopt : std::optional<int>(stage));
}

void TitleButton::OnClick() {
    PlaySE(SoundSE::Decide);
    // Only the way to the title stops the music; a retry leaves it playing.
    if (auto* sound = SoundManager::Instance()) sound->StopBGM();
    InvokeCallBack();
    GameUiNavigation::ChangeToTitleScene();
}

// ---- pause panel ----

void PauseUI::Initialize() {
    // The callback is stored in the button, which may outlive this panel, so the panel is reached
    // through a handle.
    Engine::Handle<PauseUI> self(this);
    if (titleButton) {
        titleButton->AppendCallBack([self] {
            // Outside the panel check, so the driving sound stops even if the panel is already
            // gone.
            if (auto* sound = SoundManager::Instance()) sound->StopSE(SoundSE::TaxiRun);
            if (PauseUI* p = self.Get()) p->OnChangeScene();
        });
    } else {
        Engine::Log::Warning("PauseUI: no title button");
    }
    // No First() here: the player can pause and return many times in one run.
    AddTo(QK::OnClickAsObservableWithFrame(returnButton, ButtonBase::ClickFrames).Subscribe([this](const Unit&) {
              PlaySE(SoundSE::Decide);
              GameSceneCommonInfo::Instance()->ResumeRun();
              gameObject()->SetActive(false);
          }),
          this);
}

void PauseUI::OnChangeScene() {
    if (titleButton) titleButton->SetInteractable(false);
    if (returnButton) returnButton->SetInteractable(false);
    // The time scale is global and would carry over into the next scene, so it is put back to
    // normal before leaving.
    Engine::Time::SetTimeScale(1.0f);
}

bool PauseUI::IsShown() const { return gameObject()->activeInHierarchy(); }

void PauseUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("titleButton", titleButton);
    r.Ref("returnButton", returnButton);
}

// ---- continue offer ----

void ContinueUI::Initialize() {
    // Stays subscribed after a click, so the same panel can make the offer again.
    AddTo(QK::OnClickAsObservableWithFrame(yesButton, ButtonBase::ClickFrames).Subscribe([this](const Unit&) {
              PlaySE(SoundSE::Decide);
              // The panel is closed and its buttons locked before the phase changes, so whoever
              // reacts to the new phase finds the offer gone.
              Hide();
              GameSceneCommonInfo::Instance()->Phase().SetValue(Phase::RunAddContinue);
              GameUiAnalytics::Send("ContinueScene", "ClickButton", "YESButton");
          }),
          this);
    AddTo(QK::OnClickAsObservableWithFrame(noButton, ButtonBase::ClickFrames).Subscribe([this](const Unit&) {
              Hide();
              // Declining leaves the phase alone and only signals; the subscribers of onClickNo
              // decide what follows.
              onClickNo.OnNext(Unit{});
              GameUiAnalytics::Send("ContinueScene", "ClickButton", "NOButton");
          }),
          this);
}

void ContinueUI::SetButtons(bool interactable) {
    if (yesButton) yesButton->SetInteractable(interactable);
    if (noButton) noButton->SetInteractable(interactable);
}

void ContinueUI::SetUi() {
    // Undoes the lock that Hide() put on the buttons, without which a second offer could not be
    // answered.
    SetButtons(true);
    gameObject()->SetActive(true);
}

void ContinueUI::Hide() {
    SetButtons(false);
    gameObject()->SetActive(false);
}

bool ContinueUI::IsShown() const { return gameObject()->activeInHierarchy(); }

void ContinueUI::ClickYes() {
    // Goes through the button itself, so the subscription from Initialize() does the work and no
    // logic is repeated here.
    if (yesButton) yesButton->Click();
}

// Returns nullopt when the button or its RectTransform is missing, so callers must check before
// using the point.
std::optional<Engine::Vector2> ContinueUI::YesScreenPoint() const {
    auto* rect = yesButton ? yesButton->GetComponent<Engine::UI::RectTransform>() : nullptr;
    if (!rect) return std::nullopt;
    return rect->ScreenCenter();
}

void ContinueUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("yesButton", yesButton);
    r.Ref("noButton", noButton);
}

// ---- result panel ----

void GameEndUI::SetUi(bool) {
    // The bool argument is unnamed and has no effect on what is shown.
    PlaySE(SoundSE::Result, ResultVolume);
    gameObject()->SetActive(true);
    auto& info = *GameSceneCommonInfo::Instance();
    if (scoreText) scoreText->SetText(std::to_string(info.PassengerCount().Value()));
    if (coinText) coinText->SetText(std::to_string(info.GetCoin().Value()));
    if (bestScoreText) {
        auto* save = Common::Save::SaveDataManager::SaveData();
        // Without save data the best score reads 0.
        bestScoreText->SetText(std::to_string(save ? save->BestScore : 0));
    }
    GameUiAnalytics::Send("ResultSceneScore", "Score", info.PassengerCount().Value());
    // A second SetUi shows the panel again without doubling the buttons' callbacks.
    if (callbacksAppended_) return;
    callbacksAppended_ = true;
    // The buttons keep these callbacks, so they hold a handle and skip the panel if it has been
    // destroyed; the analytics event is sent either way.
    Engine::Handle<GameEndUI> self(this);
    if (retryButton) {
        retryButton->AppendCallBack([self] {
            if (GameEndUI* g = self.Get()) g->OnChangeScene();
            GameUiAnalytics::Send("ResultScene", "ClickButton", "RetryButton");
        });
    }
    if (titleButton) {
        titleButton->AppendCallBack([self] {
            if (GameEndUI* g = self.Get()) g->OnChangeScene();
            GameUiAnalytics::Send("ResultScene", "ClickButton", "TitleButton");
        });
    }
}

// Locks both buttons whichever was chosen, so a quick tap on the other cannot ask for a second
// scene.
void GameEndUI::OnChangeScene() {
    if (retryButton) retryButton->SetInteractable(false);
    if (titleButton) titleButton->SetInteractable(false);
}

bool GameEndUI::IsShown() const { return gameObject()->activeInHierarchy(); }

void GameEndUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("scoreText", scoreText);
    r.Ref("coinText", coinText);
    r.Ref("bestScoreText", bestScoreText);
    r.Ref("retryButton", retryButton);
    r.Ref("titleButton", titleButton);
}

// ---- drive button ----

void BrakeButtonUi::Initialize() {
    // Repeated calls add no second subscription. A missing button leaves initialized_ false, so a
    // later call can still connect one that has been set by then.
    if (initialized_ || !brakeButton) {
        if (!brakeButton) Engine::Log::Warning("BrakeButtonUi: no drive button; the taxi gets no input");
        return;
    }
    initialized_ = true;
    AddTo(brakeButton->OnPointerDownAsObservable().Subscribe(
              [](const Unit&) { GameSceneCommonInfo::Instance()->SetIsPushBrakeButton(true); }),
          this);
    Engine::Handle<Engine::UI::Button> button(brakeButton);
    // Lifting one of two fingers keeps the button held.
    AddTo(brakeButton->OnPointerUpAsObservable().Subscribe([button](const Unit&) {
              Engine::UI::Button* b = button.Get();
              // Asks the button for its state instead of assuming a release; a destroyed button
              // counts as released.
              GameSceneCommonInfo::Instance()->SetIsPushBrakeButton(b && b->IsPressed());
          }),
          this);
}

// A component that never connected its button leaves the shared flag untouched.
void BrakeButtonUi::OnDestroy() {
    // The held flag outlives the scene; a button that goes away while held must not leave the
    // next run's taxi pressed.
    if (initialized_ && GameSceneCommonInfo::Instance()) GameSceneCommonInfo::Instance()->SetIsPushBrakeButton(false);
}

void BrakeButtonUi::ReadFields(Engine::TemplateFieldReader& r) { r.Ref("brakeButton", brakeButton); }

}  // namespace Mirth::Game
