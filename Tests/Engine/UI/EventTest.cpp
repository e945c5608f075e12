// The UI event pass: hit tests topmost first, pointer capture, clicks only over the pressed
// button, canvas groups, inactive objects, pointer-over-UI and pressing by object path.
#include "UITestUtil.h"

#include "Engine/Input/Input.h"

using namespace UITest;

namespace {
// Screen centre of the 750 x 1334 reference screen, where MakeButton({0,0}) sits.
constexpr Vector2 kCentre{375, 667};

// Members are built in declaration order, so the Runtime exists before MakeCanvas() runs and
// before es is bound to the current EventSystem. GoogleTest makes a new fixture for each test, so
// no pointer state or scene objects carry over.
struct UIEvents : testing::Test {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    EventSystem& es = EventSystem::Current();
};
}  // namespace

// On the reference screen the 200 x 100 button spans x 275 to 475 and y 617 to 717. The finger
// lifts at (425, 687), away from where it went down but still inside, so the release counts as a
// click.
TEST_F(UIEvents, ButtonUnderAFingerGetsDownUpAndClick) {
    Button* b = MakeButton("Button", canvas->gameObject(), {0, 0}, {200, 100});
    ButtonLog log(b);
    TouchAt(1, kCentre, PointerPhase::Began);
    rt.RunFrame();
    EXPECT_EQ(log.down, 1);
    EXPECT_EQ(log.up, 0);
    EXPECT_TRUE(b->IsPressed());
    rt.RunFrames(3);  // held: nothing more
    EXPECT_EQ(log.down, 1);
    TouchAt(1, kCentre + Vector2{50, 20}, PointerPhase::Ended);  // released elsewhere on it
    rt.RunFrame();
    EXPECT_EQ(log.up, 1);
    EXPECT_EQ(log.click, 1);
    EXPECT_FALSE(b->IsPressed());
}

// The press captures the button: moving to (20, 20) sends no up, and the later release there still
// reaches the button. A click also needs the release to be over the pressed button, so it stays at
// 0.
TEST_F(UIEvents, FingerSlidingOffGivesUpButNoClick) {
    Button* b = MakeButton("Drive", canvas->gameObject(), {0, 0}, {200, 100});
    ButtonLog log(b);
    TouchAt(1, kCentre, PointerPhase::Began);
    rt.RunFrame();
    TouchAt(1, {20, 20}, PointerPhase::Moved);
    rt.RunFrame();
    EXPECT_EQ(log.up, 0);  // still held while the finger is off the button
    TouchAt(1, {20, 20}, PointerPhase::Ended);
    rt.RunFrame();
    EXPECT_EQ(log.down, 1);
    EXPECT_EQ(log.up, 1);
    EXPECT_EQ(log.click, 0);
}

// The touch begins over nothing and so captures nothing, and lifting it over the button cannot
// make up for that. The counters only grow, so a sum of 0 proves that each of them is 0.
TEST_F(UIEvents, PressStartedOutsideNeverReachesTheButton) {
    Button* b = MakeButton("Button", canvas->gameObject(), {0, 0}, {200, 100});
    ButtonLog log(b);
    TouchAt(1, {20, 20}, PointerPhase::Began);
    rt.RunFrame();
    TouchAt(1, kCentre, PointerPhase::Ended);  // released over it
    rt.RunFrame();
    EXPECT_EQ(log.down + log.up + log.click, 0);
}

// The button is switched to non-interactable between the two frames. Its up must still arrive, or
// whoever reacted to the down would stay in the held state; only the click is withheld.
TEST_F(UIEvents, ReleaseReachesTheButtonEvenAfterItBecameNonInteractable) {
    Button* b = MakeButton("Button", canvas->gameObject(), {0, 0}, {200, 100});
    ButtonLog log(b);
    TouchAt(1, kCentre, PointerPhase::Began);
    rt.RunFrame();
    b->SetInteractable(false);
    TouchAt(1, kCentre, PointerPhase::Ended);
    rt.RunFrame();
    EXPECT_EQ(log.up, 1);
    EXPECT_EQ(log.click, 0);
}

TEST_F(UIEvents, ButtonSwitchedOffWhileHeldLetsGoOnce) {
    Button* b = MakeButton("Button", canvas->gameObject(), {0, 0}, {200, 100});
    ButtonLog log(b);
    TouchAt(1, kCentre, PointerPhase::Began);
    rt.RunFrame();
    b->gameObject()->SetActive(false);
    // No frame has run since SetActive(false), so the up is sent from within the deactivation
    // itself and does not wait for the next event pass.
    EXPECT_EQ(log.up, 1);
    b->gameObject()->SetActive(true);
    TouchAt(1, kCentre, PointerPhase::Ended);
    rt.RunFrame();
    // The finger really lifts in this frame, over a button that is active again. The count staying
    // at 1 shows that deactivating dropped the capture, so the same press is not ended twice.
    EXPECT_EQ(log.up, 1);
    EXPECT_EQ(log.click, 0);  // this press was already over
}

// Each case sets the two flags on the inner of two nested groups and sends one tap to a button
// below it. Interactable decides whether the button reacts, while blocksRaycasts decides whether
// the finger finds any UI at all.
TEST_F(UIEvents, CanvasGroupsGateInteractionAndRaycasts) {
    struct Case { const char* name; bool interactable, blocks; int expectDown, expectClick; bool overUI; };
    const Case cases[] = {
        {"open", true, true, 1, 1, true},
        {"notInteractable", false, true, 0, 0, true},  // still blocks what is below it
        {"letsRaysThrough", true, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own runtime and canvas, so EventSystem::Current() is asked again
        // below: the fixture's es was bound before this runtime existed.
        Runtime local;
        Canvas* cv = MakeCanvas();
        // Anchors from 0 to 1 with a zero size make both panels fill the canvas, which keeps the
        // button's centre on kCentre where the touch lands.
        RectTransform* panel = MakeRect("Panel", cv->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        auto* outer = panel->gameObject()->AddComponent<CanvasGroup>();
        RectTransform* inner = MakeRect("Inner", panel->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        auto* group = inner->gameObject()->AddComponent<CanvasGroup>();
        group->SetInteractable(c.interactable);
        group->SetBlocksRaycasts(c.blocks);
        outer->SetAlpha(0.5f);
        group->SetAlpha(0.5f);
        Button* b = MakeButton("B", inner->gameObject(), {0, 0}, {200, 100});
        ButtonLog log(b);
        EXPECT_FLOAT_EQ(b->GetComponent<Image>()->EffectiveColor().a, 0.25f);  // nested groups multiply
        TouchAt(3, kCentre, PointerPhase::Began);
        local.RunFrame();
        // This has to be read while finger 3 is still down, since a finger's pointer record goes
        // away once its release has been processed.
        EXPECT_EQ(EventSystem::Current().IsPointerOverUI(3), c.overUI);
        TouchAt(3, kCentre, PointerPhase::Ended);
        local.RunFrame();
        EXPECT_EQ(log.down, c.expectDown);
        EXPECT_EQ(log.click, c.expectClick);
        // SetInteractable is never called on the button itself, so its disabled tint can only come
        // from the group above it. The comparison must be true exactly when the group is not
        // interactable.
        EXPECT_EQ(b->CurrentTransitionColor() == b->colors().disabledColor, !c.interactable);
    }
}

TEST_F(UIEvents, TopmostOfOverlappingElementsWins) {
    // A full-screen drive button with the pause button drawn after it in the header.
    Button* drive = MakeButton("Drive", canvas->gameObject(), {0, 0}, {750, 1334});
    RectTransform* header = MakeRect("Header", canvas->gameObject(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 120});
    // With its top right corner 10 units in from the header's, the button covers x 640 to 740 and
    // y 1224 to 1324, wholly inside the area of the drive button.
    auto* pauseRect = MakeRect("PauseButton", header->gameObject(), {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 100});
    pauseRect->gameObject()->AddComponent<Image>();
    auto* pause = pauseRect->gameObject()->AddComponent<Button>();
    // A label on the pause button does not steal it (text is not a raycast target by default).
    auto* label = MakeRect("Label", pauseRect->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    label->gameObject()->AddComponent<Text>()->SetText("||");
    ButtonLog driveLog(drive), pauseLog(pause);

    EXPECT_TRUE(Press("Canvas/Header/PauseButton"));
    EXPECT_EQ(pauseLog.click, 1);
    EXPECT_EQ(driveLog.down, 0);

    EXPECT_TRUE(Press("Canvas/Drive"));  // its centre is clear of the header
    EXPECT_EQ(driveLog.click, 1);

    // Moving the drive button last in sibling order puts it on top of the pause button.
    drive->transform()->SetAsLastSibling();
    // Press aims at the pause button, but the drive button now covers that point. The result is
    // false because the target was not hit, yet the press still goes to what is on top, which is
    // why driveLog.click rises to 2.
    EXPECT_FALSE(Press(pause->gameObject()));
    EXPECT_EQ(pauseLog.click, 1);
    EXPECT_EQ(driveLog.click, 2);

    // A higher sort order canvas is above all of this.
    Canvas* popup = MakeCanvas("Popup", 10);
    MakeButton("Ok", popup->gameObject(), {0, 0}, {300, 300});
    EXPECT_EQ(es.RaycastTop(kCentre)->name(), "Ok");
    // The list runs from topmost to lowest: the popup's Ok first, then Drive. The canvases and the
    // header carry no graphic and so add no hits, and the pause button is not under this point.
    auto hits = es.RaycastAll(kCentre);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1]->gameObject(), drive->gameObject());
}

// Front is the later sibling and covers the centre of Back. It drops out of the hit test first as
// an inactive object, then as an active one whose image is no raycast target. No frame runs here,
// so raycasts must read the current state.
TEST_F(UIEvents, InactiveObjectsAndDisabledGraphicsAreNotHit) {
    Button* back = MakeButton("Back", canvas->gameObject(), {0, 0}, {400, 400});
    Button* front = MakeButton("Front", canvas->gameObject(), {0, 0}, {200, 200});
    EXPECT_EQ(es.RaycastTop(kCentre), front->gameObject());
    front->gameObject()->SetActive(false);
    EXPECT_EQ(es.RaycastTop(kCentre), back->gameObject());
    front->gameObject()->SetActive(true);
    front->GetComponent<Image>()->SetRaycastTarget(false);
    EXPECT_EQ(es.RaycastTop(kCentre), back->gameObject());
    // Deactivating the canvas takes its children out of the hit test as well, though Back itself
    // was never switched off.
    canvas->gameObject()->SetActive(false);
    EXPECT_EQ(es.RaycastTop(kCentre), nullptr);
}

TEST_F(UIEvents, PointerOverUIIsPerFinger) {
    // The offset from the screen centre puts the button's centre at 375 + 300 = 675 and 667 + 600
    // = 1267, exactly where finger 1 touches.
    MakeButton("Pause", canvas->gameObject(), {300, 600}, {100, 100});
    TouchAt(1, {675, 1267}, PointerPhase::Began);  // on the pause button
    TouchAt(2, {100, 100}, PointerPhase::Began);   // on the road
    rt.RunFrame();
    EXPECT_TRUE(es.IsPointerOverUI(1));
    EXPECT_FALSE(es.IsPointerOverUI(2));
    // An id that never touched the screen gives false and is no error.
    EXPECT_FALSE(es.IsPointerOverUI(7));
    // Without an id one finger over UI is enough: finger 2 is on the road, and the answer is still
    // true.
    EXPECT_TRUE(es.IsPointerOverUI());
}

// No new touch is sent while Front is toggled, so the hovered object has to be worked out again
// each frame and not only when the finger moves.
TEST_F(UIEvents, HeldFingerReportsWhatIsUnderItNow) {
    Button* back = MakeButton("Back", canvas->gameObject(), {0, 0}, {400, 400});
    Button* front = MakeButton("Front", canvas->gameObject(), {0, 0}, {200, 200});
    TouchAt(1, kCentre, PointerPhase::Began);
    rt.RunFrame();
    ASSERT_NE(es.Pointer(1), nullptr);
    EXPECT_EQ(es.Pointer(1)->hovered.Get(), front->gameObject());
    // The finger rests while the element under it goes away and comes back.
    front->gameObject()->SetActive(false);
    rt.RunFrame();
    EXPECT_EQ(es.Pointer(1)->hovered.Get(), back->gameObject());
    front->gameObject()->SetActive(true);
    rt.RunFrames(2);
    EXPECT_EQ(es.Pointer(1)->hovered.Get(), front->gameObject());
    TouchAt(1, {20, 20}, PointerPhase::Moved);
    rt.RunFrame();
    // Over empty screen the pointer record still exists, as the finger is down, and only its
    // hovered object is null. The record itself disappears in the frame that handles the release.
    EXPECT_EQ(es.Pointer(1)->hovered.Get(), nullptr);
    PointerUp(1);
    rt.RunFrame();
    EXPECT_EQ(es.Pointer(1), nullptr);
}

TEST_F(UIEvents, PointerSourceFeedsThePass) {
    Button* b = MakeButton("B", canvas->gameObject(), {0, 0}, {200, 100});
    ButtonLog log(b);
    std::vector<PointerInput> touches{{0, kCentre, PointerPhase::Began}};
    // The lambda reads the vector by reference, so each edit of touches below becomes the input of
    // the next frame.
    es.SetPointerSource([&] { return touches; });
    rt.RunFrame();
    touches[0].phase = PointerPhase::Stationary;
    rt.RunFrame();
    EXPECT_EQ(log.down, 1);
    // A finger that disappears without an end is cancelled: up, no click.
    touches.clear();
    rt.RunFrame();
    EXPECT_EQ(log.up, 1);
    EXPECT_EQ(log.click, 0);
    // A tap seen only by its end still presses and clicks.
    touches = {{4, kCentre, PointerPhase::Ended}};
    rt.RunFrame();
    EXPECT_EQ(log.click, 1);
}

// Every finger holds its own press on the button, so it counts as pressed until the last one
// lifts. Finger 1 leaving must not release what finger 2 still holds.
TEST_F(UIEvents, TwoFingersOnOneButtonEachGetTheirUp) {
    Button* b = MakeButton("Drive", canvas->gameObject(), {0, 0}, {400, 400});
    ButtonLog log(b);
    TouchAt(1, kCentre, PointerPhase::Began);
    TouchAt(2, kCentre + Vector2{30, 0}, PointerPhase::Began);
    rt.RunFrame();
    EXPECT_EQ(log.down, 2);
    PointerUp(1);
    rt.RunFrame();
    EXPECT_TRUE(b->IsPressed());
    PointerUp(2);
    rt.RunFrame();
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(log.up, 2);
}

// A missing object and an inactive one both make Press return false without a click. Once Hidden
// is active again the same path works, so the earlier failure came from its inactive state.
TEST_F(UIEvents, PressByPathHandlesMissingObjects) {
    EXPECT_FALSE(Press("Canvas/Nothing"));
    Button* b = MakeButton("Hidden", canvas->gameObject(), {0, 0}, {100, 100});
    ButtonLog log(b);
    b->gameObject()->SetActive(false);
    EXPECT_FALSE(Press("Canvas/Hidden"));
    EXPECT_EQ(log.click, 0);
    b->gameObject()->SetActive(true);
    EXPECT_TRUE(Press("Canvas/Hidden", 5));
    EXPECT_EQ(log.click, 1);
}

// The tint is multiplied into the image's colour: red (1, 0, 0, 1) times the pressed (0.5, 0.5,
// 0.5, 1) gives (0.5, 0, 0, 1), and times the disabled (1, 1, 1, 0.25) gives (1, 0, 0, 0.25).
TEST_F(UIEvents, TransitionTintsTheTargetGraphic) {
    Button* b = MakeButton("B", canvas->gameObject(), {0, 0}, {200, 100});
    Image* img = b->GetComponent<Image>();
    ColorBlock colors;
    colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    colors.disabledColor = {1, 1, 1, 0.25f};
    b->SetColors(colors);
    img->SetColor({1, 0, 0, 1});
    TouchAt(1, kCentre, PointerPhase::Began);
    rt.RunFrame();
    EXPECT_EQ(img->EffectiveColor(), Color(0.5f, 0, 0, 1));
    PointerUp(1);
    rt.RunFrame();
    EXPECT_EQ(img->EffectiveColor(), Color(1, 0, 0, 1));
    b->SetInteractable(false);
    // Read without running a frame, so SetInteractable has to change the tint at once.
    EXPECT_EQ(img->EffectiveColor(), Color(1, 0, 0, 0.25f));
    EXPECT_EQ(img->color(), Color(1, 0, 0, 1));  // the image's own colour is left alone
}

// Update copies the flag at the moment it runs, and only one frame is run. If the down event came
// after Update in that frame, the copy would still be false. The flag pointer must be set before
// the frame, as Update dereferences it unchecked.
TEST_F(UIEvents, ButtonEventsArriveInTheUIPassBeforeUpdate) {
    struct Reader : Component {
        bool* flag = nullptr;
        bool seenInUpdate = false;
        void Update() override { seenInUpdate = *flag; }
    };
    Button* b = MakeButton("B", canvas->gameObject(), {0, 0}, {200, 100});
    bool held = false;
    auto sub = b->OnPointerDownAsObservable().Subscribe([&](const Rx::Unit&) { held = true; });
    auto* reader = GameObject::Create("Reader")->AddComponent<Reader>();
    reader->flag = &held;
    TouchAt(1, kCentre, PointerPhase::Began);
    rt.RunFrame();
    EXPECT_TRUE(reader->seenInUpdate);
}

// No touches are injected by hand here; the input script alone drives the button, as pointer 0.
// The press falls in frame 2, the slide off in frame 4 and the release in frame 6, outside the
// button. The tap that starts in frame 8 is over by frame 12, which gives the second down and the
// only click.
TEST_F(UIEvents, EngineTouchesDriveTheButtonsByDefault) {
    Button* b = MakeButton("Drive", canvas->gameObject(), {0, 0}, {400, 400});
    ButtonLog log(b);
    auto& script = rt.GetService<InputSystem>().Script();
    script.Press(2, kCentre);
    script.Move(4, {10, 10});
    script.Release(6);
    script.Tap(8, kCentre, 2);
    rt.RunFrames(2);
    EXPECT_EQ(log.down, 1);  // the press sampled in frame 2 reaches the button in frame 2
    EXPECT_TRUE(es.IsPointerOverUI(0));
    rt.RunFrames(2);
    EXPECT_FALSE(es.IsPointerOverUI(0));
    EXPECT_EQ(log.up, 0);  // slid off, still held
    rt.RunFrames(2);
    EXPECT_EQ(log.up, 1);
    EXPECT_EQ(log.click, 0);
    rt.RunFrames(6);
    EXPECT_EQ(log.down, 2);
    EXPECT_EQ(log.click, 1);
}
