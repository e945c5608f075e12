/*
 * Runs the count-down before a run and signals its end. StartCountDown wakes the panel and
 * subscribes to a once-a-second number stream; when that completes, the start state plays and,
 * after a short delay, the returned stream fires once and the panel hides. The numbers are ignored
 * by that subscription, since showing them is the animator's job, and an animation event triggers
 * the sound.
 */
#include "Game/Run/CountDownView.h"

#include "Common/Sound/SoundManager.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Text.h"

namespace Mirth::Game {

using Engine::Rx::Unit;

Engine::Rx::Observable<int> CountDownView::CountDownAsObservable(int countTime) {
    using namespace Engine::Rx;
    // Each subscriber gets a timer of its own, started on subscription.
    return Observable<int>([countTime](ObserverPtr<int> down) -> Disposable {
        if (countTime <= 0) {
            down->Completed();
            return EmptyDisposable();
        }
        // The first number is sent at once. For countTime 3, ticks 0 and 1 send 2 and 1, and tick
        // 2 reaches 0 and completes, so 3 seconds pass in total.
        down->Next(countTime);
        // Created before the subscription so that the callback can stop the timer from inside.
        auto upstream = std::make_shared<SingleAssignmentDisposable>();
        upstream->Set(Interval(1.0).Subscribe([down, countTime, upstream](const int64_t& i) {
            int next = countTime - 1 - static_cast<int>(i);
            if (next > 0) {
                down->Next(next);
                return;
            }
            upstream->Dispose();
            down->Completed();
        }));
        return upstream;
    });
}

void CountDownView::Awake() { EnsureAnimator(); }

void CountDownView::EnsureAnimator() {
    if (!animator) animator = GetComponent<Engine::Animator>();
    if (!animator) animator = gameObject()->AddComponent<Engine::Animator>();
    if (!animatorController.empty() && !animator->controller()) {
        std::string error;
        auto controller = Engine::AnimatorController::Load(animatorController, &error);
        if (controller) {
            animator->SetController(controller);
        } else {
            // The run still starts on time; only the numbers and their sound are missing.
            Engine::Log::Error("CountDownView: animator controller " + animatorController + " unusable: " + error);
            // Clearing the path keeps later calls from loading and logging the same failure again.
            animatorController.clear();
        }
    }
}

Engine::Rx::Observable<Unit> CountDownView::StartCountDown() {
    using namespace Engine::Rx;
    // A restart cancels the earlier count, whose stream then never fires.
    if (current_) current_->Dispose();
    current_ = std::make_shared<CompositeDisposable>();
    AddTo(current_, this);
    auto onEnd = std::make_shared<EventStream<Unit>>();
    onEnd_ = onEnd;

    // Wired before the panel wakes, so the animator starts its default state on activation.
    EnsureAnimator();
    gameObject()->SetActive(true);
    // Weak, because current_ owns the subscription that holds this callback; a strong pointer
    // would form a cycle.
    std::weak_ptr<CompositeDisposable> scope = current_;
    current_->Add(CountDownAsObservable(countTime).Subscribe(
        [](const int&) {},
        [this, onEnd, scope] {
            auto running = scope.lock();
            if (!running) return;
            if (animator && animator->HasState(GoStartState)) animator->Play(GoStartState);
            // Added to the same scope, so a restart during the delay cancels it too.
            running->Add(DelayTime(this, GoStartSeconds).Subscribe([this, onEnd](const Unit&) {
                onEnd->OnNext(Unit{});
                onEnd->OnCompleted();
                gameObject()->SetActive(false);
            }));
        }));
    return onEnd->AsObservable();
}

void CountDownView::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("countText", countText);
    r.OptionalRef("animator", animator);
    r.Optional("animatorController", animatorController);
    r.Optional("countTime", countTime);
}

void ReadyGoEvent::Awake() {
    // The name must match the event in the animation clip.
    RegisterAnimationEvent("GoEvent", [this] { GoEvent(); });
}

void ReadyGoEvent::GoEvent() {
    auto* sound = Common::Sound::SoundManager::Instance();
    if (!sound) {
        Engine::Log::Warning("ReadyGoEvent: no sound manager; the count-down is silent");
        return;
    }
    sound->PlaySE(SoundSE::CountDown, false, Common::Sound::SoundManager::NoFactor);
}

}  // namespace Mirth::Game
