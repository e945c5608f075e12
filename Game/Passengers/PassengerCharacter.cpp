/*
 * Drives a passenger figure's views, animations and position. The kind stored by SetParam steers
 * the waiting animation and the time of a looping step. Walking runs as a routine: Move starts the
 * walk animation, waits for the flag of PassengerAnimationEvent, slides the body frame by frame
 * and lowers the flag again, and MoveLoop chains such steps. Collisions enter one stream as tags,
 * from which OnGroundedObservable picks the landing. The decorative figure does all its work in
 * Awake.
 */
#include "Game/Passengers/PassengerCharacter.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Templates/Templates.h"
#include "Engine/Tween/Tween.h"
#include "Game/Passengers/LotteryWithWeight.h"
#include "Game/Settings/PassengerSettings.h"
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game {

using Engine::Rx::Unit;
using PType = GameSceneEnums::PassengerType;

// ---- PassengerAnimationEvent ----

void PassengerAnimationEvent::Awake() {
    RegisterAnimationEvent("ActivateMoveMotion", [this] { ActivateMoveMotion(); });
    RegisterAnimationEvent("InActivateMoveMotion", [this] { InActivateMoveMotion(); });
}

// ---- PassengerCharacter ----

const char* PassengerCharacter::AnimationName(Animation a) {
    // These strings go straight to Animator::Play, so each must match a state name in the figure's
    // animator controller.
    switch (a) {
        case Animation::Idle: return "Idle";
        case Animation::Wait1: return "Wait1";
        case Animation::Wait2: return "Wait2";
        case Animation::Walk1: return "Walk1";
    }
    return "Idle";
}

float PassengerCharacter::StepTime(PType type) { return type == PType::Big ? BigStepTime : NormalStepTime; }

void PassengerCharacter::ReadFields(Engine::TemplateFieldReader& r) {
    r.RefList("views", views);
    r.RefList("renderers", renderers);
    r.RefList("animators", animators);
    r.OptionalRef("rb", rb);
}

Engine::Rigidbody* PassengerCharacter::Rb() const { return rb ? rb : GetComponent<Engine::Rigidbody>(); }

PassengerAnimationEvent* PassengerCharacter::AnimationEvent() const {
    // The standing view is searched first; the search of the whole figure is the fallback for a
    // figure without a first view or without the component under it.
    if (!views.empty() && views[0]) {
        if (auto* e = views[0]->GetComponentInChildren<PassengerAnimationEvent>()) return e;
    }
    return gameObject()->GetComponentInChildren<PassengerAnimationEvent>();
}

void PassengerCharacter::SetParam(PType type) {
    // Stored before anything else because PlayWait and MoveLoop read the kind later; until this
    // call it is None, which both treat like a normal passenger.
    type_ = type;
    // Only the look of the waiting cycle depends on it: the cosmetic stream.
    if (type == PType::Normal) {
        if (auto* a = StandAnimator()) a->SetFloat("WaitAnimationRate", Engine::CosmeticRandom::Value());
    }
}

void PassengerCharacter::SetTexture(const Engine::TexturePtr& tex) {
    for (auto* r : renderers) {
        if (r) r->material()->SetMainTexture(tex);
    }
}

void PassengerCharacter::PlayAnimation(Animation animation, int layer, float startTime) {
    if (auto* a = StandAnimator()) a->Play(AnimationName(animation), layer, startTime);
}

void PassengerCharacter::PlayWait() {
    Animation state = Animation::Wait1;
    // A big passenger keeps Wait1, while the others get Wait1 or Wait2 at about even odds.
    if (type_ != PType::Big) state = Engine::CosmeticRandom::Range(0.0f, 100.0f) <= 50.0f ? Animation::Wait1 : Animation::Wait2;
    PlayAnimation(state, 0, Engine::CosmeticRandom::Value());
}

void PassengerCharacter::Stand() {
    // Every view is switched off before the first goes on, so the standing and seated figures
    // never show together; null entries are skipped.
    for (auto* v : views)
        if (v) v->SetActive(false);
    if (!views.empty() && views[0]) views[0]->SetActive(true);
}

void PassengerCharacter::Sit() {
    for (auto* v : views)
        if (v) v->SetActive(false);
    if (views.size() > 1 && views[1]) views[1]->SetActive(true);
}

bool PassengerCharacter::IsStanding() const { return !views.empty() && views[0] && views[0]->activeSelf(); }

void PassengerCharacter::FaceTowards(const Engine::Vector3& target) {
    Engine::Vector3 p = transform()->position();
    // The target is taken at the figure's own height, so it turns about the vertical axis only and
    // does not tilt towards a higher or lower point.
    Engine::Vector3 flat{target.x, p.y, target.z};
    // Standing on the target keeps the heading.
    if (std::fabs(flat.x - p.x) < 1e-5f && std::fabs(flat.z - p.z) < 1e-5f) return;
    transform()->LookAt(flat, Engine::Vec3::up);
}

void PassengerCharacter::MoveTween(const Engine::Vector3& to, std::function<void()> action, float animationTime) {
    FaceTowards(to);
    // An earlier tween is killed first; otherwise two tweens would write the same transform. The
    // new one is linked to this component, so it does not outlive the passenger.
    if (moveTween_) moveTween_->Kill();
    moveTween_ = Engine::Tweens::Move(transform(), to, animationTime);
    moveTween_->SetEase(Engine::Ease::Linear);
    moveTween_->SetLink(this);
    if (action) moveTween_->OnComplete(std::move(action));
    moveTween_->Play();
}

Engine::Routine PassengerCharacter::Move(Engine::Vector3 from, Engine::Vector3 to, std::function<void()> action) {
    return Move(from, to, std::move(action), TaxiSettings::Current().PassengerSettings().GetOnInterval());
}

Engine::Routine PassengerCharacter::Move(Engine::Vector3 from, Engine::Vector3 to, std::function<void()> action,
                                         float animationTime) {
    PlayAnimation(Animation::Walk1, 0, 0.0f);
    FaceTowards(to);
    PassengerAnimationEvent* event = AnimationEvent();
    if (!event) {
        Engine::Log::Warning("PassengerCharacter: " + gameObject()->name() + " has no PassengerAnimationEvent; it cannot step");
        co_return;
    }
    Engine::Handle<PassengerAnimationEvent> eventHandle(event);
    // A destroyed event component also counts as raised, so the wait ends instead of going on
    // forever; the check after it then leaves without moving the body or running action.
    auto raised = [eventHandle] { return !eventHandle || eventHandle->IsAnimationEvent(); };
    co_await Engine::WaitUntil(raised);
    if (!eventHandle) co_return;
    // The routine stops with the passenger, so every resume below still has its object.
    double t = 0.0;
    // A zero or negative time becomes 0, which gives f = 1 on the first pass and ends the loop
    // there, so the body reaches its target without waiting a frame.
    const double length = animationTime > 0.0f ? animationTime : 0.0;
    while (true) {
        // With a length of 0.5 and frames of 0.2 s, f runs 0, 0.4, 0.8; then t is 0.6 and the loop
        // ends. The last stretch is covered by the SetPosition(to) after the loop, which also
        // removes rounding error.
        double f = length > 0.0 ? std::clamp(t / length, 0.0, 1.0) : 1.0;
        transform()->SetPosition(from + (to - from) * static_cast<float>(f));
        t += Engine::Time::deltaTime();
        if (!(length > 0.0 && t / length < 1.0)) break;
        co_await Engine::NextFrame{};
    }
    // The flag must go down here, or the next Move would find it still raised and slide before its
    // own animation event.
    event->InActivateMoveMotion();
    transform()->SetPosition(to);
    ++stepsTaken_;
    if (action) action();
}

Engine::Routine PassengerCharacter::MoveLoop(Engine::Vector3 dir, std::function<void()> action, float animationTime) {
    const Engine::Vector3 start = transform()->position();
    const double startTime = Engine::Time::time();
    PlayAnimation(Animation::Walk1, 0, 0.0f);
    FaceTowards(dir);
    // Despite its name, dir is a point in the world: from (0, 0, 0) with dir (10, 0, 0) the step
    // is (3, 0, 0). The walk does not stop on reaching that point; only the time ends it.
    const Engine::Vector3 step = Engine::Normalized(dir - start) * StepLength;
    const float stepTime = StepTime(type_);
    // Time is checked between steps only, so a step begun just inside the limit still runs to its
    // end, and a time of 0 still allows one step.
    while (Engine::Time::time() - startTime <= animationTime) {
        Engine::Vector3 here = transform()->position();
        co_await Move(here, here + step, nullptr, stepTime);
    }
    if (action) action();
}

void PassengerCharacter::OnCollisionEnter(const Engine::Collision& collision) { onCollisionTag.OnNext(collision.tag()); }

// Each call arms a relay that waits for the first matching tag and then fires onGrounded. That
// stream is shared by all callers, so two calls before one landing fire it twice; a caller that
// wants a single event takes First() of the result.
Engine::Rx::Observable<Unit> PassengerCharacter::OnGroundedObservable() {
    Engine::Handle<PassengerCharacter> self(this);
    Engine::Rx::AddTo(onCollisionTag.AsObservable()
                          .First([](const std::string& tag) {
                              return tag == GameSceneTagList::Ground || tag == "Untagged";
                          })
                          .Subscribe([self](const std::string&) {
                              if (auto* p = self.Get()) p->onGrounded.OnNext(Unit{});
                          }),
                      this);
    return onGrounded.AsObservable();
}

void PassengerCharacter::OnDestroy() {
    // The streams are closed and the tween killed here, so no landing callback or movement reaches
    // a passenger that is being destroyed.
    disposable->Dispose();
    onGrounded.Dispose();
    onCollisionTag.Dispose();
    if (moveTween_) moveTween_->Kill();
    moveTween_.reset();
}

// ---- RandomPassenger ----

void RandomPassenger::ReadFields(Engine::TemplateFieldReader& r) {
    r.Asset("textures", textures, false);
    r.OptionalRef("renderer", renderer);
    r.OptionalRef("animator", animator);
    r.Enum("animationType", animationType,
           {{"Random", AnimationType::Random}, {"Wait1", AnimationType::Wait1}, {"Wait2", AnimationType::Wait2}});
}

void RandomPassenger::Awake() {
    if (textures && !textures->Textures().empty()) {
        std::vector<std::pair<int32_t, float>> rows;
        // Equal weights make every texture equally likely, and the id is its index: with four
        // textures a point of 2.5 leaves 1.5, then 0.5, and picks index 2.
        for (size_t i = 0; i < textures->Textures().size(); ++i) rows.emplace_back(static_cast<int32_t>(i), 1.0f);
        LotteryWithWeight lottery(rows);
        const std::string& address = textures->Textures()[static_cast<size_t>(lottery.ExecLottery())];
        std::string error;
        auto tex = Engine::Assets::Load<Engine::Texture>(address, &error);
        if (tex && renderer) {
            renderer->material()->SetMainTexture(tex);
        } else if (!tex) {
            Engine::Log::Warning("RandomPassenger: " + error);
        }
    }
    if (animator) {
        const char* state = "Wait1";
        switch (animationType) {
            case AnimationType::Wait1: state = "Wait1"; break;
            case AnimationType::Wait2: state = "Wait2"; break;
            case AnimationType::Random: state = Engine::CosmeticRandom::Value() <= 0.5f ? "Wait1" : "Wait2"; break;
        }
        animator->Play(state);
    }
    // The texture and the animation state are held by the renderer and the animator, so the look
    // stays after this component has gone.
    Engine::Destroy(this);
}

}  // namespace Mirth::Game
