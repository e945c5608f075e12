// The 3-2-1-go panel before a run starts. The panel's animator shows the numbers and calls
// ReadyGoEvent.GoEvent for their sound; the code only times the start: 3 one-second steps, the
// "Go_Start" state, then one more second before StartCountDown's stream fires.
#pragma once
#include <memory>
#include <string>

#include "Engine/Animation/Animator.h"
#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Text;
}
}  // namespace Engine

namespace Mirth::Game {

class CountDownView : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.CountDownView";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* GoStartState = "Go_Start";
    // Seconds "Go_Start" shows before the run starts.
    static constexpr double GoStartSeconds = 1.0;

    // Activates the panel and plays the count-down; the stream emits once and completes when it
    // is over (countTime + 1 seconds later), and the panel is deactivated then. Starting again
    // while one runs restarts the count; only the newer stream fires.
    Engine::Rx::Observable<Engine::Rx::Unit> StartCountDown();
    // countTime, countTime - 1, ..., 1: the first at once, then one a second; completes one
    // second after the last. With 0 or less it emits nothing and completes at once.
    static Engine::Rx::Observable<int> CountDownAsObservable(int countTime);

    void Awake() override;
    // "countText" (Text reference, optional), "animator" (Animator reference, optional: else the
    // one on this object, added if missing), "animatorController" (address of the controller's
    // JSON, optional), "countTime" (int, default 3).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::UI::Text* countText = nullptr;
    Engine::Animator* animator = nullptr;
    int countTime = 3;
    std::string animatorController;

private:
    void EnsureAnimator();
    std::shared_ptr<Engine::Rx::EventStream<Engine::Rx::Unit>> onEnd_;
    std::shared_ptr<Engine::Rx::CompositeDisposable> current_;
};

// On the panel's animated object: the animation's "GoEvent" events play the count-down sound.
class ReadyGoEvent : public Engine::Component, public Engine::AnimationEventReceiver {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.ReadyGoEvent";
    const char* TypeName() const override { return TypeFullName; }

    void Awake() override;
    // The count-down sound effect, once, at the default volume.
    void GoEvent();
    void ReadFields(Engine::TemplateFieldReader&) {}
};

}  // namespace Mirth::Game
