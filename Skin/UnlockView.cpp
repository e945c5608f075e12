/*
 * Announces a list of skins by chaining popups: ShowAt shows one position, and its confirm
 * callback calls ShowAt for the next. The list lives in a shared pointer held by the callback, so
 * the caller's vector need not outlive ShowPopup.
 */
#include "Skin/UnlockView.h"

#include "Common/Popup/CommonPopupProvidor.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Skin/SkinThumbnailMaster.h"

namespace Mirth::Skin {

void UnlockView::ShowPopup(const std::vector<int>& skinIds) {
    ShowAt(std::make_shared<const std::vector<int>>(skinIds), 0);
}

void UnlockView::ShowAt(std::shared_ptr<const std::vector<int>> ids, std::size_t position) {
    // Running past the end, or an empty list, ends the chain and clears the flag.
    showing_ = position < ids->size();
    if (!showing_) return;
    if (auto* sound = Common::Sound::SoundManager::Instance()) sound->PlaySE(SoundSE::SkinUnlock);
    auto* providor = Common::CommonPopupProvidor::Instance();
    Common::IconPopupDialog* icon = providor ? providor->IconPopup() : nullptr;
    if (!icon) {
        Engine::Log::Warning("UnlockView: no icon popup; skin " + std::to_string((*ids)[position]) + " is not announced");
        ShowAt(ids, position + 1);
        return;
    }
    // The view may be destroyed while a popup is open, so the callback goes through a handle and
    // does nothing then.
    Engine::Handle<UnlockView> self(this);
    icon->ShowConfirm(thumbnailMaster ? thumbnailMaster->Find((*ids)[position]) : nullptr, [self, ids, position] {
        if (UnlockView* view = self.Get()) view->ShowAt(ids, position + 1);
    });
}

void UnlockView::ReadFields(Engine::TemplateFieldReader& r) { r.Asset("thumbnailMaster", thumbnailMaster, false); }

}  // namespace Mirth::Skin
