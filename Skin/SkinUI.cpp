/*
 * Builds the skin shop from SkinManager's list and carries out what a tap on an item means.
 * OnClickSkin changes and saves the record first; ChangeSkin then brings SkinManager, the two
 * affected items and the buttons in line with it. The two steps are linked by oldSkinId, which has
 * to be taken before the record's CurrentSkinId is overwritten. Items keep only an id and a master
 * row, so the current status is looked up in SkinManager. Callbacks hold Handles and check them,
 * because the shop may be gone when a popup or video finishes.
 */
#include "Skin/SkinUI.h"

#include <algorithm>
#include <cmath>

#include "Common/Popup/CommonPopupProvidor.h"
#include "Common/Popup/PopUpDialog.h"
#include "Common/Save/SaveDataManager.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/RectTransform.h"
#include "Engine/UI/ScrollView.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/ButtonObservable.h"
#include "Framework/Core/CompositeFormat.h"
#include "Framework/Core/QKDebug.h"
#include "Skin/RewardedVideo.h"
#include "Skin/SkinAnalytics.h"
#include "Skin/SkinManager.h"
#include "Skin/SkinThumbnailMaster.h"

namespace Mirth::Skin {

using Engine::Rx::Unit;
using Common::Save::SaveDataManager;

namespace {
void PlaySE(SoundSE se) {
    if (auto* sound = Common::Sound::SoundManager::Instance()) sound->PlaySE(se);
}
void SetShown(Engine::GameObject* o, bool shown) {
    if (o) o->SetActive(shown);
}
// Switches the component's whole GameObject, so its children appear and vanish with it. An empty
// handle is skipped, as the item's references are optional.
template <class T>
void SetShown(const Engine::Handle<T>& h, bool shown) {
    if (T* c = h.Get()) c->gameObject()->SetActive(shown);
}
bool ReadSprite(Engine::TemplateFieldReader& r, const char* name, Engine::UI::SpritePtr& out) {
    std::shared_ptr<Engine::UI::Sprite> s;
    if (!r.Asset(name, s, false)) return false;
    // With no sprite read, out keeps the value it had.
    if (s) out = s;
    return true;
}
}  // namespace

// ---- SkinUIItem ----

void SkinUIItem::Initialize(const SkinParamAdapter& param) {
    // The master row is kept instead of the SkinData, whose address does not survive a rebuild of
    // SkinManager's list. An item without data gets id 0 and keeps the look of its template.
    param_ = param.Data ? param.Data->Param : nullptr;
    paramId = param.Data ? param.Data->Id : 0;
    if (auto* img = thumbnail.Get()) img->SetSprite(param.Thumbnail);
    if (param.Data) ChangeStatus(param.Data->Status);
}

void SkinUIItem::ChangeStatus(SkinStatus status) {
    // All status-dependent parts are hidden first, so a case below only turns on what it needs and
    // an item can go from one status to another without leftovers.
    SetShown(statusText, false);
    SetShown(coinContents.Get(), false);
    SetShown(needValContents.Get(), false);
    SetShown(otherImg, false);
    SetShown(translucentCover, false);
    auto showStatus = [this](const char* text) {
        SetShown(statusText, true);
        if (auto* t = statusText.Get()) t->SetText(text);
    };
    auto showOther = [this](const Engine::UI::SpritePtr& sprite) {
        SetShown(otherImg, true);
        if (auto* img = otherImg.Get()) {
            img->SetSprite(sprite);
            // The add and lock sprites share this one image, so its size is set again after the
            // sprite changes.
            img->SetNativeSize();
        }
    };
    switch (status) {
        case SkinStatus::Set:
        case SkinStatus::Owned:
            // Both statuses show the word "Set"; the background tells the skin in use from one
            // that is merely owned.
            if (auto* bg = itemBg.Get()) bg->SetSprite(status == SkinStatus::Set ? setBgSprite : unSetBgSprite);
            showStatus("Set");
            break;
        case SkinStatus::Coin:
            SetShown(coinContents.Get(), true);
            if (auto* t = coinText.Get()) t->SetText(std::to_string(param_ ? param_->SkinPrice() : 0));
            showStatus("Buy");
            break;
        case SkinStatus::Add: showOther(addSprite); break;
        case SkinStatus::Lock: {
            SetShown(needValContents.Get(), true);
            showOther(lockSprite);
            SetShown(translucentCover, true);
            auto* record = SaveDataManager::SaveData();
            // The score still missing, computed in 64 bits and held at zero below: NeedVal 500
            // with TotalScore 320 shows 180, and with 650 the result of -150 shows 0. Without a
            // record the full NeedVal is shown.
            std::int64_t remaining = static_cast<std::int64_t>(param_ ? param_->NeedVal() : 0) - (record ? record->TotalScore : 0);
            if (auto* t = needValText.Get()) t->SetText(std::to_string(std::max<std::int64_t>(remaining, 0)));
            break;
        }
        default: QK::QKDebug::LogWarning(QK::Format("想定していないタイプが選択されました{0}", static_cast<int>(status)));
    }
}

void SkinUIItem::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("thumbnail", thumbnail);
    r.OptionalRef("button", button);
    r.OptionalRef("itemBg", itemBg);
    r.OptionalRef("coinContents", coinContents);
    r.OptionalRef("coinText", coinText);
    r.OptionalRef("statusText", statusText);
    r.OptionalRef("needValContents", needValContents);
    r.OptionalRef("needValText", needValText);
    r.OptionalRef("translucentCover", translucentCover);
    r.OptionalRef("otherImg", otherImg);
    ReadSprite(r, "setBgSprite", setBgSprite);
    ReadSprite(r, "unSetBgSprite", unSetBgSprite);
    ReadSprite(r, "addSprite", addSprite);
    ReadSprite(r, "lockSprite", lockSprite);
}

// ---- SkinUI ----

void SkinUI::Initialize() {
    // Items of an earlier build are removed first, so a rebuild does not show skins twice.
    for (SkinUIItem* item : items)
        if (item) Engine::Destroy(item->gameObject());
    items.clear();
    Engine::Handle<SkinUI> self(this);
    // Follows the published skin id. The item list is still empty here, so a value delivered
    // during Subscribe changes nothing.
    Engine::Rx::AddTo(SkinManager::CurrentSkinId().Subscribe([self](const int&) {
        if (SkinUI* s = self.Get()) s->UpdateButtonStatus();
    }), this);
    SkinManager::Initialize();

    Engine::UI::RectTransform* parent = content.Get();
    if (!itemTemplate) Engine::Log::Error("SkinUI: no item template; the shop is empty");
    // At least one row, because rowCount divides below.
    const int rowCount = std::max(rows, 1);
    for (std::int32_t i = 0; i < SkinManager::MasterLength() && itemTemplate; ++i) {
        const SkinData* data = SkinManager::GetDataByIdx(i);
        Engine::UI::SpritePtr thumb = thumbnailMaster ? thumbnailMaster->Find(data->Id) : nullptr;
        std::string error;
        // Without a content object the items are placed under the shop itself.
        Engine::GameObject* object =
            Engine::Templates::Instantiate(itemTemplate.tpl, parent ? parent->transform() : transform(), &error);
        SkinUIItem* item = object ? object->GetComponent<SkinUIItem>() : nullptr;
        if (!item) {
            Engine::Log::Error("SkinUI: item template " + itemTemplate.address + ": " +
                               (object ? std::string("no SkinUIItem at its root") : error));
            if (object) Engine::Destroy(object);
            // The same template serves all skins, so the loop stops at the first failure instead
            // of logging it once per skin. Items built before it stay.
            break;
        }
        if (auto* rect = object->GetComponent<Engine::UI::RectTransform>()) {
            // Fills top to bottom, then moves right. With the default two rows, i = 5 gives column
            // 2, row 1, which is x = 160 + 2 * 300 = 760 and y = -(180 + 360) = -540. The anchors
            // are at the content's top left, so y is negative going down.
            int col = i / rowCount, row = i % rowCount;
            rect->SetAnchorMin({0.0f, 1.0f});
            rect->SetAnchorMax({0.0f, 1.0f});
            rect->SetAnchoredPosition({itemOrigin.x + col * itemSpacing.x, -(itemOrigin.y + row * itemSpacing.y)});
        }
        item->Initialize(SkinUIItem::SkinParamAdapter(data, thumb));
        items.push_back(item);
        Engine::Handle<SkinUIItem> itemHandle(item);
        Engine::Rx::AddTo(QK::OnClickAsObservableWithFrame(item->GetButton(), ClickThrottleFrames).Subscribe([self, itemHandle](const Unit&) {
            SkinUI* s = self.Get();
            if (s && itemHandle.Get()) s->OnClickSkin(itemHandle.Get());
        }), this);
    }
    if (parent) {
        // Columns are rounded up so that a partly filled last one still counts: 5 skins in 2 rows
        // give (5 + 1) / 2 = 3. The default width is then 160 * 2 + 2 * 300 = 920, with
        // itemOrigin.x as the margin on both sides. The content is never made narrower than it
        // already was.
        int columns = (SkinManager::MasterLength() + rowCount - 1) / rowCount;
        Engine::Vector2 size = parent->sizeDelta();
        size.x = std::max(size.x, itemOrigin.x * 2.0f + std::max(columns - 1, 0) * itemSpacing.x);
        parent->SetSizeDelta(size);
    }
    UpdateButtonStatus();

    Engine::Rx::AddTo(QK::OnClickAsObservableWithFrame(backButton.Get(), ClickThrottleFrames).Subscribe([self](const Unit&) {
        SkinUI* s = self.Get();
        if (!s) return;
        PlaySE(SoundSE::Ng);
        s->Hide();
        s->onBackObservable.OnNext(Unit{});
    }), this);

    // UpdateButtonStatus above still used the previous value of lastRewardReady, so the Add
    // buttons are corrected here once the real one is known.
    lastRewardReady = RewardReady();
    ApplyRewardReadiness();
    // IRewardedVideo has no event for becoming ready, so readiness is polled with each update and
    // the buttons are touched only when it changes.
    Engine::Rx::AddTo(Engine::Rx::EveryUpdate().Subscribe([self](const int64_t&) {
        SkinUI* s = self.Get();
        if (!s) return;
        bool ready = s->RewardReady();
        if (ready == s->lastRewardReady) return;
        s->lastRewardReady = ready;
        s->ApplyRewardReadiness();
    }), this);
}

bool SkinUI::RewardReady() const { return rewardedVideo && rewardedVideo->IsRewardVideoValid(); }

// Touches Add items only; the other statuses do not depend on the video.
void SkinUI::ApplyRewardReadiness() {
    for (SkinUIItem* item : items) {
        const SkinData* data = SkinManager::GetDataById(item->ParamId());
        if (data && data->Status == SkinStatus::Add && item->GetButton()) item->GetButton()->SetInteractable(lastRewardReady);
    }
}

void SkinUI::UpdateButtonStatus() {
    for (SkinUIItem* item : items) {
        const SkinData* data = SkinManager::GetDataById(item->ParamId());
        if (!data || !item->GetButton()) continue;
        // Set and Lock stay disabled, since a tap on them has nothing to do.
        bool enabled = data->Status == SkinStatus::Owned || data->Status == SkinStatus::Coin ||
                       (data->Status == SkinStatus::Add && lastRewardReady);
        item->GetButton()->SetInteractable(enabled);
    }
}

void SkinUI::Show() {
    gameObject()->SetActive(true);
    if (auto* scroll = scrollRect.Get()) scroll->SetHorizontalNormalizedPosition(0.0f);
}

void SkinUI::Hide() { gameObject()->SetActive(false); }

bool SkinUI::IsShown() const { return gameObject()->activeSelf(); }

SkinUIItem* SkinUI::ItemFor(std::int32_t skinId) const {
    for (SkinUIItem* item : items)
        if (item->ParamId() == skinId) return item;
    return nullptr;
}

// Changes the record in memory only: the caller must have checked that the record exists, and must
// call Save afterwards. A skin already owned is not added twice.
void SkinUI::TakeSkin(std::int32_t skinId) {
    auto* record = SaveDataManager::SaveData();
    // Read before the next line overwrites it; ChangeSkin needs it to turn the former skin back to
    // Owned.
    oldSkinId = record->CurrentSkinId;
    record->CurrentSkinId = skinId;
    if (!record->OwnedSkinIds) record->OwnedSkinIds.emplace();
    auto& owned = *record->OwnedSkinIds;
    if (std::find(owned.begin(), owned.end(), skinId) == owned.end()) owned.push_back(skinId);
}

void SkinUI::OnClickSkin(SkinUIItem* item) {
    SkinData* data = SkinManager::GetDataById(item->ParamId());
    auto* record = SaveDataManager::SaveData();
    if (!data || !record) return;
    const std::int32_t id = data->Id;
    Engine::Handle<SkinUI> self(this);
    auto thumbnail = thumbnailMaster ? thumbnailMaster->Find(id) : nullptr;
    // Holds its own copy of the thumbnail, so it still works from a callback that runs long after
    // this method has returned. Without a popup the confirmation runs at once, so the skin change
    // still completes.
    auto showIcon = [thumbnail](std::function<void()> confirmed) {
        auto* providor = Common::CommonPopupProvidor::Instance();
        if (Common::IconPopupDialog* icon = providor ? providor->IconPopup() : nullptr) {
            icon->ShowConfirm(thumbnail, std::move(confirmed));
        } else {
            Engine::Log::Warning("SkinUI: no icon popup; the skin is shown as set at once");
            confirmed();
        }
    };
    switch (data->Status) {
        case SkinStatus::Owned:
            PlaySE(SoundSE::Decide);
            // No popup is involved here, so the record, the save and the views change in one go.
            // ChangeSkin takes the new id from the record and therefore has to come after it is
            // stored.
            oldSkinId = record->CurrentSkinId;
            record->CurrentSkinId = id;
            SaveDataManager::Save();
            ChangeSkin();
            SkinAnalytics::ChangeSkin(id);
            break;
        case SkinStatus::Coin: {
            PlaySE(SoundSE::Decide);
            // The callback captures this price, so the amount shown, checked and deducted is the
            // same.
            const std::int32_t price = data->Param ? data->Param->SkinPrice() : 0;
            Common::PaymentPopupDialog* payment = dialog.Get();
            if (!payment) {
                Engine::Log::Error("SkinUI: no purchase dialog");
                return;
            }
            // An exact amount is enough: with a price of 500, 500 coins enable the button and 499
            // do not.
            payment->SetEnableYesButton(record->Coin >= price);
            payment->ShowYesNo(
                price,
                [self, id, price, showIcon] {
                    SkinUI* s = self.Get();
                    auto* rec = SaveDataManager::SaveData();
                    // The yes button is disabled below the price; a record changed meanwhile is checked again.
                    if (!s || !rec || rec->Coin < price) return;
                    // The skin and the coins change before a single Save, so no save made here
                    // holds one without the other.
                    s->TakeSkin(id);
                    rec->Coin -= price;
                    SaveDataManager::Save();
                    PlaySE(SoundSE::Register);
                    SkinAnalytics::UnlockSkin(id);
                    // The purchase is already saved at this point; the views and the published id
                    // wait for the confirmation.
                    showIcon([self] {
                        if (SkinUI* ui = self.Get()) {
                            // Fires before ChangeSkin, so its subscribers still find the old
                            // statuses in SkinManager.
                            ui->onBuySkin.OnNext(Unit{});
                            ui->ChangeSkin();
                        }
                    });
                },
                [] {});
            break;
        }
        case SkinStatus::Add: {
            PlaySE(SoundSE::Decide);
            // Asked again at the tap, because the button only reflects the last poll. This also
            // covers a shop without a rewardedVideo.
            if (!RewardReady()) return;
            rewardedVideo->ShowRewardVideo(
                [self, id, showIcon] {
                    // Runs only after a video watched to its reward. Nothing is deducted and
                    // onBuySkin does not fire; otherwise the steps match a purchase.
                    SkinUI* s = self.Get();
                    if (!s || !SaveDataManager::SaveData()) return;
                    s->TakeSkin(id);
                    SaveDataManager::Save();
                    SkinAnalytics::AdUnlockSkin(id);
                    showIcon([self] {
                        if (SkinUI* ui = self.Get()) ui->ChangeSkin();
                    });
                },
                [] {});
            break;
        }
        case SkinStatus::Set:
        case SkinStatus::Lock: break;
    }
}

// Expects oldSkinId and the record's CurrentSkinId to be set already. If both are the same skin,
// it ends as Set, because Owned is applied first.
void SkinUI::ChangeSkin() {
    auto* record = SaveDataManager::SaveData();
    if (!record) return;
    // SkinManager goes first, since UpdateButtonStatus reads the statuses from it. The published
    // id refreshes only buttons, so the two items are redrawn separately below.
    SkinManager::ChangeSkin(oldSkinId, record->CurrentSkinId);
    if (SkinUIItem* old = ItemFor(oldSkinId)) old->ChangeStatus(SkinStatus::Owned);
    if (SkinUIItem* now = ItemFor(record->CurrentSkinId)) now->ChangeStatus(SkinStatus::Set);
    UpdateButtonStatus();
}

// Ends the two streams this component owns.
void SkinUI::OnDestroy() {
    onBuySkin.Dispose();
    onBackObservable.Dispose();
}

void SkinUI::ReadFields(Engine::TemplateFieldReader& r) {
    r.Template("itemTemplate", itemTemplate, false);
    r.OptionalRef("scrollRect", scrollRect);
    r.OptionalRef("content", content);
    r.OptionalRef("backButton", backButton);
    r.OptionalRef("dialog", dialog);
    r.Asset("thumbnailMaster", thumbnailMaster, false);
    r.OptionalRef("rewardedVideo", rewardedVideo);
    // The layout values have defaults in the class: spacing 300 by 360, origin 160, 180 and 2
    // rows. Initialize treats a row count below 1 as 1.
    r.Optional("itemSpacing", itemSpacing);
    r.Optional("itemOrigin", itemOrigin);
    r.Optional("rows", rows);
}

}  // namespace Mirth::Skin
