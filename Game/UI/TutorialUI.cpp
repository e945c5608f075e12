/*
 * Runs the two tutorial hints, both animated through AddUIAnimator. The stop hint plays a tap
 * animation until either its time runs out or the player touches the play area, then fades; the
 * fade's end event hides it and clears the playing flag. The move hint is simply switched on and
 * off by its caller. Each SetUp runs once, from Awake or from the first SetUi, whichever comes
 * first.
 */
#include "Game/UI/TutorialUI.h"

#include "Engine/Animation/Animator.h"
#include "Engine/Animation/AnimatorController.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"
#include "Engine/Input/Input.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Graphic.h"
#include "Game/Map/StopTutorialEvent.h"

namespace Mirth::Game {

using Engine::Rx::AddTo;
using Engine::Rx::Unit;

// Returns null when there is no target, no address or no usable controller, and callers treat that
// as a hint without animation. The owner text only labels the error.
Engine::Animator* AddUIAnimator(Engine::GameObject* target, const std::string& address, const char* owner) {
    if (!target || address.empty()) return nullptr;
    std::string error;
    auto controller = Engine::AnimatorController::Load(address, &error);
    if (!controller) {
        Engine::Log::Error(std::string(owner) + ": animator controller " + address + " unusable: " + error);
        return nullptr;
    }
    auto* animator = target->GetComponent<Engine::Animator>();
    if (!animator) animator = target->AddComponent<Engine::Animator>();
    // Colour tracks tint the graphic they name, so a fade keeps the authored colours.
    Engine::Handle<Engine::GameObject> root(target);
    // Walks every state of every layer, so that the colour tracks are bound whichever state is
    // played later.
    for (const auto& layer : controller->layers) {
        for (const auto& state : layer.states) {
            for (const auto& track : state.tracks) {
                if (track.property != Engine::AnimatedProperty::Color) continue;
                std::string path = track.path;
                // The child is looked up again for each colour, and the root is held by a handle,
                // so objects that have been removed are skipped. An empty path tints the root
                // itself.
                animator->BindColor(path, [root, path](const Engine::Color& c) {
                    Engine::GameObject* o = root.Get();
                    if (o && !path.empty()) {
                        Engine::Transform* t = o->transform()->Find(path);
                        o = t ? t->gameObject() : nullptr;
                    }
                    if (auto* g = o ? o->GetComponent<Engine::UI::Graphic>() : nullptr) g->SetTint(c);
                });
            }
        }
    }
    animator->SetController(controller);
    return animator;
}

// ---- stop hint ----

const char* StopTutorialUI::StateName(AnimationType type) {
    return type == AnimationType::Tap ? "Tap" : "FadeOut";
}

void StopTutorialUI::Awake() { SetUp(); }

void StopTutorialUI::SetUp() {
    if (setUp_) return;
    // Set first so that an Awake arriving after SetUi returns early and does not hide a hint that
    // is already showing.
    setUp_ = true;
    if (!hint) hint = gameObject();
    animator = AddUIAnimator(hint, animatorController, "StopTutorialUI");
    if (auto* event = hint->GetComponentInChildren<StopTutorialEvent>(true)) {
        // Chains onto the action already stored in the event, so an earlier listener still runs,
        // and runs first.
        auto previous = event->action;
        event->action = [this, previous] {
            if (previous) previous();
            OnFinishFadeOut();
        };
    } else {
        Engine::Log::Warning("StopTutorialUI: no StopTutorialEvent under the hint; it hides when its fade-out is asked for");
    }
    // A hint that is this component's own object stays active, here and after the fade, so in that
    // case isPlaying_ and not IsShown tells whether the hint is running.
    if (hint != gameObject()) hint->SetActive(false);
}

void StopTutorialUI::Play(AnimationType type) {
    if (animator) {
        // Without an animator, Tap has nothing to play and the hint just stands still.
        animator->Play(StateName(type));
    } else if (type == AnimationType::FadeOut) {
        OnFinishFadeOut();  // nothing to fade: done at once
    }
}

void StopTutorialUI::SetUi() {
    SetUp();
    // Drops the timer and touch watch of an earlier showing. A new composite is needed because a
    // disposed one disposes at once whatever is added to it.
    if (disposable) disposable->Dispose();
    disposable = std::make_shared<Engine::Rx::CompositeDisposable>();
    AddTo(disposable, this);
    hint->SetActive(true);
    isPlaying_ = true;
    Play(AnimationType::Tap);
    // The timeout starts only the fade. isPlaying_ remains true until OnFinishFadeOut runs.
    disposable->Add(Engine::Rx::DelayTime(this, ShowSeconds).Subscribe([this](const Unit&) { Play(AnimationType::FadeOut); }));
    // The holder exists before the subscription so that the callback can end its own watch on the
    // first accepted touch.
    auto watch = std::make_shared<Engine::Rx::SingleAssignmentDisposable>();
    watch->Set(Engine::Rx::EveryUpdate().Subscribe([this, watch](const int64_t&) {
        if (!IsTouch()) return;
        watch->Dispose();
        StopTutorial();
    }));
    disposable->Add(watch);
}

// Cancels the timer and the touch watch before fading, so neither can start another fade. Once the
// hint has finished, the isPlaying_ check turns the call into mere cleanup.
void StopTutorialUI::StopTutorial() {
    if (disposable) disposable->Dispose();
    disposable.reset();
    if (!isPlaying_) return;
    Play(AnimationType::FadeOut);
}

void StopTutorialUI::OnFinishFadeOut() {
    if (hint && hint != gameObject()) hint->SetActive(false);
    isPlaying_ = false;
    if (disposable) disposable->Dispose();
    disposable.reset();
}

// Looks at the first finger only, and only once it is held or moving, so the frame in which the
// touch begins does not count.
bool StopTutorialUI::IsTouch() const {
    if (Engine::Input::touchCount() < 1) return false;
    const Engine::Touch& touch = Engine::Input::GetTouch(0);
    if (touch.phase != Engine::TouchPhase::Stationary && touch.phase != Engine::TouchPhase::Moved) return false;
    Engine::GameObject* top = Engine::UI::EventSystem::Current().RaycastTop(touch.position);
    // Nothing from the UI lies under the finger, so the touch reaches the game.
    if (!top) return true;
    // The touch counts only when playArea itself is the top object. A button nested inside it
    // leads the walk up to playArea but differs from it, giving false, and so does UI elsewhere.
    for (Engine::Transform* t = top->transform(); t; t = t->parent()) {
        if (playArea && t->gameObject() == playArea) return top == playArea;
    }
    return false;
}

bool StopTutorialUI::IsShown() const { return hint && hint->activeInHierarchy(); }

void StopTutorialUI::OnDestroy() {
    if (disposable) disposable->Dispose();
}

void StopTutorialUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("hint", hint);
    r.OptionalRef("playArea", playArea);
    r.Optional("animatorController", animatorController);
}

// ---- move hint ----

void MoveTutorialUI::Awake() { SetUp(); }

void MoveTutorialUI::SetUp() {
    if (setUp_) return;
    setUp_ = true;
    // Without a hint object the later calls do nothing, and no animator is created.
    if (!tutorialUi) return;
    animator = AddUIAnimator(tutorialUi, animatorController, "MoveTutorialUI");
    tutorialUi->SetActive(false);
}

void MoveTutorialUI::SetUi() {
    SetUp();
    if (!tutorialUi) return;
    tutorialUi->SetActive(true);
    // Played from time 0 so that each showing begins at the start of the animation.
    if (animator) animator->Play(StartState, 0, 0.0f);
}

// Hides the hint at once, with no fade and no timer to cancel.
void MoveTutorialUI::StopTutorial() {
    if (tutorialUi) tutorialUi->SetActive(false);
}

bool MoveTutorialUI::IsShown() const { return tutorialUi && tutorialUi->activeInHierarchy(); }

void MoveTutorialUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("tutorialUi", tutorialUi);
    r.Optional("animatorController", animatorController);
}

}  // namespace Mirth::Game
