/*
 * Polls the framework's single-tap state in each fixed step and passes it on as start and end
 * events, next to direct queries of the current touch. The event streams live until OnDestroy.
 */
#include "Game/Taxi/InputManager.h"

#include "Engine/Input/Input.h"
#include "Game/Taxi/QKInputManager.h"

namespace Mirth::Game {

bool InputManager::IsTouch() const { return Engine::Input::touchCount() == 1; }

Engine::Vector2 InputManager::TouchPosition() const { return QK::InputManager::SinglePosition(); }

bool InputManager::IsTouchMobile() const {
    // Has to come first: touch 0 exists only when the count is at least one.
    if (Engine::Input::touchCount() < 1) return false;
    auto phase = Engine::Input::GetTouch(0).phase;
    return phase == Engine::TouchPhase::Stationary || phase == Engine::TouchPhase::Moved;
}

Engine::Rx::Observable<Engine::Rx::Unit> InputManager::OnTouchStartAsObservable() const {
    // The stream is null after OnDestroy; a late caller then gets an empty observable.
    return touchStart ? touchStart->AsObservable() : Engine::Rx::Observable<Unit>::Empty();
}

Engine::Rx::Observable<Engine::Rx::Unit> InputManager::OnTouchEndAsObservable() const {
    return touchEnd ? touchEnd->AsObservable() : Engine::Rx::Observable<Unit>::Empty();
}

void InputManager::FixedUpdate() {
    if (QK::InputManager::IsBeganSingleTap()) {
        // Stored before the event goes out, so a subscriber reading TouchStartPosition gets this
        // touch's position.
        touchStartPosition_ = QK::InputManager::SinglePosition();
        if (touchStart) touchStart->OnNext(Unit{});
    }
    if (QK::InputManager::IsEndSingleTap() && touchEnd) touchEnd->OnNext(Unit{});
}

void InputManager::OnDestroy() {
    QK::SingletonComponent<InputManager>::OnDestroy();
    // Disposed before the pointers are cleared; from then on the null checks above take over.
    if (touchStart) touchStart->Dispose();
    if (touchEnd) touchEnd->Dispose();
    touchStart.reset();
    touchEnd.reset();
}

}  // namespace Mirth::Game
