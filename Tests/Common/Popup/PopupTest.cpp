// The shipped popup panels through real presses of the UI event pass: yes, no and confirm run
// their action once with their sound and hide the dialog, a show's buttons end together, the
// purchase dialog's price and disabled yes button, the pressed look, and the 30-frame click rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Popup/ButtonView.h"
#include "Common/Popup/CommonPopupProvidor.h"
#include "Common/Popup/PopUpDialog.h"
#include "Common/Popup/PopupComponents.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/UI.h"
#include "Framework/Core/ButtonObservable.h"
#include "Tests/Support/UiPaths.h"

using namespace Mirth::Common;
using Engine::GameObject;
using Engine::UI::Press;
using Mirth::Common::Sound::SoundManager;

namespace {

namespace UiPath = Mirth::Testing::UiPath;

// These paths start at the Shop object made in SetUp. Renaming an object there or in the popup
// template breaks every press that uses them.
constexpr const char* kYes = "Shop/PaymentPopup/Contents/Window/YesButton";
constexpr const char* kNo = "Shop/PaymentPopup/Contents/Window/NoButton";

// Builds both shipped templates in a fresh runtime: the providor with its icon popup, and the
// payment dialog under a canvas named Shop. Tests open a dialog by its show methods, answer it by
// pressing a button's path, and then read counters, visibility and playing sounds. The null audio
// backend stands in for a sound device.
class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Audio::UseNullBackend();
        Engine::Assets::SetRoot({});
        rt = std::make_unique<Engine::Runtime>();
        RegisterPopupComponents();
        sound = SoundManager::CreateInstance();
        sound->LoadSE(SoundSE::Decide);
        sound->LoadSE(SoundSE::Ng);

        std::string error;
        GameObject* providor = Engine::Templates::Instantiate("Templates/UI/PopupProvidor", nullptr, &error);
        ASSERT_TRUE(providor) << error;
        auto* shop = GameObject::Create("Shop");
        shop->AddComponent<Engine::UI::Canvas>();
        GameObject* payment = Engine::Templates::Instantiate("Templates/UI/PopupPayment", shop->transform(), &error);
        ASSERT_TRUE(payment) << error;
        dialog = payment->GetComponent<PaymentPopupDialog>();
        ASSERT_TRUE(dialog);
        rt->RunFrames(1);
        // A sound that had not finished loading could never be found playing, and the checks that
        // the other sound is silent would then pass without proving anything.
        ASSERT_TRUE(sound->IsLoaded(SoundSE::Decide));
        ASSERT_TRUE(sound->IsLoaded(SoundSE::Ng));
    }
    void TearDown() override {
        rt.reset();
        Engine::Assets::SetRoot({});
    }
    // Looks through the effect sources for one that is playing a clip with this sound's asset
    // name. A source without a clip is skipped.
    bool Playing(SoundSE se) const {
        for (auto* s : sound->SeSourceList())
            if (s->isPlaying() && s->clip() && s->clip()->name() == SoundManager::AssetName(se)) return true;
        return false;
    }
    void StopSounds() { sound->StopSE(); }

    std::unique_ptr<Engine::Runtime> rt;
    SoundManager* sound = nullptr;
    PaymentPopupDialog* dialog = nullptr;
};

TEST_F(PopupTest, TheProvidorIsTheSingletonAndHoldsTheHiddenIconPopup) {
    CommonPopupProvidor* p = CommonPopupProvidor::Instance();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->gameObject()->name(), "CommonPopupProvidor");
    ASSERT_TRUE(p->IconPopup());
    EXPECT_FALSE(p->IconPopup()->gameObject()->activeSelf());
    // The popup exists, yet its button cannot be found by path: the lookup passes over objects
    // hidden by an inactive parent.
    EXPECT_FALSE(GameObject::Find(UiPath::kIconConfirm));
}

TEST_F(PopupTest, IconPopupShowsTheSpriteAndItsConfirmRunsOnce) {
    IconPopupDialog* popup = CommonPopupProvidor::Instance()->IconPopup();
    // The sprite is made by hand, so the comparison below proves that the popup shows this very
    // object and not one from its template.
    auto sprite = std::make_shared<Engine::UI::Sprite>();
    sprite->name = "Thumbnail03";
    int confirmed = 0;
    popup->ShowConfirm(sprite, [&] { ++confirmed; });
    EXPECT_TRUE(popup->gameObject()->activeInHierarchy());
    EXPECT_EQ(popup->iconImg->sprite(), sprite);

    EXPECT_TRUE(Press(UiPath::kIconConfirm));
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(popup->gameObject()->activeSelf());
    EXPECT_TRUE(Playing(SoundSE::Decide));
    EXPECT_FALSE(Playing(SoundSE::Ng));
    // Hidden now: a second tap reaches nothing.
    EXPECT_FALSE(Press(UiPath::kIconConfirm));
    EXPECT_EQ(confirmed, 1);
}

TEST_F(PopupTest, YesAndNoRunTheirOwnActionWithTheirSound) {
    struct Row {
        const char* path;
        int yes, no;
        SoundSE sound, silent;
    };
    // The two rows mirror each other: each button must run its own action, play its own sound, and
    // leave the other action and sound alone.
    for (const Row& r : {Row{kYes, 1, 0, SoundSE::Decide, SoundSE::Ng}, Row{kNo, 0, 1, SoundSE::Ng, SoundSE::Decide}}) {
        SCOPED_TRACE(r.path);
        // The sound of the previous row may still be playing and would be counted as this row's.
        StopSounds();
        int yes = 0, no = 0;
        dialog->ShowYesNo(120, [&] { ++yes; }, [&] { ++no; });
        EXPECT_EQ(dialog->priceText->text(), "120");
        EXPECT_TRUE(Press(r.path));
        EXPECT_EQ(yes, r.yes);
        EXPECT_EQ(no, r.no);
        EXPECT_FALSE(dialog->gameObject()->activeSelf());
        EXPECT_TRUE(Playing(r.sound));
        EXPECT_FALSE(Playing(r.silent));
    }
}

TEST_F(PopupTest, ADoubleTapOnYesBuysOnce) {
    int yes = 0;
    dialog->ShowYesNo(300, [&] { ++yes; }, nullptr);
    Press(kYes);
    // The result is not checked because the first press has hidden the dialog. What matters is
    // that the action did not run again.
    Press(kYes);
    EXPECT_EQ(yes, 1);
    // Shown again straight away, the next answer counts: each show listens afresh.
    dialog->ShowYesNo(300, [&] { ++yes; }, nullptr);
    // A press takes two frames, so this click falls well within 30 frames of the first one. It
    // would be swallowed if the click rule's memory outlived the show it belonged to.
    EXPECT_TRUE(Press(kYes));
    EXPECT_EQ(yes, 2);
}

TEST_F(PopupTest, YesAndNoLiftedInOneFrameRunOneAction) {
    int yes = 0, no = 0;
    dialog->ShowYesNo(50, [&] { ++yes; }, [&] { ++no; });
    // Two pointers with different ids hold both buttons, and both are lifted before the next
    // frame, so neither click can rely on the dialog already being hidden.
    ASSERT_TRUE(Engine::UI::PointerDown(kYes, 1));
    ASSERT_TRUE(Engine::UI::PointerDown(kNo, 2));
    rt->RunFrames(1);
    Engine::UI::PointerUp(1);
    Engine::UI::PointerUp(2);
    rt->RunFrames(1);
    // Only the sum is fixed. The test leaves open which of the two answers wins.
    EXPECT_EQ(yes + no, 1);
}

// Showing again while open replaces nothing: both shows answer to the click, and each show's
// other button is released with it.
TEST_F(PopupTest, ShowsEndTogetherWithTheirAnsweredButton) {
    int yesA = 0, noA = 0, yesB = 0, noB = 0, noC = 0;
    dialog->ShowYesNo(10, [&] { ++yesA; }, [&] { ++noA; });
    dialog->ShowYesNo(10, [&] { ++yesB; }, [&] { ++noB; });
    EXPECT_TRUE(Press(kYes));
    EXPECT_EQ(yesA, 1);
    EXPECT_EQ(yesB, 1);
    dialog->ShowYesNo(10, nullptr, [&] { ++noC; });
    EXPECT_TRUE(Press(kNo));
    EXPECT_EQ(noC, 1);
    // Had the first two shows kept listening to the no button after yes was answered, the press
    // meant for the third show would have run their actions too.
    EXPECT_EQ(noA + noB, 0);
}

TEST_F(PopupTest, ADisabledYesButtonIsGreyAndTakesNoPress) {
    int yes = 0, no = 0;
    // Set before the show, because showing the dialog must not enable the button again.
    dialog->SetEnableYesButton(false);
    dialog->ShowYesNo(999, [&] { ++yes; }, [&] { ++no; });
    auto* yesImage = dialog->yesButton->GetComponent<Engine::UI::Image>();
    EXPECT_EQ(yesImage->color(), dialog->yesButtonDisnableColor);
    EXPECT_FALSE(dialog->yesButton->IsInteractable());
    Press(kYes);
    EXPECT_EQ(yes, 0);
    // A press on the disabled button must not close the dialog either, and no must still work as
    // the way out.
    EXPECT_TRUE(dialog->gameObject()->activeSelf());
    EXPECT_TRUE(Press(kNo));
    EXPECT_EQ(no, 1);

    dialog->SetEnableYesButton(true);
    EXPECT_EQ(yesImage->color(), dialog->yesButtonEnableColor);
    // The no press hid the dialog, so it has to be shown again before yes can be tried.
    dialog->ShowYesNo(999, [&] { ++yes; }, [&] { ++no; });
    EXPECT_TRUE(Press(kYes));
    EXPECT_EQ(yes, 1);
}

TEST_F(PopupTest, AHeldButtonShowsItsPressedSprite) {
    // Neither a sprite nor an action is needed to show the popup.
    CommonPopupProvidor::Instance()->IconPopup()->ShowConfirm(nullptr, nullptr);
    rt->RunFrames(1);  // the button view starts
    GameObject* button = GameObject::Find(UiPath::kIconConfirm);
    auto* view = button->GetComponent<ButtonView>();
    auto* image = button->GetComponent<Engine::UI::Image>();
    ASSERT_TRUE(view->normalSprite);
    ASSERT_TRUE(view->pointDownSprite);
    // With equal sprites the checks below could not tell a pressed button from a released one.
    EXPECT_NE(view->normalSprite, view->pointDownSprite);
    EXPECT_EQ(image->sprite(), view->normalSprite);

    ASSERT_TRUE(Engine::UI::PointerDown(UiPath::kIconConfirm, 7));
    // Several frames pass while the pointer is down, so the pressed look must last as long as the
    // hold and not just for one frame.
    rt->RunFrames(3);
    EXPECT_EQ(image->sprite(), view->pointDownSprite);
    Engine::UI::PointerUp(7);
    rt->RunFrames(1);
    EXPECT_EQ(image->sprite(), view->normalSprite);
}

// The click rule under every popup button: a click at frame F passes, the next one passes only
// from F + 30 on.
TEST_F(PopupTest, ClicksOfOneButtonWithin30FramesCountOnce) {
    // The dialog is activated directly, without a show. A show would listen to the button itself
    // and hide the dialog after the first click, leaving nothing for the second press.
    dialog->gameObject()->SetActive(true);
    Engine::UI::Button* yes = dialog->yesButton.Get();
    struct Row {
        int gap;
        int passed;
    };
    // 2 is the smallest gap two full presses can have. 29 and 30 lie on either side of the limit.
    for (const Row& r : {Row{2, 1}, Row{29, 1}, Row{30, 2}, Row{45, 2}}) {
        SCOPED_TRACE(r.gap);
        std::vector<int64_t> raw;
        int passed = 0;
        Engine::Rx::CompositeDisposable subs;
        // Two listeners share the button: this one notes the frame of each click unfiltered, the
        // next counts those that pass the rule.
        subs.Add(yes->OnClickAsObservable().Subscribe([&](const Engine::Rx::Unit&) { raw.push_back(rt->clock().frameCount); }));
        subs.Add(QK::OnClickAsObservableWithFrame(yes, PopUpDialog::ClickThrottleFrames)
                     .Subscribe([&](const Engine::Rx::Unit&) { ++passed; }));
        ASSERT_TRUE(Press(kYes));  // a press runs two frames and clicks in the second
        // With no frames in between, the two clicks would be 2 frames apart, so gap - 2 more are
        // needed. For 29 that is 27 frames.
        rt->RunFrames(r.gap - 2);
        ASSERT_TRUE(Press(kYes));
        ASSERT_EQ(raw.size(), 2u);
        // Confirms the distance that was really produced, so a change in how long a press takes
        // fails here and not as a wrong count.
        ASSERT_EQ(raw[1] - raw[0], r.gap);
        EXPECT_EQ(passed, r.passed);
        // Moves more than 30 frames on, so the first click of the next row is not close to this
        // row's last.
        rt->RunFrames(40);
    }
}

}  // namespace
