/*
 * Swaps an image's sprite as a button is pressed and released. Start finds the button and
 * subscribes to its pointer events, and the two handlers do the swap; without an image they do
 * nothing.
 */
#include "Common/Popup/ButtonView.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Engine/Rx/Rx.h"
#include "Engine/UI/Button.h"

namespace Mirth::Common {

using Engine::Rx::Unit;

void ButtonView::OnEnterPointDown() {
    if (auto* img = buttonImg.Get()) img->SetSprite(pointDownSprite);
}

void ButtonView::OnExitPointDown() {
    if (auto* img = buttonImg.Get()) img->SetSprite(normalSprite);
}

void ButtonView::Start() {
    // The assigned reference wins; the Button on the same object is only a fallback.
    Engine::UI::Button* b = button.Get();
    if (!b) b = GetComponent<Engine::UI::Button>();
    if (!b) {
        Engine::Log::Warning("ButtonView " + name() + ": no button to follow");
        return;
    }
    // The lambdas capture this, so AddTo ties both subscriptions to the component's lifetime.
    Engine::Rx::AddTo(b->OnPointerDownAsObservable().Subscribe([this](const Unit&) { OnEnterPointDown(); }), this);
    Engine::Rx::AddTo(b->OnPointerUpAsObservable().Subscribe([this](const Unit&) { OnExitPointDown(); }), this);
}

void ButtonView::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("buttonImg", buttonImg);
    if (r.Has("normalSprite")) r.Asset("normalSprite", normalSprite, false);
    if (r.Has("pointDownSprite")) r.Asset("pointDownSprite", pointDownSprite, false);
    r.OptionalRef("button", button);
}

}  // namespace Mirth::Common
