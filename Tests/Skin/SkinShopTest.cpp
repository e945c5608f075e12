// The skin shop of the real title scene, driven by taps: statuses from saved records, buying with
// coins, unlocking by a rewarded video, and the end-of-run announcements of skins earned by score.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/Ads/AdNetworkManager.h"
#include "Common/Ads/AdServices.h"
#include "Common/Popup/CommonPopupProvidor.h"
#include "Common/SceneManage/SceneLoader.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/RectTransform.h"
#include "Engine/UI/ScrollView.h"
#include "Engine/UI/Text.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/GameScene.h"
#include "Skin/RewardedVideo.h"
#include "Skin/SkinManager.h"
#include "Skin/SkinThumbnailMaster.h"
#include "Skin/SkinUI.h"
#include "Skin/UnlockView.h"
#include "Tests/Game/Scene/SceneDoubles.h"
#include "Tests/Support/AppFixture.h"
#include "Tests/Support/UiPaths.h"

namespace {

namespace UiPath = Mirth::Testing::UiPath;

using Mirth::Common::Save::SaveDataManager;
using Mirth::Common::Save::TaxiJsonSaveData;
using Mirth::Skin::SkinStatus;
using Mirth::Skin::SkinUIItem;
using Mirth::Testing::AppFixture;

// Scene paths handed to GameObject::Find or Press. A null result for kPayment or kIconPopup is how
// the tests tell that the window is not up.
constexpr const char* kBuyNo = "TitleCanvas/PaymentPopup/Contents/Window/NoButton";
constexpr const char* kPayment = "TitleCanvas/PaymentPopup";
constexpr const char* kIconPopup = "CommonPopupProvidor/IconPopup";

// The rewarded video as the shop sees it: ready or not, and an answer the test gives.
class ScriptedRewardedVideo : public Engine::Component, public Mirth::Skin::IRewardedVideo {
public:
    // Read from the public field on each call, so a test can flip ready in mid-scene and step a
    // few frames to see the item's button follow.
    bool IsRewardVideoValid() const override { return ready; }
    // Keeps both callbacks instead of answering, so the shop stays waiting until the test calls
    // Complete or Fail. A second show replaces the callbacks of the first, and shown counts the
    // requests.
    void ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) override {
        ++shown;
        completed_ = std::move(onCompleted);
        error_ = std::move(error);
    }
    // The callback is moved out before it runs. A second Complete therefore does nothing, and a
    // callback that asks for another video can store a new one without having it wiped afterwards.
    // Fail works the same way on its own callback.
    void Complete() { if (auto c = std::exchange(completed_, {})) c(); }
    void Fail() { if (auto e = std::exchange(error_, {})) e(); }
    bool ready = false;
    int shown = 0;

private:
    std::function<void()> completed_, error_;
};

// The app at its title with the shop open; the record given is stored before the title loads it.
class SkinShopTest : public ::testing::Test {
protected:
    // Goes to the title twice: the first visit gives a running app whose store can take the
    // record, the second builds the shop from it. The ASSERT macros need a void function and end
    // only Open, not the calling test.
    void Open(const TaxiJsonSaveData& record) {
        // No advertisement is ever ready unless a test puts its own video in place.
        Mirth::AdServicesSettings ads;
        ads.adMediation.mode = Mirth::AdsMode::None;
        // Has to come before the fixture is made, because the AppFixture constructor already
        // starts the app.
        Mirth::AdServices::Configure(ads);
        app = std::make_unique<AppFixture>();
        ASSERT_TRUE(app->StepUntilTitle());
        SaveDataManager::SetSaveData(record);
        SaveDataManager::Save();
        // A new visit of the title reads the stored record and rebuilds the shop.
        Mirth::Common::SceneManage::SceneLoader::Instance()->ChangeScene(Mirth::Common::SceneManage::SceneName::Title);
        // StepUntilTitle is satisfied by any initialised title, including the one being left.
        // These frames let the scene change get under way so that the wait below is for the new
        // title.
        app->Step(2);
        ASSERT_TRUE(app->StepUntilTitle());
        // Taken only after the second title is up, since the first title's shop goes away with its
        // scene.
        shop = app->TitleScene()->skinUi;
        ASSERT_TRUE(app->Press(UiPath::kTitleSkin));
        ASSERT_TRUE(shop->IsShown());
    }
    SkinUIItem* Item(int id) { return shop->ItemFor(id); }
    bool Enabled(int id) { return Item(id)->GetButton()->interactable(); }
    // An absent text and a switched-off one both give "", so a case expects "" for an item without
    // a label. Only the text's own active flag counts here, whereas Shown also gives "" when a
    // parent is hidden.
    std::string Label(int id) {
        auto* t = Item(id)->statusText.Get();
        return t && t->gameObject()->activeSelf() ? t->text() : "";
    }
    std::string Shown(const Engine::Handle<Engine::UI::Text>& t) {
        return t.Get() && t->gameObject()->activeInHierarchy() ? t->text() : "";
    }
    // Reads the skin data, not the save record. The two can differ for a while: after a purchase
    // the record already names the new skin while the status still waits for the popup.
    SkinStatus Status(int id) { return Mirth::Skin::SkinManager::GetDataById(id)->Status; }
    // Scrolls the shop until the item's centre is well inside the viewport, then taps it.
    bool Pressed(int id) {
        auto* scroll = shop->scrollRect.Get();
        auto* item = Item(id)->gameObject()->GetComponent<Engine::UI::RectTransform>();
        // Tries scroll positions from the left in steps of 0.05 and stops once the item's centre
        // lies in the middle 60% of the viewport. With a view starting at 100 and 500 wide,
        // centres between 200 and 500 are accepted. If no position fits, the item is tapped where
        // the last one leaves it; without a scroll view it is tapped in place.
        for (float x = 0.0f; x <= 1.0f && scroll; x += 0.05f) {
            scroll->SetHorizontalNormalizedPosition(x);
            // The frame between moving and measuring lets the new scroll position take effect
            // before the centre is read.
            app->Step(1);
            Engine::Rect view = scroll->viewport()->ScreenRect();
            Engine::Vector2 c = item->ScreenCenter();
            if (c.x > view.x + view.width * 0.2f && c.x < view.x + view.width * 0.8f) break;
        }
        // True only means that the object had a rectangle to tap, not that its button reacted, so
        // callers check the effect themselves. The extra frames give the resulting dialog or video
        // request time to happen.
        bool ok = app->Press(Item(id)->gameObject());
        app->Step(8);
        return ok;
    }
    // Starts from the default record, so fields not listed keep their defaults. Owned and unlocked
    // are separate lists, which lets a case put a skin in one and not in the other.
    static TaxiJsonSaveData Record(int coin, std::vector<int> owned, int current, std::vector<int> unlocked, int total) {
        TaxiJsonSaveData r = TaxiJsonSaveData::Default();
        r.Coin = coin;
        r.OwnedSkinIds = owned;
        r.CurrentSkinId = current;
        r.IsUnlockList = unlocked;
        r.TotalScore = total;
        return r;
    }

    // The app goes first, while the advertising services it was started with are still configured.
    // Those are reached statically and outlive the app, so without the resets the mode would carry
    // over into the next test.
    void TearDown() override {
        app.reset();
        Mirth::AdServices::Reset();
        Mirth::AdNetworkManager::ResetInstanceForTests();
    }

    std::unique_ptr<AppFixture> app;
    // Owned by the title scene, so it is valid only until that scene or the app goes.
    Mirth::Skin::SkinUI* shop = nullptr;
};

TEST_F(SkinShopTest, StatusesComeFromTheStoredRecord) {
    // Skin 2 is sold for 150 coins, 5 is unlocked by a video, 6 needs a total score of 60.
    struct Case {
        const char* what;
        TaxiJsonSaveData record;
        int id;
        SkinStatus status;
        std::string label;     // "Set", "Buy" or none
        std::string coinText;  // the price, when shown
        std::string needText;  // the remaining score, when shown
        bool enabled;
    };
    // The remaining score is the threshold minus the total, not below zero: 60 - 45 shows 15, and
    // 60 - 70 shows 0. That last skin is still locked because the status follows the stored lists,
    // not the score; with 6 in the unlocked list the same total gives Owned.
    const Case cases[] = {
        {"fresh: the starting skin is set", TaxiJsonSaveData::Default(), 1, SkinStatus::Set, "Set", "", "", false},
        {"fresh: a coin skin shows its price", TaxiJsonSaveData::Default(), 2, SkinStatus::Coin, "Buy", "150", "", true},
        {"no coins still offers the purchase", Record(0, {1}, 1, {1}, 0), 2, SkinStatus::Coin, "Buy", "150", "", true},
        {"fresh: a locked skin counts down", TaxiJsonSaveData::Default(), 6, SkinStatus::Lock, "", "", "60", false},
        {"the count-down goes from the total", Record(0, {1}, 1, {1}, 45), 6, SkinStatus::Lock, "", "", "15", false},
        {"a total past the threshold shows 0", Record(0, {1}, 1, {1}, 70), 6, SkinStatus::Lock, "", "", "0", false},
        {"unlocked but not owned is owned", Record(0, {1}, 1, {1, 6}, 70), 6, SkinStatus::Owned, "Set", "", "", true},
        {"an owned skin not in use", Record(0, {1, 2}, 2, {1}, 0), 1, SkinStatus::Owned, "Set", "", "", true},
        {"the owned skin in use", Record(0, {1, 2}, 2, {1}, 0), 2, SkinStatus::Set, "Set", "", "", false},
        {"an ad skin without a ready video", TaxiJsonSaveData::Default(), 5, SkinStatus::Add, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.record);
        EXPECT_EQ(Status(c.id), c.status);
        EXPECT_EQ(Label(c.id), c.label);
        EXPECT_EQ(Shown(Item(c.id)->coinText), c.coinText);
        EXPECT_EQ(Shown(Item(c.id)->needValText), c.needText);
        EXPECT_EQ(Enabled(c.id), c.enabled);
        const bool set = c.status == SkinStatus::Set;
        // The background is fixed only for Set and Owned. For the other statuses the sprite is
        // compared with itself, so any background is accepted.
        EXPECT_EQ(Item(c.id)->itemBg->sprite(), set ? Item(c.id)->setBgSprite : (c.status == SkinStatus::Owned ? Item(c.id)->unSetBgSprite : Item(c.id)->itemBg->sprite()));
        EXPECT_EQ(Item(c.id)->translucentCover->gameObject()->activeSelf(), c.status == SkinStatus::Lock);
        // The same clean-up as TearDown, repeated here because the cases share one test and each
        // needs a fresh app.
        app.reset();
        Mirth::AdServices::Reset();
        Mirth::AdNetworkManager::ResetInstanceForTests();
    }
}

TEST_F(SkinShopTest, BuyingTakesThePriceOnceAndStoresTheRecord) {
    Open(Record(150, {1}, 1, {1}, 0));
    ASSERT_TRUE(Pressed(2));
    ASSERT_TRUE(Engine::GameObject::Find(kPayment));
    EXPECT_TRUE(Engine::GameObject::Find(UiPath::kBuyYes)->GetComponent<Engine::UI::Button>()->interactable());  // equality buys
    ASSERT_TRUE(app->Press(UiPath::kBuyYes));
    EXPECT_EQ(Engine::GameObject::Find(kPayment), nullptr);  // the first answer closes the dialog
    EXPECT_EQ(SaveDataManager::SaveData()->Coin, 0);
    EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, 2);
    // Stored at once, before the popup is confirmed: what the store holds now is the record.
    TaxiJsonSaveData inMemory = *SaveDataManager::SaveData();
    // Load replaces the record in memory with the stored one. The comparison works because
    // inMemory is a copy taken beforehand, not a pointer to the same object.
    SaveDataManager::Load();
    EXPECT_EQ(*SaveDataManager::SaveData(), inMemory);
    const auto& owned = *SaveDataManager::SaveData()->OwnedSkinIds;
    // Counting, rather than finding, also catches the skin being added twice.
    EXPECT_EQ(std::count(owned.begin(), owned.end(), 2), 1);
    // The items change when the popup is confirmed.
    EXPECT_EQ(Status(2), SkinStatus::Coin);
    app->Step(10);
    ASSERT_TRUE(Engine::GameObject::Find(kIconPopup));
    ASSERT_TRUE(app->Press(UiPath::kIconConfirm));
    EXPECT_EQ(Status(2), SkinStatus::Set);
    EXPECT_EQ(Status(1), SkinStatus::Owned);
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(Enabled(1));
    EXPECT_EQ(Label(1), "Set");
    EXPECT_EQ(Mirth::Skin::SkinManager::CurrentSkinId().Value(), 2);
}

TEST_F(SkinShopTest, TooFewCoinsLeaveTheYesButtonDisabled) {
    Open(Record(149, {1}, 1, {1}, 0));
    ASSERT_TRUE(Pressed(2));
    auto* yes = Engine::GameObject::Find(UiPath::kBuyYes)->GetComponent<Engine::UI::Button>();
    EXPECT_FALSE(yes->interactable());
    // The result is ignored because Press returns true for a disabled button too; the unchanged
    // coins show that the tap did nothing.
    app->Press(UiPath::kBuyYes);
    EXPECT_EQ(SaveDataManager::SaveData()->Coin, 149);
    ASSERT_TRUE(app->Press(kBuyNo));
    EXPECT_EQ(Engine::GameObject::Find(kPayment), nullptr);
    EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, 1);
    EXPECT_EQ(Status(2), SkinStatus::Coin);
}

TEST_F(SkinShopTest, AVideoUnlocksOnlyWhenWatchedToItsReward) {
    Open(TaxiJsonSaveData::Default());
    auto* video = app->TitleScene()->gameObject()->AddComponent<ScriptedRewardedVideo>();
    // Replaces the title's own video source. The component sits on the title scene's object, so it
    // lives as long as the shop that uses it.
    shop->rewardedVideo = video;
    app->Step(2);
    EXPECT_FALSE(Enabled(5));
    video->ready = true;
    app->Step(2);
    EXPECT_TRUE(Enabled(5));
    ASSERT_TRUE(Pressed(5));
    ASSERT_EQ(video->shown, 1);
    video->Fail();
    EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, 1);
    EXPECT_EQ(SaveDataManager::SaveData()->OwnedSkinIds, std::vector<int>{1});
    EXPECT_EQ(Engine::GameObject::Find(kIconPopup), nullptr);

    app->Step(30);  // past the item's click throttle
    ASSERT_TRUE(Pressed(5));
    ASSERT_EQ(video->shown, 2);
    video->Complete();
    EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, 5);
    // Reads the store again, so the next check covers what was saved and not just what was in
    // memory.
    SaveDataManager::Load();
    EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, 5);
    app->Step(10);
    ASSERT_TRUE(app->Press(UiPath::kIconConfirm));
    EXPECT_EQ(Status(5), SkinStatus::Set);
    EXPECT_EQ(Status(1), SkinStatus::Owned);
}

TEST_F(SkinShopTest, TheTitlesVideosComeFromTheAdvertisingWrapper) {
    // The local mediation service plays videos at once and with their reward, or fails them.
    for (Mirth::AdsMode mode : {Mirth::AdsMode::Instant, Mirth::AdsMode::Fail}) {
        SCOPED_TRACE(Mirth::AdsModeName(mode));
        app.reset();
        Mirth::AdServices::Reset();
        Mirth::AdNetworkManager::ResetInstanceForTests();
        Mirth::AdServicesSettings ads;
        ads.adMediation.mode = mode;
        Mirth::AdServices::Configure(ads);
        // Built here instead of through Open, which would configure the mode as None. The record
        // is the default one, with skin 1 in use.
        app = std::make_unique<AppFixture>();
        ASSERT_TRUE(app->StepUntilTitle());
        shop = app->TitleScene()->skinUi;
        // Both modes must report a ready video, so in Fail the failure comes from showing it and
        // not from a disabled item.
        ASSERT_TRUE(app->StepUntil([&] { return shop->rewardedVideo->IsRewardVideoValid(); }, 300));
        ASSERT_TRUE(app->Press(UiPath::kTitleSkin));
        app->Step(2);
        ASSERT_TRUE(Enabled(5));
        ASSERT_TRUE(Pressed(5));
        const bool rewarded = mode == Mirth::AdsMode::Instant;
        EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, rewarded ? 5 : 1);
        EXPECT_EQ(Engine::GameObject::Find(kIconPopup) != nullptr, rewarded);
    }
}

TEST_F(SkinShopTest, TwoQuickTapsOnAnItemActOnce) {
    Open(Record(0, {1, 2}, 1, {1}, 0));
    int changes = 0;
    // Subscribed after Open, so changes made while the shop is being built are not counted. The
    // expected two are 1 to 2 and then 2 to 1.
    auto d = Mirth::Skin::SkinManager::CurrentSkinId().Changes().Subscribe([&](const int&) { ++changes; });
    ASSERT_TRUE(app->Press(Item(2)->gameObject()));
    ASSERT_TRUE(app->Press(Item(1)->gameObject()));  // within 30 frames of its own first tap: a new item acts
    app->Step(2);
    ASSERT_TRUE(app->Press(Item(1)->gameObject()));  // a second tap on skin 1 within 30 frames is dropped
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, 1);
    // The lambda refers to the local counter and the source is reached statically, so the
    // subscription has to end before the test returns.
    d->Dispose();
}

TEST(UnlockViewTest, AnnouncesEachSkinInTurnWithTheUnlockSound) {
    AppFixture app;
    ASSERT_TRUE(app.StepUntilTitle());
    auto* view = Engine::GameObject::Create("UnlockView")->AddComponent<Mirth::Skin::UnlockView>();
    // The view is created on a bare object here, so its thumbnails have to be assigned by hand.
    view->thumbnailMaster = Engine::Assets::Load<Mirth::Skin::SkinThumbnailMaster>("DataAsset/Common/SkinThumbnailMaster");
    auto* sound = Mirth::Common::Sound::SoundManager::Instance();
    // Counts the sources playing the unlock clip at this moment, so 1 means the sound was started
    // and is not doubled.
    auto unlockSounds = [&] {
        int n = 0;
        for (auto* s : sound->SeSourceList())
            if (s->isPlaying() && s->clip() && s->clip()->name() == sound->AssetName(SoundSE::SkinUnlock)) ++n;
        return n;
    };
    auto icon = [] { return Mirth::Common::CommonPopupProvidor::Instance()->IconPopup()->iconImg->sprite(); };
    view->ShowPopup({4, 6});
    app.Step(12);
    EXPECT_EQ(icon(), view->thumbnailMaster->Find(4));
    EXPECT_EQ(unlockSounds(), 1);
    // Plenty of frames without a confirmation, to show that the queue moves on by the player's tap
    // and not by time.
    app.Step(40);
    EXPECT_EQ(icon(), view->thumbnailMaster->Find(4));  // the second waits for the first
    ASSERT_TRUE(app.Press(UiPath::kIconConfirm));
    app.Step(8);
    EXPECT_EQ(icon(), view->thumbnailMaster->Find(6));
    ASSERT_TRUE(app.Press(UiPath::kIconConfirm));
    EXPECT_FALSE(view->IsShowing());
    view->ShowPopup({});
    EXPECT_FALSE(view->IsShowing());
}

TEST(UnlockViewTest, ARunThatReachesATotalScoreAnnouncesTheSkin) {
    auto doubles = std::make_shared<Mirth::Game::Testing::SceneDoubles>();
    // The factory and the test share the same doubles, which is how the test can later crash the
    // taxi that the game scene is using.
    AppFixture app([doubles] {
        Mirth::Game::GameSceneOptions o;
        Mirth::Game::Testing::UseDoubles(o, {.taxi = true, .traffic = true, .passengers = true, .advertisement = true,
                                             .advertisementFrames = 2},
                                         doubles);
        return o;
    });
    ASSERT_TRUE(app.StepUntilTitle());
    // Together with the 2 passengers set below this makes exactly 60, the lowest total that
    // unlocks skin 6.
    SaveDataManager::SaveData()->TotalScore = 58;  // the retro skin needs 60
    SaveDataManager::Save();
    Mirth::Common::SceneManage::SceneLoader::Instance()->ChangeScene(Mirth::Common::SceneManage::SceneName::Game);
    // Looked up afresh on every call, because the game scene does not exist until the scene change
    // has gone through.
    auto scene = [] {
        auto* o = Engine::GameObject::Find("GameScene");
        return o ? o->GetComponent<Mirth::Game::GameScene>() : nullptr;
    };
    ASSERT_TRUE(app.StepUntil([&] { return scene() && scene()->IsStart(); }, 600));
    Mirth::Game::GameSceneCommonInfo::Instance()->PassengerCount().SetValue(2);
    doubles->taxi->Crash();
    ASSERT_TRUE(app.StepUntil([] {
        auto o = Mirth::Game::FindGameScene();
        return o.canvas && o.canvas->ContinueUI().IsShown();
    }, 600));
    app.Step(10);
    // Declining to continue ends the run for good; the announcement is awaited only after this.
    ASSERT_TRUE(app.Press(UiPath::kContinueNo));
    ASSERT_TRUE(app.StepUntil([] { return Engine::GameObject::Find(kIconPopup) != nullptr; }, 300));
    auto* record = SaveDataManager::SaveData();
    EXPECT_EQ(record->TotalScore, 60);  // equality unlocks
    // The skin must be in both lists: reaching the score unlocks it and gives it to the player in
    // one go.
    EXPECT_NE(std::find(record->IsUnlockList->begin(), record->IsUnlockList->end(), 6), record->IsUnlockList->end());
    EXPECT_NE(std::find(record->OwnedSkinIds->begin(), record->OwnedSkinIds->end(), 6), record->OwnedSkinIds->end());
    auto thumbs = Engine::Assets::Load<Mirth::Skin::SkinThumbnailMaster>("DataAsset/Common/SkinThumbnailMaster");
    EXPECT_EQ(Mirth::Common::CommonPopupProvidor::Instance()->IconPopup()->iconImg->sprite(), thumbs->Find(6));
}

}  // namespace
