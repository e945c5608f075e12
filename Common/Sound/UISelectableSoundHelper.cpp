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
    if (shouldUseSEType || label.empty()) return std::string(ToString(seType));
    return label;
}

void UISelectableSoundHelper::Start() {
    Engine::UI::Button* button = Control();
    if (!button) {
        Engine::Log::Warning("UISelectableSoundHelper on \"" + gameObject()->name() + "\" has no button beside it");
        return;
    }
    Engine::Handle<UISelectableSoundHelper> self(this);
    Engine::Handle<Engine::UI::Button> control(button);
    subscription_ = OnPointerClickAsObservable().Subscribe([self, control](const Engine::Rx::Unit&) {
        UISelectableSoundHelper* helper = self.Get();
        Engine::UI::Button* b = control.Get();
        if (!helper || !b) return;
        if (!b->IsInteractable() || helper->disableCall_) return;
        if (auto* sound = Mirth::Common::Sound::SoundManager::Instance())
            sound->PlaySE(helper->SoundName(), false, helper->volume);
        if (helper->isTakeOne && helper->subscription_) helper->subscription_->Dispose();
    });
}

void UISelectableSoundHelper::OnDestroy() {
    if (subscription_) subscription_->Dispose();
}

}  // namespace Mirth::Common::UI::SoundEffect
