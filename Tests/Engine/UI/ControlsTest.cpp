// Sliders (clamping, whole numbers, notify only on change, pointer mapping) and scroll views
// (drag moves content, clamped edges, normalised position, clipping, drag cancels a click).
#include "UITestUtil.h"

using namespace UITest;

namespace {
constexpr Vector2 kCentre{375, 667};

// Members are built in declaration order, so the runtime exists before MakeCanvas runs, and
// destroyed in reverse, so sub goes before the changes vector its callback writes to.
struct UISlider : testing::Test {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    Slider* slider = nullptr;
    RectTransform* fill = nullptr;
    RectTransform* handle = nullptr;
    std::vector<float> changes;
    Rx::Disposable sub;
    void SetUp() override {
        // 400 x 40 slider at the centre; its handle area and fill area are stretched over it.
        RectTransform* r = MakeRect("Slider", canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 40});
        r->gameObject()->AddComponent<Image>();
        slider = r->gameObject()->AddComponent<Slider>();
        RectTransform* fillArea = MakeRect("Fill Area", r->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        // The fill starts with both x anchors at 0, so it has no width. The slider shows its value
        // by moving these anchors, which is why the tests read anchorMin and anchorMax rather than
        // sizes.
        fill = MakeRect("Fill", fillArea->gameObject(), {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        RectTransform* area = MakeRect("Handle Slide Area", r->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        handle = MakeRect("Handle", area->gameObject(), {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {20, 0});
        slider->SetFillRect(fill);
        slider->SetHandleRect(handle);
        // Subscribing reports nothing by itself: NonInteractableSliderIgnoresPointers expects an
        // empty list without clearing it first.
        sub = slider->OnValueChangedAsObservable().Subscribe([this](const float& v) { changes.push_back(v); });
    }
};
}  // namespace

TEST_F(UISlider, ValueClampsRoundsAndNotifiesOnlyOnChange) {
    slider->SetMinValue(0.1f);
    slider->SetMaxValue(10.0f);
    // The value starts at 0, below the new minimum of 0.1, so setting the range can itself notify.
    // Clearing here keeps that out of the record.
    changes.clear();
    struct Step { bool whole; float set, expect; bool notifies; };
    // The steps depend on their order, since each starts from the value the last one left. Setting
    // 10 after 12 was clamped to 10 is no change, and neither is 40. With whole numbers on, 3.4
    // rounds to the 3 already held, 4.5 rounds up to 5, and 9.7 rounds to the 10 that 9.6 had
    // produced.
    const Step steps[] = {
        {false, 12.0f, 10.0f, true}, {false, 10.0f, 10.0f, false}, {false, 40.0f, 10.0f, false},
        {false, -3.0f, 0.1f, true},  {false, 3.2f, 3.2f, true},    {true, 3.4f, 3.0f, false},
        {true, 4.5f, 5.0f, true},    {true, 9.6f, 10.0f, true},    {true, 9.7f, 10.0f, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "set " << s.set << (s.whole ? " whole" : ""));
        // Turning whole numbers on rounds 3.2 to 3 (and says so) before the step's own set.
        if (slider->wholeNumbers() != s.whole) slider->SetWholeNumbers(s.whole);
        // Counted after the whole-number switch, so the notification for 3.2 becoming 3 is not
        // charged to the step that sets 3.4.
        size_t before = changes.size();
        slider->SetValue(s.set);
        EXPECT_FLOAT_EQ(slider->value(), s.expect);
        EXPECT_EQ(changes.size() - before, s.notifies ? 1u : 0u);
    }
}

TEST_F(UISlider, NarrowingTheRangeClampsTheValueAndNotifies) {
    slider->SetMaxValue(20.0f);
    slider->SetValue(15.0f);
    changes.clear();
    // The value 15 no longer fits under 12, so the setter pulls it down and reports the new value
    // once.
    slider->SetMaxValue(12.0f);
    EXPECT_FLOAT_EQ(slider->value(), 12.0f);
    EXPECT_EQ(changes, (std::vector<float>{12.0f}));
    // The silent setter changes the value but leaves the record at the single entry from the
    // clamp.
    slider->SetValueWithoutNotify(3.0f);
    EXPECT_FLOAT_EQ(slider->value(), 3.0f);
    EXPECT_EQ(changes.size(), 1u);
    std::vector<float> withCurrent;
    // Unlike OnValueChangedAsObservable, this stream hands a new subscriber the current value
    // first, so 3 arrives before the later change to 4.
    auto d = slider->ValueAsObservable().Subscribe([&](const float& v) { withCurrent.push_back(v); });
    slider->SetValue(4.0f);
    EXPECT_EQ(withCurrent, (std::vector<float>{3.0f, 4.0f}));
}

TEST_F(UISlider, PressAndDragOnTheHandleAreaSetTheValue) {
    slider->SetMaxValue(100.0f);
    slider->SetWholeNumbers(true);
    changes.clear();
    // The press alone sets the value, with no drag needed: (275 - 175) / 400 = 0.25, which is 25
    // on the 0..100 range. Touches take effect in the frame that follows, hence a RunFrame after
    // each one.
    TouchAt(1, {275, 667}, PointerPhase::Began);  // a quarter of the 175..575 area
    rt.RunFrame();
    EXPECT_FLOAT_EQ(slider->value(), 25.0f);
    EXPECT_NEAR(fill->anchorMax().x, 0.25f, 1e-6f);
    EXPECT_NEAR(handle->anchorMin().x, 0.25f, 1e-6f);
    // The bar covers y 647..687, so 700 is above it. The drag keeps following x: (475 - 175) / 400
    // = 0.75.
    TouchAt(1, {475, 700}, PointerPhase::Moved);  // the finger may leave the bar vertically
    rt.RunFrame();
    EXPECT_FLOAT_EQ(slider->value(), 75.0f);
    // This lies 325 px past the right end at 575, so the position is clamped to the end and gives
    // the maximum, not a value beyond it.
    TouchAt(1, {900, 700}, PointerPhase::Moved);
    rt.RunFrame();
    EXPECT_FLOAT_EQ(slider->value(), 100.0f);
    TouchAt(1, {900, 700}, PointerPhase::Ended);
    rt.RunFrame();
    // Three entries for four touches: the release at the last drag point changes nothing and so
    // reports nothing.
    EXPECT_EQ(changes, (std::vector<float>{25.0f, 75.0f, 100.0f}));
    // Right to left maps the same point the other way.
    slider->SetDirection(SliderDirection::RightToLeft);
    // The value is still 100, so the fill spans the full width. In this direction it hangs from
    // the right edge and its left anchor is the one that moves.
    EXPECT_NEAR(fill->anchorMin().x, 0.0f, 1e-6f);
    // A quarter from the left is three quarters from the right, so the value is 75 and the fill
    // begins at 1 - 0.75 = 0.25.
    TouchAt(2, {275, 667}, PointerPhase::Began);
    rt.RunFrame();
    EXPECT_FLOAT_EQ(slider->value(), 75.0f);
    EXPECT_NEAR(fill->anchorMin().x, 0.25f, 1e-6f);
}

TEST_F(UISlider, NonInteractableSliderIgnoresPointers) {
    slider->SetInteractable(false);
    // The point is inside the bar, about four fifths along, so an interactable slider would have
    // moved off 0.
    TouchAt(1, {500, 667}, PointerPhase::Began);
    rt.RunFrame();
    EXPECT_FLOAT_EQ(slider->value(), 0.0f);
    EXPECT_TRUE(changes.empty());
}

namespace {
// The content is 1800 wide in a 600 wide viewport, so it can travel 1200 px. It is anchored and
// pivoted at the top left, which makes anchoredPosition.x run from 0 at the start to -1200 at the
// far end.
struct UIScroll : testing::Test {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    ScrollView* scroll = nullptr;
    RectTransform* content = nullptr;
    std::vector<Button*> items;
    void SetUp() override {
        // A 600 x 400 horizontal shop strip at the centre (x 75..675, y 467..867) with ten
        // 180-wide items on an 1800-wide content.
        RectTransform* r = MakeRect("Shop", canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 400});
        r->gameObject()->AddComponent<Image>();
        r->gameObject()->AddComponent<RectMask>();
        scroll = r->gameObject()->AddComponent<ScrollView>();
        content = MakeRect("Content", r->gameObject(), {0, 1}, {0, 1}, {0, 1}, {0, 0}, {1800, 400});
        for (int i = 0; i < 10; ++i) {
            auto* item = MakeRect("Item" + std::to_string(i), content->gameObject(), {0, 0.5f}, {0, 0.5f},
                                  {0, 0.5f}, {i * 180.0f, 0}, {170, 300});
            item->gameObject()->AddComponent<Image>();
            items.push_back(item->gameObject()->AddComponent<Button>());
        }
        scroll->SetContent(content);
        scroll->SetHorizontal(true);
        scroll->SetVertical(false);
        // Without inertia the content stays exactly where the drag left it, so the tests can check
        // positions. The coasting test turns it back on.
        scroll->SetInertia(false);
    }
    // Plays a whole gesture with one frame per touch event, steps + 2 frames in all. The finger
    // lifts at the last moved position, so the release adds no distance of its own.
    void Drag(int finger, Vector2 from, Vector2 step, int steps) {
        TouchAt(finger, from, PointerPhase::Began);
        rt.RunFrame();
        for (int i = 1; i <= steps; ++i) {
            TouchAt(finger, from + step * static_cast<float>(i), PointerPhase::Moved);
            rt.RunFrame();
        }
        TouchAt(finger, from + step * static_cast<float>(steps), PointerPhase::Ended);
        rt.RunFrame();
    }
};
}  // namespace

TEST_F(UIScroll, DragMovesContentAndCancelsTheItemsClick) {
    ButtonLog log(items[1]);
    std::vector<Vector2> positions;
    auto sub = scroll->OnValueChangedAsObservable().Subscribe([&](const Vector2& p) { positions.push_back(p); });
    Drag(1, {340, 667}, {-50, 0}, 4);  // starts on item 1 (x 255..425), moves 200 px left
    EXPECT_NEAR(content->anchoredPosition().x, -200.0f, 1e-3f);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0.0f);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 200.0f / 1200.0f, 1e-5f);
    // One notification for each of the four moves; the press and the release move nothing.
    EXPECT_EQ(positions.size(), 4u);
    // The button still sees a matching press and release, so it can drop its pressed state. Only
    // the click is withheld.
    EXPECT_EQ(log.down, 1);
    EXPECT_EQ(log.up, 1);
    EXPECT_EQ(log.click, 0);
}

TEST_F(UIScroll, ContentIsClampedToItsEdges) {
    Drag(1, {340, 667}, {60, 0}, 5);  // towards the start: already there
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, 0.0f);
    // Asks for 2000 px of travel where 1200 exist. The finger ends far outside the viewport, and
    // the drag still carries the content to its edge.
    Drag(1, {600, 667}, {-100, 0}, 20);
    EXPECT_NEAR(content->anchoredPosition().x, -1200.0f, 1e-3f);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1.0f, 1e-6f);
    scroll->SetHorizontalNormalizedPosition(0.0f);  // the shop's Show() resets it so
    EXPECT_NEAR(content->anchoredPosition().x, 0.0f, 1e-3f);
    // Half of the 1200 px travel, so -600.
    scroll->SetHorizontalNormalizedPosition(0.5f);
    EXPECT_NEAR(content->anchoredPosition().x, -600.0f, 1e-3f);
}

TEST_F(UIScroll, ItemsOutsideTheViewportAreClippedFromHitsAndDrawing) {
    EventSystem& es = EventSystem::Current();
    // Item 5 lies at x 975..1145 on screen: outside the 75..675 viewport.
    Vector2 item5 = items[5]->GetComponent<RectTransform>()->ScreenCenter();
    // Checks clipping twice: through the event system's choice of topmost object, and then on the
    // image's own hit test.
    EXPECT_NE(es.RaycastTop(item5), items[5]->gameObject());
    EXPECT_FALSE(items[5]->GetComponent<Image>()->Raycast(item5));
    scroll->SetHorizontalNormalizedPosition(0.5f);  // now at 375..545
    item5 = items[5]->GetComponent<RectTransform>()->ScreenCenter();
    EXPECT_EQ(es.RaycastTop(item5), items[5]->gameObject());
    DrawList list;
    UIRenderer::BuildDrawList(list);
    for (const DrawQuad& q : list.quads) {
        if (&q == &list.quads.front()) continue;  // the strip's own background
        ASSERT_TRUE(q.clip.enabled);
        // The clip is the mask's screen rect, the same for each item wherever it lies. Item 3 now
        // spans x 15..185 and so crosses the left edge at 75.
        ExpectRect(q.clip.rect, 75, 467, 600, 400);
    }
}

TEST_F(UIScroll, InertiaCoastsAndStopsWithinTheEdges) {
    scroll->SetInertia(true);
    Drag(1, {600, 667}, {-60, 0}, 3);
    // Read after the release frame, so any further movement comes from coasting and not from the
    // finger.
    float released = content->anchoredPosition().x;
    EXPECT_LT(scroll->velocity().x, 0.0f);
    rt.RunFrames(5);
    EXPECT_LT(content->anchoredPosition().x, released);
    rt.RunFrames(200);
    // The velocity must reach exactly zero, not merely become small, within these 200 frames.
    EXPECT_EQ(scroll->velocity(), Vector2(0, 0));
    EXPECT_GE(content->anchoredPosition().x, -1200.0f - 1e-3f);
}

TEST(UIScrollVertical, VerticalListStartsAtTheTopAndScrollsDown) {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    RectTransform* r = MakeRect("List", canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 600});
    r->gameObject()->AddComponent<Image>();
    auto* scroll = r->gameObject()->AddComponent<ScrollView>();
    // Stretched to the list's width and hung from its top edge, so anchoredPosition.y is 0 at the
    // top and grows as the content moves up. The travel is 1500 - 600 = 900 px.
    RectTransform* content = MakeRect("Content", r->gameObject(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1500});
    scroll->SetContent(content);
    scroll->SetInertia(false);
    // The vertical position runs from 1 at the top to 0 at the bottom, so scrolling down lowers
    // it: 300 px of 900 leaves two thirds.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-6f);  // top
    TouchAt(1, {375, 500}, PointerPhase::Began);
    rt.RunFrame();
    TouchAt(1, {375, 800}, PointerPhase::Moved);  // finger moves up: content follows
    rt.RunFrame();
    PointerUp(1);
    rt.RunFrame();
    EXPECT_NEAR(content->anchoredPosition().y, 300.0f, 1e-3f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f - 300.0f / 900.0f, 1e-5f);
}
