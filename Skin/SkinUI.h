// The skin shop of the title screen: a scroll view of every skin with its status; owned skins are
// set with a tap, Coin skins bought through the purchase dialog, Add skins unlocked by a rewarded
// video, Lock skins count down the total score they still need.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Graphic.h"
#include "Skin/SkinData.h"

namespace Engine::UI {
class Button;
class RectTransform;
class ScrollView;
class Text;
}  // namespace Engine::UI

namespace Mirth::Common {
class PaymentPopupDialog;
}

namespace Mirth::Skin {

class IRewardedVideo;
class SkinThumbnailMaster;

// One item of the shop.
class SkinUIItem : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Skin.SkinUIItem";
    const char* TypeName() const override { return TypeFullName; }

    struct SkinParamAdapter {
        SkinParamAdapter(const SkinData* data, Engine::UI::SpritePtr imageSprite)
            : Data(data), Thumbnail(std::move(imageSprite)) {}
        const SkinData* Data;
        Engine::UI::SpritePtr Thumbnail;
    };

    void Initialize(const SkinParamAdapter& param);
    // Redraws the item for a status.
    void ChangeStatus(SkinStatus status);
    std::int32_t ParamId() const { return paramId; }
    Engine::UI::Button* GetButton() const { return button.Get(); }

    // "thumbnail", "itemBg", "translucentCover", "otherImg" (Images), "button" (Button),
    // "coinContents", "needValContents" (objects), "coinText", "statusText", "needValText"
    // (Texts); sprites "setBgSprite", "unSetBgSprite", "addSprite", "lockSprite".
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Handle<Engine::UI::Image> thumbnail;
    Engine::Handle<Engine::UI::Button> button;
    Engine::Handle<Engine::UI::Image> itemBg;
    Engine::Handle<Engine::GameObject> coinContents;
    Engine::Handle<Engine::UI::Text> coinText;
    Engine::Handle<Engine::UI::Text> statusText;
    Engine::Handle<Engine::GameObject> needValContents;
    Engine::Handle<Engine::UI::Text> needValText;
    Engine::Handle<Engine::UI::Image> translucentCover;
    Engine::Handle<Engine::UI::Image> otherImg;
    Engine::UI::SpritePtr setBgSprite, unSetBgSprite, addSprite, lockSprite;

private:
    const QK::Excel::SkinMaster::Param* param_ = nullptr;
    std::int32_t paramId = 0;
};

class SkinUI : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Skin.SkinUI";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr int ClickThrottleFrames = 30;

    // Builds the shop from the master table and the save record (after the record is loaded).
    void Initialize();
    // Shows the shop scrolled to its start.
    void Show();
    void Hide();
    bool IsShown() const;

    Engine::Rx::Observable<Engine::Rx::Unit> OnBackObservable() const { return onBackObservable.AsObservable(); }
    // Fires when a bought skin's popup is confirmed.
    Engine::Rx::Observable<Engine::Rx::Unit> OnBuySkin() const { return onBuySkin.AsObservable(); }

    const std::vector<SkinUIItem*>& Items() const { return items; }
    SkinUIItem* ItemFor(std::int32_t skinId) const;

    void OnDestroy() override;
    // "itemTemplate" (a SkinUIItem template), "scrollRect" (ScrollView), "content" (Transform),
    // "backButton" (Button), "dialog" (PaymentPopupDialog), "thumbnailMaster" (address),
    // optional "rewardedVideo" (a component that shows rewarded videos), "itemSpacing" ([x, y]),
    // "itemOrigin" ([x, y] of the first item from the content's top left), "rows".
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::TemplateRef itemTemplate;
    Engine::Handle<Engine::UI::ScrollView> scrollRect;
    Engine::Handle<Engine::UI::RectTransform> content;
    Engine::Handle<Engine::UI::Button> backButton;
    Engine::Handle<Common::PaymentPopupDialog> dialog;
    std::shared_ptr<SkinThumbnailMaster> thumbnailMaster;
    IRewardedVideo* rewardedVideo = nullptr;
    Engine::Vector2 itemSpacing{300.0f, 360.0f};
    Engine::Vector2 itemOrigin{160.0f, 180.0f};
    int rows = 2;

private:
    void OnClickSkin(SkinUIItem* item);
    void UpdateButtonStatus();
    void ChangeSkin();
    bool RewardReady() const;
    void ApplyRewardReadiness();
    // The record's CurrentSkinId becomes the id, which joins the owned skins.
    void TakeSkin(std::int32_t skinId);

    Engine::Rx::EventStream<Engine::Rx::Unit> onBackObservable;
    Engine::Rx::EventStream<Engine::Rx::Unit> onBuySkin;
    std::vector<SkinUIItem*> items;
    std::int32_t oldSkinId = 1;
    bool lastRewardReady = false;
};

}  // namespace Mirth::Skin
