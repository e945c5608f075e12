/*
 * Plays a sound through SoundManager when the button on the same object is clicked. Start finds
 * the button and subscribes to its clicks; each click checks the button and the disable flag
 * again, then resolves the name through SoundName, so changes made after Start take effect.
 */
#include "Common/Sound/UISelectableSoundHelper.h"

#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/UI/Button.h"

namespace Mirth::Common::UI::SoundEffect {

Engine::UI::Button* UISelectableSoundHelper::Control() const { return GetComponent<Engine::UI::Button>(); }

Engine::Rx::Observable<Engine::Rx::Unit> UISelectableSoundHelper::OnPointerClickAsObservable() const {
    Engine::UI::Button* button = Control();
    return button ? button->OnClickAsObservable() : Engine::Rx::Observable<Engine::Rx::Unit>();
}

std::string UISelectableSoundHelper::SoundName() const {
    // An empty label falls back to the enumeration name even when shouldUseSEType is off.
    if (shouldUseSEType || label.empty()) return std::string(ToString(seType));
    return label;
}

void UISelectableSoundHelper::Start() {
    Engine::UI::Button* button = Control();
    if (!button) {
        Engine::Log::Warning("UISelectableSoundHelper on \"" + gameObject()->name() + "\" has no button beside it");
        return;
    }
    Engine::Handle<Engine::UI::Button> control(button);
    subscription_ = Engine::Rx::AddTo(OnPointerClickAsObservable().Subscribe([this, control](const Engine::Rx::Unit&) {
                                          Engine::UI::Button* b = control.Get();
                                          // Clicks rejected here do not use up the single shot of
                                          // isTakeOne.
                                          if (!b || !b->IsInteractable() || disableCall_) return;
                                          if (auto* sound = Mirth::Common::Sound::SoundManager::Instance())
                                              sound->PlaySE(SoundName(), false, volume);
                                          // The shot counts as used even when there was no
                                          // SoundManager instance to play it.
                                          if (isTakeOne && subscription_) subscription_->Dispose();
                                      }),
                                      this);
}

}  // namespace Mirth::Common::UI::SoundEffect
