// The safe-area adjustment of a panel on screens of several shapes, for each mode: letterbox,
// scale (inset or fit), anchors, the cap for very wide screens, and panels left alone.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

#include "Common/Device/DeviceComponents.h"
#include "Common/Device/SafeAreaRevision.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/RectTransform.h"

using Engine::Rect;
using Engine::Vector2;
using Mirth::SafeAreaRevision;
using Mirth::SafeAreaRevisionType;

namespace {

// The authored layout of the panel before the adjustment; fields not written keep these.
constexpr Vector2 kMin{0.1f, 0.2f}, kMax{0.3f, 0.4f}, kPivot{0.25f, 0.75f}, kPos{7, 9}, kSize{11, 13};

// The defaults are the authored values, so a table row that writes kPos or kSize, or leaves a
// field out, expects the component not to have touched it.
struct Layout {
    Vector2 anchorMin = kMin, anchorMax = kMax, pivot = kPivot, pos = kPos, size = kSize;
    float scale = 1.0f;
};
// The authored layout at scale 1, expected wherever the adjustment must leave the panel alone.
const Layout kUnchanged{};
// Horizontally the anchors span the parent, so a size of 0 means exactly its width. Vertically
// both anchors sit at the middle, so 750 is the full height of the strip.
const Layout kLetterBox{{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 750}, 1.0f};

// One screen, the settings of the component and the layout it must write. isLetterBox is a
// permission, not a command: the landscape notch rows set it and still get the safe-area layout,
// because their screen is not narrower than 1334:750.
struct Case {
    const char* name;
    int width, height;
    Rect safe;
    SafeAreaRevisionType type;
    bool isRevisionX, isFit, isLetterBox;
    Layout expected;
};

// Scale mode shrinks the panel evenly by safe height over screen height and moves its pivot to the
// top centre. The isFit flag decides whether the width comes from widened anchors or from an
// explicit size.
constexpr auto Scale = SafeAreaRevisionType::Scale;
// Anchor mode leaves scale, pivot, position and size alone and writes the safe area as fractions
// of the screen. For the tall phone the lower anchor is 102 / 2436 = 0.04187 and the upper (102 +
// 2202) / 2436 = 0.94581.
constexpr auto Anchor = SafeAreaRevisionType::Anchor;

// Tall phone with a notch: 1125 x 2436, insets 102 below and 132 above.
constexpr Rect kTallSafe{0, 102, 1125, 2202};
// About 0.904. In the inset form each side anchor moves outwards by half of what the scale takes
// away, (1 - 0.90394) / 2 = 0.04803, giving -0.04803 and 1.04803. In the fit form the height is
// 750 / 0.90394 = 829.70 and the width follows the screen's shape, 829.70 * 1125 / 2436 = 383.17.
constexpr float kTallS = 2202.0f / 2436.0f;
// Landscape notch phone, 2436 x 1125 (just under the widest aspect).
constexpr Rect kWideNotchSafe{132, 63, 2172, 1062};
constexpr float kWideNotchS = 1062.0f / 1125.0f;

// Letterboxing replaces the safe-area step, so the letterboxed notch phone keeps scale 1. The cap
// for wide screens comes after that step and overwrites anchors, pivot, position and size, but not
// the scale: with 1030 of 1080 pixels safe, the capped panel stays at 0.954. The cap needs an
// aspect above 1624:750, about 2.165. 2400:1080 is 2.222 and is capped, 2436:1125 is not.
const Case kCases[] = {
    {"TallNotchLetterBoxed", 1125, 2436, kTallSafe, Scale, true, false, true, kLetterBox},
    {"TallNotchScaleInset", 1125, 2436, kTallSafe, Scale, true, false, false,
     {{-0.0480296f, 0}, {1.0480296f, 1}, {0.5f, 1}, kPos, kSize, kTallS}},
    {"TallNotchScaleFit", 1125, 2436, kTallSafe, Scale, true, true, false,
     {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, kPos, {383.17439f, 829.70027f}, kTallS}},
    {"TallNotchAnchor", 1125, 2436, kTallSafe, Anchor, true, false, false,
     {{0, 0.0418719f}, {1, 0.9458128f}, kPivot, kPos, kSize, 1.0f}},
    {"TallNotchRevisionOff", 1125, 2436, kTallSafe, Scale, false, false, false, kUnchanged},
    {"Portrait16x9LetterBoxed", 1080, 1920, {0, 0, 1080, 1920}, Scale, true, false, true, kLetterBox},
    {"Portrait16x9FullSafeAreaUnchanged", 1080, 1920, {0, 0, 1080, 1920}, Scale, true, false, false, kUnchanged},
    // 16:9 is a hair narrower than 1334:750, so even the landscape screen is letterboxed.
    {"Landscape16x9LetterBoxed", 1920, 1080, {0, 0, 1920, 1080}, Anchor, true, false, true, kLetterBox},
    {"Tablet3x4LetterBoxed", 1536, 2048, {0, 0, 1536, 2048}, Scale, true, false, true, kLetterBox},
    {"Tablet3x4FullSafeAreaUnchanged", 1536, 2048, {0, 0, 1536, 2048}, Anchor, true, false, false, kUnchanged},
    {"Tablet4x3HomeIndicatorScale", 2048, 1536, {0, 40, 2048, 1496}, Scale, true, false, false,
     {{-0.0130208f, 0}, {1.0130208f, 1}, {0.5f, 1}, kPos, kSize, 1496.0f / 1536.0f}},
    {"IdealScreenUnchanged", 1334, 750, {0, 0, 1334, 750}, Scale, true, false, true, kUnchanged},
    {"LandscapeNotchScaleInset", 2436, 1125, kWideNotchSafe, Scale, true, false, true,
     {{0.0261872f, 0}, {0.9738128f, 1}, {0.5f, 1}, kPos, kSize, kWideNotchS}},
    {"LandscapeNotchScaleFit", 2436, 1125, kWideNotchSafe, Scale, true, true, true,
     {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, kPos, {1720.33898f, 794.49153f}, kWideNotchS}},
    {"LandscapeNotchAnchor", 2436, 1125, kWideNotchSafe, Anchor, true, false, true,
     {{0.0541872f, 0.056f}, {0.9458128f, 1}, kPivot, kPos, kSize, 1.0f}},
    // Wider than 1624:750: capped to the widest layout, centred, after the safe-area step.
    {"VeryWideCutOutCapped", 2400, 1080, {80, 0, 2240, 1080}, Scale, true, false, true,
     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1624, 750}, 1.0f}},
    {"VeryWideShortSafeAreaKeepsScale", 2400, 1080, {0, 50, 2400, 1030}, Scale, true, false, true,
     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1624, 750}, 1030.0f / 1080.0f}},
    {"VeryWideFullSafeAreaCapped", 2400, 1080, {0, 0, 2400, 1080}, Anchor, true, false, true,
     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1624, 750}, 1.0f}},
    // A platform that reports no safe area must not shrink the panel to nothing.
    {"EmptySafeAreaIgnored", 1334, 750, {0, 0, 0, 0}, Scale, true, false, true, kUnchanged},
};

// GoogleTest finds this function through the namespace of Case and prints the row's name in a
// failure instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SafeAreaRevisionTest : public ::testing::TestWithParam<Case> {};

// The tolerance allows for the rounded decimals in the table. The label tells which of the five
// vectors of a row was wrong.
void ExpectVec(const Vector2& got, const Vector2& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what << ".x";
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what << ".y";
}

TEST_P(SafeAreaRevisionTest, WritesTheLayoutForTheScreen) {
    const Case& c = GetParam();
    Engine::Runtime rt;
    Engine::Screen::SetSize(c.width, c.height);
    Engine::Screen::SetSafeArea(c.safe);
    auto* canvas = Engine::GameObject::Create("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    auto* panel = Engine::GameObject::Create("Panel", canvas->transform());
    auto* rect = panel->AddComponent<Engine::UI::RectTransform>();
    // The authored values are five distinct pairs and differ from anything the adjustment writes,
    // so a field left alone can be told from one that was set.
    rect->SetAnchors(kMin, kMax);
    rect->SetPivot(kPivot);
    rect->SetAnchoredPosition(kPos);
    rect->SetSizeDelta(kSize);
    auto* revision = panel->AddComponent<SafeAreaRevision>();
    // The settings must be in place before the first frame, since the component reads them when it
    // starts and does not look again.
    revision->revisionType = c.type;
    revision->isRevisionX = c.isRevisionX;
    revision->isFit = c.isFit;
    revision->isLetterBox = c.isLetterBox;
    rt.RunFrames(1);

    const Layout& e = c.expected;
    ExpectVec(rect->anchorMin(), e.anchorMin, "anchorMin");
    ExpectVec(rect->anchorMax(), e.anchorMax, "anchorMax");
    ExpectVec(rect->pivot(), e.pivot, "pivot");
    ExpectVec(rect->anchoredPosition(), e.pos, "anchoredPosition");
    ExpectVec(rect->sizeDelta(), e.size, "sizeDelta");
    // The scale goes to all three axes, z included.
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(rect->localScale()[axis], e.scale, 1e-5f) << "scale " << axis;

    // It runs once, when it starts: a later screen change is left to whoever asks again.
    Engine::Screen::SetSize(750, 1334);
    // The new screen is narrower than 1334:750. If the component ran again, a row with
    // letterboxing on would now get a size of 0 by 750, and the comparison below would show it.
    rt.RunFrames(1);
    ExpectVec(rect->sizeDelta(), e.size, "sizeDelta after a later frame");
}

// Each table row becomes a test of its own. GoogleTest requires the names to be unique and made of
// letters, digits and underscores, which binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Screens, SafeAreaRevisionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeAreaRevisionLetterBox, PortraitPanelBecomesACentredStrip750UnitsHigh) {
    Engine::Runtime rt;  // the headless 750 x 1334 portrait screen
    auto* canvas = Engine::GameObject::Create("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    auto* panel = Engine::GameObject::Create("Panel", canvas->transform());
    auto* rect = panel->AddComponent<Engine::UI::RectTransform>();
    // The panel starts stretched over the whole screen, 1334 units high, so a component that did
    // nothing would fail the height check. Its settings stay at their defaults.
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetSizeDelta({0, 0});
    panel->AddComponent<SafeAreaRevision>();
    rt.RunFrames(1);
    // The canvas matches the 750 width, so one unit is one pixel here.
    const Rect r = rect->ScreenRect();
    EXPECT_NEAR(r.x, 0, 1e-3);
    EXPECT_NEAR(r.width, 750, 1e-3);
    EXPECT_NEAR(r.height, 750, 1e-3);
    // Checks the centre instead of the edge: the strip begins at (1334 - 750) / 2 = 292, and 292 +
    // 375 = 667 is half the screen height.
    EXPECT_NEAR(r.y + r.height / 2, 1334 / 2.0, 1e-3);
}

TEST(SafeAreaRevisionTemplate, PanelsCarryItWithTheirSettings) {
    Engine::Runtime rt;
    Mirth::RegisterDeviceComponents();
    // All four settings are the opposite of their defaults, so one that the template reader
    // ignored would show.
    auto json = nlohmann::json::parse(R"({ "name": "Panel", "components": [
        { "type": "RectTransform" },
        { "type": "Mirth.SafeAreaRevision", "revisionType": "Anchor", "isRevisionX": false,
          "isFit": true, "isLetterBox": false } ] })");
    std::string error;
    auto tpl = Engine::Templates::Parse(json, "test/Panel", &error);
    ASSERT_TRUE(tpl) << error;
    auto* root = Engine::Templates::Instantiate(*tpl, nullptr, &error);
    ASSERT_TRUE(root) << error;
    auto* revision = root->GetComponent<SafeAreaRevision>();
    ASSERT_TRUE(revision);
    EXPECT_EQ(revision->revisionType, Anchor);
    EXPECT_FALSE(revision->isRevisionX);
    EXPECT_TRUE(revision->isFit);
    EXPECT_FALSE(revision->isLetterBox);

    // No setting is written here, so the values below are the component's own defaults, which
    // templates rely on when they leave a setting out.
    auto defaults = Engine::Templates::Parse(
        nlohmann::json::parse(R"({ "name": "P", "components": [ { "type": "Mirth.SafeAreaRevision" } ] })"),
        "test/Defaults", &error);
    ASSERT_TRUE(defaults) << error;
    auto* d = Engine::Templates::Instantiate(*defaults, nullptr, &error)->GetComponent<SafeAreaRevision>();
    EXPECT_EQ(d->revisionType, Scale);
    EXPECT_TRUE(d->isRevisionX);
    EXPECT_FALSE(d->isFit);
    EXPECT_TRUE(d->isLetterBox);

    // An unknown mode must already fail in Parse, before any object is created, and the message
    // must name the setting at fault.
    auto bad = Engine::Templates::Parse(
        nlohmann::json::parse(R"({ "name": "P", "components": [
            { "type": "Mirth.SafeAreaRevision", "revisionType": "Stretch" } ] })"),
        "test/Bad", &error);
    EXPECT_FALSE(bad);
    EXPECT_NE(error.find("revisionType"), std::string::npos) << error;
}

}  // namespace
