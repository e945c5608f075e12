/*
 * Binds the header's texts and pause button to GameSceneCommonInfo, so that after Initialize the
 * run state drives the display through subscriptions. Awake separately prepares the animator that
 * PlayPenaltyAnimation uses; if that fails, the counts still work and the flash is skipped.
 * Endless runs take an early exit that leaves out the target and its colour change.
 */
#include "Game/UI/HeaderView.h"

#include <charconv>

#include "Engine/Animation/Animator.h"
#include "Engine/Animation/AnimatorController.h"
#include "Engine/Core/CharConv.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/ButtonObservable.h"
#include "Game/Run/GameSceneCommonInfo.h"

namespace Mirth::Game {

using Engine::Rx::AddTo;
using Phase = GameSceneEnums::Phase;

// The string is built from the written range up to r.ptr, so the buffer needs no terminating zero.
std::string FloatText(float value) {
    char buffer[32];
    auto r = Engine::ToChars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

void HeaderView::Awake() {
    // No address means no flash is wanted, and an animator assigned beforehand is kept as it is.
    if (coinAnimatorController.empty() || coinAnimator) return;
    std::string error;
    auto controller = Engine::AnimatorController::Load(coinAnimatorController, &error);
    if (!controller) {
        // The header works without its flash.
        Engine::Log::Error("HeaderView: coin animator controller " + coinAnimatorController + " unusable: " + error);
        return;
    }
    // The animator goes on the named object, or on the header itself when none is given. One
    // already there is reused.
    Engine::GameObject* target = coinAnimatorObject ? coinAnimatorObject : gameObject();
    coinAnimator = target->GetComponent<Engine::Animator>();
    if (!coinAnimator) coinAnimator = target->AddComponent<Engine::Animator>();
    coinAnimator->SetController(controller);
    // The flash tints the coin text; texts are not colour targets of their own.
    if (score) {
        // The handle lets the callback find out that the text is gone, where a raw pointer would
        // dangle.
        Engine::Handle<Engine::UI::Text> text(score);
        std::string path;
        // An empty path stands for the animator's own object. Otherwise the path is just the text
        // object's name, without any parents, so the colour track must name it in the same way.
        if (score->gameObject() != target) path = score->gameObject()->name();
        coinAnimator->BindColor(path, [text](const Engine::Color& c) {
            if (auto* t = text.Get()) t->SetColor(c);
        });
    }
}

void HeaderView::Initialize() {
    if (initialized_) {
        Engine::Log::Warning("HeaderView: Initialize called twice; the header is already bound");
        return;
    }
    // Guards against a second set of subscriptions, which would make one click ask for the pause
    // twice.
    initialized_ = true;
    auto& info = *GameSceneCommonInfo::Instance();

    // 1. pause, only while driving
    AddTo(QK::OnClickAsObservableWithFrame(pauseButton, PauseClickFrames).Subscribe([](const Unit&) {
              GameSceneCommonInfo::Instance()->PauseRun();
          }),
          this);

    // 2. coins
    Engine::Handle<Engine::UI::Text> scoreText(score);
    AddTo(info.GetCoin().Subscribe([scoreText](const int& coins) {
              if (auto* t = scoreText.Get()) t->SetText(std::to_string(coins));
          }),
          this);

    // 3. counts
    SetCountColors(false);
    // Written for endless runs as well, where the text is hidden again further down.
    if (targetCount) targetCount->SetText(FloatText(info.TargetCount()));
    Engine::Handle<Engine::UI::Text> countText(currentCount);
    AddTo(info.PassengerCount().Subscribe([countText](const int& count) {
              if (auto* t = countText.Get()) t->SetText(std::to_string(count));
          }),
          this);
    if (info.IsEndless()) {
        if (currentCount && score) {
            // With the target and slash hidden, the count moves into line with the coins: it takes
            // the x of score and keeps its own y. With score at x 120 and the count at (30, -8),
            // the count ends up at (120, -8).
            auto* countRect = currentCount->rectTransform();
            Engine::Vector2 p = countRect->anchoredPosition();
            countRect->SetAnchoredPosition({score->rectTransform()->anchoredPosition().x, p.y});
        }
        if (targetCount) targetCount->gameObject()->SetActive(false);
        if (slash) slash->gameObject()->SetActive(false);
        // Leaves before the colour subscription, so an endless run keeps the not-clear colours set
        // above.
        return;
    }
    if (targetCount) {
        // Three-digit targets need a smaller font to fit: 99 is drawn at size 55, while 100 is
        // drawn at size 40 with its y set to -5.
        if (info.TargetCount() >= 100.0f) {
            targetCount->SetFontSize(40);
            auto* rect = targetCount->rectTransform();
            rect->SetAnchoredPosition({rect->anchoredPosition().x, -5.0f});
        } else {
            targetCount->SetFontSize(55);
        }
    }
    const float target = info.TargetCount();
    // First lets a single matching count through, so the colours change once and are not set again
    // by later deliveries. With a target of 12.5, a count of 12 does nothing and 13 switches them.
    AddTo(info.PassengerCount()
              .AsObservable()
              .First([target](const int& count) { return static_cast<float>(count) >= target; })
              .Subscribe([this](const int&) { SetCountColors(true); }),
          this);
}

// The count has its own pair of colours, while the slash shares the pair of the target.
void HeaderView::SetCountColors(bool clear) {
    clearColored_ = clear;
    if (currentCount) currentCount->SetColor(clear ? clearColor : notClearColor);
    if (targetCount) targetCount->SetColor(clear ? clearColorTarget : notClearColorTarget);
    if (slash) slash->SetColor(clear ? clearColorTarget : notClearColorTarget);
}

void HeaderView::ShowPuaseButton() {
    if (pauseButton) pauseButton->gameObject()->SetActive(true);
}

void HeaderView::HidePauseButton() {
    if (pauseButton) pauseButton->gameObject()->SetActive(false);
}

bool HeaderView::IsPauseButtonShown() const {
    return pauseButton && pauseButton->gameObject()->activeInHierarchy();
}

void HeaderView::PlayPenaltyAnimation(float startTime) {
    // Does nothing when Awake could not load the controller or when the controller lacks this
    // state.
    if (coinAnimator && coinAnimator->HasState(PenaltyAnimationStr)) {
        coinAnimator->Play(PenaltyAnimationStr, 0, startTime);
    }
}

void HeaderView::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("score", score);
    r.Ref("currentCount", currentCount);
    r.Ref("targetCount", targetCount);
    r.Ref("slash", slash);
    r.OptionalRef("minuteText", minuteText);
    r.OptionalRef("secondText", secondText);
    r.OptionalRef("doubleColonText", doubleColonText);
    r.OptionalRef("infinityIcon", infinityIcon);
    r.Ref("pauseButton", pauseButton);
    // The template's "coinAnimator" names the object that carries the animator. The coinAnimator
    // member itself is filled in by Awake, which needs these fields to have been read first.
    r.OptionalRef("coinAnimator", coinAnimatorObject);
    r.Optional("coinAnimatorController", coinAnimatorController);
    r.Optional("notClearColor", notClearColor);
    r.Optional("clearColor", clearColor);
    r.Optional("notClearColorTarget", notClearColorTarget);
    r.Optional("clearColorTarget", clearColorTarget);
}

}  // namespace Mirth::Game
