/*
 * Shows dialogs and delivers one answer per show to the caller. A show method activates the object
 * and its buttons, then Listen subscribes to the clicks as one group; the first click ends the
 * group, hides the dialog and runs the action. The icon and payment variants fill in their extra
 * content first and then use the base show methods.
 */
#include "Common/Popup/PopUpDialog.h"

#include <string>

#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"
#include "Engine/Tween/Tween.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/ButtonObservable.h"

namespace Mirth::Common {

using Engine::Rx::CompositeDisposable;
using Engine::Rx::Unit;

namespace {

// Without a SoundManager instance the dialog still works, just silently.
void PlaySound(SoundSE se) {
    if (auto* sound = Sound::SoundManager::Instance()) sound->PlaySE(se);
}

void Activate(const Engine::Handle<Engine::UI::Button>& button) {
    if (auto* b = button.Get()) b->gameObject()->SetActive(true);
}

}  // namespace

void PopUpDialog::ShowYesNo(Action yesAction, Action noAction) {
    Show();
    Activate(yesButton);
    Activate(noButton);
    Listen({{yesButton.Get(), SoundSE::Decide, std::move(yesAction)},
            {noButton.Get(), SoundSE::Ng, std::move(noAction)}});
}

void PopUpDialog::ShowConfirm(Action action) {
    Show();
    Activate(confirmButton);
    Listen({{confirmButton.Get(), SoundSE::Decide, std::move(action)}});
}

void PopUpDialog::Hide() { gameObject()->SetActive(false); }

void PopUpDialog::Show() {
    gameObject()->SetActive(true);
    if (auto* w = window.Get()) {
        Engine::Transform* t = w->transform();
        Engine::Tweens::Kill(w);
        // The start scale must be set before the tween, which is given only its end value. OutBack
        // carries the window slightly past full size before it settles.
        t->SetLocalScale(Engine::Vector3(0.9f));
        Engine::Tweens::Scale(t, Engine::Vector3(1.0f), OpenSeconds)->SetEase(Engine::Ease::OutBack).SetUpdate(true);
    }
}

void PopUpDialog::Listen(std::vector<Answer> answers) {
    // Groups the subscriptions of this show, so that a click on yes also ends the one on no. The
    // lambdas hold the group weakly because the group owns them through their subscriptions; a
    // strong pointer would form a cycle and keep it alive.
    auto show = std::make_shared<CompositeDisposable>();
    Engine::Rx::AddTo(show, this);
    std::weak_ptr<CompositeDisposable> weakShow = show;
    for (Answer& answer : answers) {
        // A missing button is skipped with a warning, and the remaining buttons still answer.
        if (!answer.button) {
            Engine::Log::Warning("PopUpDialog " + name() + ": a button of this show is missing");
            continue;
        }
        show->Add(QK::OnClickAsObservableWithFrame(answer.button, ClickThrottleFrames)
                      .First()
                      .Subscribe([this, weakShow, sound = answer.sound, action = answer.action](const Unit&) {
                          auto s = weakShow.lock();
                          // Drops a click that arrives after another button has already answered
                          // this show.
                          if (!s || s->IsDisposed()) return;
                          PlaySound(sound);
                          s->Dispose();
                          // Hiding comes before the action so that an action which shows this same
                          // dialog again is not undone.
                          Hide();
                          if (action) action();
                      }));
    }
}

void PopUpDialog::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("yesButton", yesButton);
    r.OptionalRef("noButton", noButton);
    r.OptionalRef("confirmButton", confirmButton);
    r.OptionalRef("window", window);
}

void IconPopupDialog::ShowConfirm(Engine::UI::SpritePtr sprite, Action action) {
    // A missing image costs only the icon; the dialog still opens and can be answered.
    if (auto* img = iconImg.Get()) {
        img->SetSprite(std::move(sprite));
    } else {
        Engine::Log::Warning("IconPopupDialog " + name() + ": no iconImg");
    }
    ShowConfirm(std::move(action));
}

// ReadFields is not virtual and hides the base version, so the base fields must be read by this
// explicit call.
void IconPopupDialog::ReadFields(Engine::TemplateFieldReader& r) {
    PopUpDialog::ReadFields(r);
    r.OptionalRef("iconImg", iconImg);
}

void PaymentPopupDialog::ShowYesNo(int price, Action yesAction, Action noAction) {
    if (auto* text = priceText.Get()) {
        text->SetText(std::to_string(price));
    } else {
        Engine::Log::Warning("PaymentPopupDialog " + name() + ": no priceText");
    }
    ShowYesNo(std::move(yesAction), std::move(noAction));
}

// The state lasts until the next call, since showing the dialog does not reset it. Callers set it
// again whenever the price or the balance changes.
void PaymentPopupDialog::SetEnableYesButton(bool isAble) {
    Engine::UI::Button* yes = yesButton.Get();
    if (!yes) {
        Engine::Log::Warning("PaymentPopupDialog " + name() + ": no yesButton");
        return;
    }
    yes->SetInteractable(isAble);
    Engine::UI::Graphic* img = yes->GetComponent<Engine::UI::Image>();
    // Falls back to the button's target graphic when its own object has no Image.
    if (!img) img = yes->targetGraphic();
    if (img) img->SetColor(isAble ? yesButtonEnableColor : yesButtonDisnableColor);
}

void PaymentPopupDialog::ReadFields(Engine::TemplateFieldReader& r) {
    PopUpDialog::ReadFields(r);
    r.OptionalRef("priceText", priceText);
    r.Optional("yesButtonEnableColor", yesButtonEnableColor);
    r.Optional("yesButtonDisnableColor", yesButtonDisnableColor);
}

}  // namespace Mirth::Common
