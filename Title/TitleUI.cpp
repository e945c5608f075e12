/*
 * Turns throttled button clicks into title actions. The start button changes scene by itself,
 * while the skin button hides the title and raises an event that the scene controller answers by
 * opening the shop and, later, by calling Show. Initialize makes the subscriptions, so it must run
 * once, after the button references are read.
 */
#include "Title/TitleUI.h"

#include "Common/SceneManage/SceneLoader.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Button.h"
#include "Framework/Core/ButtonObservable.h"

namespace Mirth::Title {

using Engine::Rx::Unit;

namespace {
void PlayDecide() {
    if (auto* sound = Common::Sound::SoundManager::Instance()) sound->PlaySE(SoundSE::Decide);
}
}  // namespace

void TitleUI::Initialize() {
    Engine::Handle<TitleUI> self(this);
    // The start button leaves the title: only its first click counts.
    Engine::Rx::AddTo(QK::OnClickAsObservableWithFrame(endlessButton.Get(), ClickThrottleFrames).First().Subscribe([](const Unit&) {
        PlayDecide();
        if (auto* loader = Common::SceneManage::SceneLoader::Instance()) {
            loader->ChangeScene(Common::SceneManage::SceneName::Game);
        } else {
            Engine::Log::Error("TitleUI: no scene loader; the run cannot start");
        }
    }), this);
    // Has no First(), unlike the start button, because the player can come back from the shop and
    // open it again.
    Engine::Rx::AddTo(QK::OnClickAsObservableWithFrame(skinButton.Get(), ClickThrottleFrames).Subscribe([self](const Unit&) {
        TitleUI* ui = self.Get();
        if (!ui) return;
        // The title is hidden before the event goes out, so subscribers that open the shop find it
        // already gone.
        ui->Hide();
        PlayDecide();
        ui->onClickSkinButton.OnNext(Unit{});
    }), this);
}

void TitleUI::Show() {
    // The handle gives null once the object is gone, which turns Show and Hide into no-ops.
    if (auto* c = titleContents.Get()) c->SetActive(true);
}

void TitleUI::Hide() {
    if (auto* c = titleContents.Get()) c->SetActive(false);
}

bool TitleUI::IsShown() const {
    auto* c = titleContents.Get();
    // Reads the object's own flag, so an inactive parent is not taken into account.
    return c && c->activeSelf();
}

void TitleUI::OnDestroy() {
    onClickSkinButton.Dispose();
    onSkinObservable.Dispose();
}

void TitleUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("titleContents", titleContents);
    r.OptionalRef("endlessButton", endlessButton);
    r.OptionalRef("skinButton", skinButton);
}

}  // namespace Mirth::Title
