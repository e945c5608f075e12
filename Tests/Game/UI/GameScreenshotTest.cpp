// The real game scene drawn offscreen on a 450 x 800 phone screen with a notch, played by the bot,
// in each camera layout: the taxi's yellow fills a patch around its projected point that is at
// least 8 % of the screen's width long, the delivery badge stays beside it, and the header's
// coin count sits inside the safe area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Audio/Audio.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Render/Camera.h"
#include "Engine/Render/GLBackend.h"
#include "Engine/UI/RectTransform.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/HeadlessRun.h"
#include "Tests/Support/UiPaths.h"

using namespace Mirth::Game;

namespace {

namespace UiPath = Mirth::Testing::UiPath;

constexpr int W = 450, H = 800;

struct Shot {
    std::vector<uint8_t> px;
    bool IsTaxiYellow(int x, int y) const {
        if (x < 0 || y < 0 || x >= W || y >= H) return false;
        const uint8_t* p = &px[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
        return p[0] > 190 && p[1] > 140 && p[2] < 90 && p[0] - p[2] > 120;
    }
};

void CheckLayout(GameSceneCommonInfo::CameraAngle layout) {
    Engine::Audio::UseNullBackend();
    Engine::Runtime rt(Engine::RuntimeSettings{.seed = 1, .screenWidth = W, .screenHeight = H});
    GameSceneCommonInfo::Instance()->cameraMode = layout;
    Engine::Platform::OffscreenSurface surface;
    if (!surface.Create(W, H)) GTEST_SKIP() << "no offscreen GL context";
    Engine::ScreenState& screen = rt.screen();
    screen.safeArea = Engine::Rect{0, 30, W, H - 30 - 60};  // a notch at the top, a bar at the bottom
    RegisterGameScene(rt.scenes(), {});
    rt.scenes().LoadSceneNow(GameSceneName);
    Bot bot(BotKind::Reckless);
    for (int f = 0; f < 150; ++f) {  // the count-down, then a few seconds up the first avenue
        bot.Step(rt);
        rt.RunFrame(Engine::FrameTicks30);
    }
    surface.Render(rt);
    Shot shot;
    int w = 0, h = 0;
    ASSERT_TRUE(Engine::Render::ReadPixels(shot.px, w, h));
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);

    GameSceneObjects o = FindGameScene();
    ASSERT_TRUE(o.taxi && o.taxi->CharacterTransform());
    Engine::Camera* camera = Engine::Camera::main();
    ASSERT_NE(camera, nullptr);
    Engine::Vector3 at = camera->WorldToScreenPoint(o.taxi->CharacterTransform()->position());
    ASSERT_GT(at.z, 0.0f) << "the taxi is in front of the camera";
    const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
    EXPECT_GT(cx, 0);
    EXPECT_LT(cx, W);
    EXPECT_GT(cy, 0);
    EXPECT_LT(cy, H);
    // The yellow patch around the projected point, and how far it reaches.
    const int reach = W / 8;
    int minX = W, maxX = -1, minY = H, maxY = -1, count = 0;
    for (int y = cy - reach; y <= cy + reach; ++y)
        for (int x = cx - reach; x <= cx + reach; ++x)
            if (shot.IsTaxiYellow(x, y)) {
                ++count;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GT(count, 0) << "no taxi yellow around (" << cx << ", " << cy << ")";
    const float length = std::hypot(static_cast<float>(maxX - minX), static_cast<float>(maxY - minY));
    EXPECT_GE(length, 0.08f * W) << "the taxi is drawn " << length << " px long";
    EXPECT_GE(count, 150) << "yellow pixels of the taxi";

    // The delivery badge rides beside the taxi, clear of the yellow patch.
    o.canvas->FollowingTaxiPenaltyTimerUI().Show();
    rt.RunFrame(Engine::FrameTicks30);
    Engine::GameObject* badge = Engine::GameObject::Find("GameSceneCanvas/FollowingTimer/Badge");
    ASSERT_NE(badge, nullptr);
    ASSERT_TRUE(badge->activeInHierarchy());
    Engine::Vector3 now = camera->WorldToScreenPoint(o.taxi->CharacterTransform()->position());
    Engine::Rect b = badge->GetComponent<Engine::UI::RectTransform>()->ScreenRect();
    EXPECT_FALSE(now.x >= b.x && now.x <= b.x + b.width && now.y >= b.y && now.y <= b.y + b.height)
        << "the badge covers the taxi's centre";
    const float nearestX = std::clamp(now.x, b.x, b.x + b.width), nearestY = std::clamp(now.y, b.y, b.y + b.height);
    EXPECT_GE(std::hypot(now.x - nearestX, now.y - nearestY), 0.25f * length) << "the badge touches the taxi";

    // The coin count and the pause button inside the safe area.
    for (const char* path : {"GameSceneCanvas/Header/Bar/Coins/Score", UiPath::kPause}) {
        Engine::GameObject* g = Engine::GameObject::Find(path);
        ASSERT_NE(g, nullptr) << path;
        Engine::Rect r = g->GetComponent<Engine::UI::RectTransform>()->ScreenRect();
        EXPECT_GE(r.x, screen.safeArea.x) << path;
        EXPECT_GE(r.y, screen.safeArea.y) << path;
        EXPECT_LE(r.x + r.width, screen.safeArea.x + screen.safeArea.width) << path;
        EXPECT_LE(r.y + r.height, screen.safeArea.y + screen.safeArea.height) << path;
    }
}

TEST(GameScreenshotTest, TheTaxiReadsAtItsPlaceAndTheCoinsStayInsideTheSafeAreaInEveryLayout) {
    using Angle = GameSceneCommonInfo::CameraAngle;
    for (Angle layout : {Angle::Diagonal, Angle::Vertical, Angle::Horizontal}) {
        SCOPED_TRACE(static_cast<int>(layout));
        CheckLayout(layout);
        if (HasFatalFailure() || IsSkipped()) break;
    }
    GameSceneCommonInfo::Instance()->cameraMode = Angle::Diagonal;
}

}  // namespace
