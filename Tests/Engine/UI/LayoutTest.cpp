// Rect layout: anchors, pivots and offsets under the canvas scaler on two screens, safe-area
// panels, screen-point placement, and scale/rotation taken from the Transform.
#include "UITestUtil.h"

using namespace UITest;

namespace {
// Positions and sizes are in canvas units, while the expected rects are in screen pixels, measured
// from the bottom left corner with y going up. The size is added to the distance between the
// anchors, so a negative one insets a stretched element.
struct LayoutCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, pos, size;
    Rect onReference;  // 750 x 1334, scale 1
    Rect onTall;       // 1125 x 2436, scale 1.5 (width matched)
};

// TopLeftCorner on the tall screen: the canvas is 2436 / 1.5 = 1624 units high, so the bottom edge
// is at 1624 - 30 - 100 = 1494 units, or 2241 px. BottomStretch: 750 - 40 = 710 units wide, or
// 1065 px, with 20 units left on each side.
const LayoutCase kCases[] = {
    {"TopLeftCorner", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 100}, {20, 1204, 200, 100}, {30, 2241, 300, 150}},
    {"BottomStretch", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-40, 80}, {20, 10, 710, 80}, {30, 15, 1065, 120}},
    {"CentreOffset", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, -50}, {60, 60}, {445, 587, 60, 60},
     {667.5f, 1098, 90, 90}},
    {"FullStretchInset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -100}, {50, 50, 650, 1234},
     {75, 75, 975, 2286}},
};
}  // namespace

// The screen is resized while the element exists and no frame runs in between, so scaleFactor and
// ScreenRect have to follow the new size by themselves. A new Runtime per case brings back the
// reference screen for the first check.
TEST(UILayout, AnchorsPivotsAndOffsetsOnTwoScreens) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Runtime rt;
        Canvas* canvas = MakeCanvas();
        RectTransform* r = MakeRect("E", canvas->gameObject(), c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
        ExpectRect(r->ScreenRect(), c.onReference.x, c.onReference.y, c.onReference.width, c.onReference.height);
        Screen::SetSize(1125, 2436);
        EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.5f);
        ExpectRect(r->ScreenRect(), c.onTall.x, c.onTall.y, c.onTall.width, c.onTall.height);
    }
}

// The panel is inset by 50 units, so its top right corner is at (700, 1284), and the 50 unit badge
// hanging from that corner starts at (650, 1234). Anchoring to the canvas instead would give (700,
// 1284).
TEST(UILayout, NestedElementFollowsItsParentsRect) {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    RectTransform* panel = MakeRect("Panel", canvas->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -100});
    RectTransform* badge = MakeRect("Badge", panel->gameObject(), {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50});
    ExpectRect(badge->ScreenRect(), 650, 1234, 50, 50);
    Screen::SetSize(1125, 2436);
    ExpectRect(badge->ScreenRect(), 975, 2286, 75, 75);
    // The canvas itself covers the screen.
    ExpectRect(canvas->GetComponent<RectTransform>()->ScreenRect(), 0, 0, 1125, 2436);
}

TEST(UILayout, ScalerMatchesWidthHeightOrABlend) {
    struct Case { int w, h; float match, expected; };
    const Case cases[] = {
        {750, 1334, 0.0f, 1.0f},  {750, 1334, 1.0f, 1.0f},  {1500, 2668, 0.5f, 2.0f},
        {1500, 1334, 0.0f, 2.0f}, {1500, 1334, 1.0f, 1.0f}, {1500, 1334, 0.5f, std::sqrt(2.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " match " << c.match);
        Runtime rt(RuntimeSettings{1, c.w, c.h});
        Canvas* canvas = MakeCanvas();
        canvas->SetMatchWidthOrHeight(c.match);
        EXPECT_NEAR(canvas->scaleFactor(), c.expected, 1e-5f);
        Rect r = canvas->rect();
        // The canvas rect is in units, so multiplying by the scale must give back the screen width
        // in pixels.
        EXPECT_NEAR(r.width * c.expected, static_cast<float>(c.w), 1e-2f);
    }
    Runtime rt;
    Canvas* fixed = MakeCanvas();
    fixed->SetScaleMode(ScaleMode::ConstantPixelSize);
    fixed->SetConstantScaleFactor(3.0f);
    EXPECT_FLOAT_EQ(fixed->scaleFactor(), 3.0f);
}

TEST(UILayout, PanelAnchoredToTheSafeAreaCoversExactlyIt) {
    Runtime rt(RuntimeSettings{1, 1125, 2436});
    Screen::SetSafeArea({0, 102, 1125, 2202});  // notch 132 px at the top, bar 102 px below
    Canvas* canvas = MakeCanvas();
    // The anchors are the safe area as fractions of the screen, here y from 102 / 2436 to 2304 /
    // 2436, so a panel with no offsets fits it at any canvas scale. They are returned as plain
    // values, so the safe area has to be set first.
    auto [mn, mx] = SafeAreaAnchors();
    RectTransform* safe = MakeRect("Safe", canvas->gameObject(), mn, mx, {0.5f, 0.5f}, {0, 0}, {0, 0});
    ExpectRect(safe->ScreenRect(), 0, 102, 1125, 2202, 1e-2f);
    // A header strip at the top of the safe panel sits below the notch.
    RectTransform* header = MakeRect("Header", safe->gameObject(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 100});
    Rect h = header->ScreenRect();
    EXPECT_NEAR(h.y + h.height, 2436.0f - 132.0f, 1e-2f);
    EXPECT_NEAR(h.height, 150.0f, 1e-3f);  // 100 units at scale 1.5
}

TEST(UILayout, SetScreenPositionPlacesThePivotWhateverTheScales) {
    Runtime rt(RuntimeSettings{1, 1125, 2436});
    Canvas* canvas = MakeCanvas();
    RectTransform* group = MakeRect("Group", canvas->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {13, -7}, {-20, -20});
    // The group's own scale of 2 comes on top of the canvas scale of 1.5, so one label unit is 3
    // px. Offsets, anchors and pivot are uneven on purpose: setting the position has to undo all
    // of them.
    group->SetLocalScale({2, 2, 1});
    RectTransform* label = MakeRect("Label", group->gameObject(), {0.2f, 0.7f}, {0.2f, 0.7f}, {0.5f, 0}, {5, 5}, {80, 30});
    label->SetScreenPosition({300, 400});
    Vector2 p = label->ScreenPosition();
    EXPECT_NEAR(p.x, 300.0f, 1e-3f);
    EXPECT_NEAR(p.y, 400.0f, 1e-3f);
    // The pivot (bottom centre) is there: the label's rect grows up from it, scaled 1.5 * 2.
    Rect r = label->ScreenRect();
    EXPECT_NEAR(r.y, 400.0f, 1e-3f);
    EXPECT_NEAR(r.width, 80.0f * 3.0f, 1e-3f);
}

TEST(UILayout, ScaleAndRotationComeFromTheTransform) {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    RectTransform* r = MakeRect("Bar", canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 50});
    r->transform()->SetLocalScale({1.25f, 1.25f, 1});
    // Scaling works around the central pivot: 200 x 50 becomes 250 x 62.5, half of it on each side
    // of (375, 667).
    ExpectRect(r->ScreenRect(), 375 - 125, 667 - 31.25f, 250, 62.5f);
    r->transform()->SetLocalScale({1, 1, 1});
    r->SetLocalRotationZ(90.0f);
    // After a quarter turn the bounds swap to 50 x 200. The hit test follows the turned shape: 90
    // px up is within the half length of 100, while 90 px to the side is past the half thickness
    // of 25.
    ExpectRect(r->ScreenRect(), 375 - 25, 667 - 100, 50, 200, 1e-2f);
    EXPECT_TRUE(r->ContainsScreenPoint({375, 667 + 90}));
    EXPECT_FALSE(r->ContainsScreenPoint({375 + 90, 667}));
}

// The anchors already span the 750 unit canvas, so a width of 700 is stored as a size delta of 700
// - 750 = -50. Axis 0 is the horizontal one.
TEST(UILayout, SizeWithCurrentAnchorsKeepsStretching) {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    RectTransform* r = MakeRect("Row", canvas->gameObject(), {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 40});
    r->SetSizeWithCurrentAnchors(0, 700);
    EXPECT_FLOAT_EQ(r->sizeDelta().x, -50.0f);
    EXPECT_FLOAT_EQ(r->rect().width, 700.0f);
}
