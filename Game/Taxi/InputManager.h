// The game scene's touch watcher: once per physics step it reports a touch that began (and where)
// and a touch that ended. A began phase in a frame without a physics step is not seen.
#pragma once
#include "Engine/Core/Math.h"
#include "Engine/Rx/Rx.h"
#include "Framework/Core/SingletonComponent.h"

namespace Mirth::Game {

class InputManager : public QK::SingletonComponent<InputManager> {
public:
    static const char* TypeFullName() { return "Mirth.Game.InputManager"; }
    const char* TypeName() const override { return TypeFullName(); }
    using Unit = Engine::Rx::Unit;

    // Exactly one touch is down.
    bool IsTouch() const;
    const Engine::Vector2& TouchStartPosition() const { return touchStartPosition_; }
    Engine::Vector2 TouchPosition() const;
    // At least one touch, and the first one is stationary or moving.
    bool IsTouchMobile() const;
    Engine::Rx::Observable<Unit> OnTouchStartAsObservable() const;
    Engine::Rx::Observable<Unit> OnTouchEndAsObservable() const;

    void FixedUpdate() override;
    void OnDestroy() override;

private:
    Engine::Vector2 touchStartPosition_{0.0f};
    std::unique_ptr<Engine::Rx::EventStream<Unit>> touchStart = std::make_unique<Engine::Rx::EventStream<Unit>>();
    std::unique_ptr<Engine::Rx::EventStream<Unit>> touchEnd = std::make_unique<Engine::Rx::EventStream<Unit>>();
};

}  // namespace Mirth::Game
