// The pure parts of the platform layer: letterboxing, frame timing, device stand-ins, and the
// window loop under SDL's offscreen driver (a window that is never shown).
#include <gtest/gtest.h>

#include <SDL.h>

#include <imgui.h>

#include "Engine/Core/Runtime.h"
#include "Engine/DebugGui/DebugGui.h"
#include "Engine/Platform/Device.h"
#include "Engine/Input/Input.h"
#include "Engine/Platform/InputBridge.h"
#include "Engine/Platform/Platform.h"

using namespace Engine;

namespace {

TEST(Letterbox, KeepsNineBySixteenCentredInWholePixels) {
    struct Case {
        int w, h;
        Rect expected;
    };
    const Case cases[] = {
        {450, 800, {0, 0, 450, 800}},       // exact
        {900, 800, {225, 0, 450, 800}},     // wide: bars left and right
        {450, 1000, {0, 100, 450, 800}},    // tall: bars top and bottom
        {1080, 1920, {0, 0, 1080, 1920}},   // high-DPI drawable
        {1921, 1080, {657, 0, 607, 1080}},  // landscape, odd width: floor, centred
        {0, 800, {0, 0, 0, 0}},             // minimised
    };
    for (const Case& c : cases) {
        Rect r = Platform::LetterboxRect(c.w, c.h);
        EXPECT_EQ(r, c.expected) << c.w << "x" << c.h << " -> " << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_LE(r.x + r.width, static_cast<float>(c.w));
        EXPECT_LE(r.y + r.height, static_cast<float>(c.h));
    }
}

TEST(FrameClock, QuantisesCarriesClampsAndResets) {
    Platform::FrameClock clock;
    EXPECT_EQ(clock.Tick(10.0), FrameTicks30) << "first frame is nominal";
    // 60 Hz readings: 50 ticks each, no drift over many frames.
    int64_t sum = 0;
    for (int i = 1; i <= 600; ++i) sum += clock.Tick(10.0 + i / 60.0);
    EXPECT_EQ(sum, 30000);
    // A frame of 1/7000 s is under a tick: it carries over instead of vanishing.
    double t = 20.0;
    clock.Reset();
    clock.Tick(t);
    int64_t small = 0;
    for (int i = 1; i <= 70; ++i) small += clock.Tick(t + i / 7000.0);
    EXPECT_EQ(small, 30);
    // A stall is clamped and its excess dropped.
    EXPECT_EQ(clock.Tick(t + 5.0), MaxFrameTicks);
    EXPECT_EQ(clock.Tick(t + 5.0 + 1.0 / 30.0), 100);
    // After a pause, the gap is not counted.
    clock.Reset();
    EXPECT_EQ(clock.Tick(t + 100.0), FrameTicks30);
}

TEST(Device, HeadlessStandInsRecordAndRefuseUnsafeLinks) {
    Device::Reset();
    EXPECT_EQ(Device::graphicsDeviceName(), "headless");
    EXPECT_TRUE(Device::OpenURL("https://example.com/terms?a=1"));
    EXPECT_TRUE(Device::OpenURL("mailto:support@example.com"));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "example.com", "https://a\n--x"})
        EXPECT_FALSE(Device::OpenURL(bad)) << bad;
    EXPECT_EQ(Device::openedURLs().size(), 2u);
    EXPECT_TRUE(Device::SetClipboardText("ID 1234"));
    EXPECT_EQ(Device::GetClipboardText(), "ID 1234");
    Device::Vibrate(50);
    EXPECT_EQ(Device::vibrations(), std::vector<int>{50});
    Device::Reset();
}

TEST(App, LoopRunsFramesSyncsTheScreenAndEndsOnClose) {
    // The offscreen driver gives a real GL window that no display shows.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    Runtime rt;
    Platform::App app;
    Platform::AppConfig config;
    config.width = 300;  // wider than 9:16 -> bars left and right
    config.height = 400;
    config.debugGui = true;
    config.fps = 1000;  // keep the test fast; the cap itself is a timing matter
    ASSERT_TRUE(app.Open(config));
    EXPECT_NE(Device::graphicsDeviceName(), "headless");
    int quits = 0;
    std::vector<bool> focus;
    app.callbacks.onQuit = [&] { ++quits; };
    app.callbacks.onFocusChanged = [&](bool f) { focus.push_back(f); };
    int events = 0;
    app.AddEventListener([&](const SDL_Event& e) {
        if (e.type == SDL_USEREVENT) ++events;
    });

    int guiCalls = 0;
    DebugGui::Id gui = DebugGui::AddWindow("Stats", [&] {
        ++guiCalls;
        ImGui::Text("frame %d", guiCalls);
    });
    EXPECT_TRUE(app.Step(rt));
    EXPECT_EQ(rt.clock().frameCount, 1);
    EXPECT_TRUE(DebugGui::Active());
    EXPECT_EQ(guiCalls, 1) << "the debug GUI pass runs with a window";
    DebugGui::Remove(gui);
    EXPECT_EQ(rt.screen().height, 400);
    EXPECT_EQ(rt.screen().width, 225);
    EXPECT_EQ(app.playArea().x, 37.0f);
    // A click at the window's bottom-left of the play area is screen (0, 0).
    Vector2 s = app.WindowToScreen(37.0f, 400.0f);
    EXPECT_NEAR(s.x, 0.0f, 1e-4f);
    EXPECT_NEAR(s.y, 0.0f, 1e-4f);

    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&lost);
    EXPECT_TRUE(app.Step(rt));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(focus, std::vector<bool>{false});
    EXPECT_FALSE(app.focused());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(app.Step(rt));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(app.Run(rt), 0) << "a closed loop returns at once";
    EXPECT_EQ(quits, 1) << "the quit callback runs once";
    app.Close();
    EXPECT_EQ(Device::graphicsDeviceName(), "headless");
    EXPECT_FALSE(DebugGui::Active());
}

TEST(Headless, FixedFramesOnTheVirtualScreen) {
    Runtime rt;
    Platform::RunHeadless(rt, 30);
    EXPECT_EQ(rt.clock().frameCount, 30);
    EXPECT_EQ(rt.clock().unscaledTicks, 3000);
    EXPECT_EQ(rt.screen().width, 750);
    EXPECT_EQ(rt.screen().height, 1334);
}

}  // namespace

TEST(App, MouseEventsBecomeTouchesInThePlayArea) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    Runtime rt;
    Platform::App app;
    Platform::AppConfig config;
    config.width = 300;  // bars of 37 points left and right of a 225 x 400 play area
    config.height = 400;
    config.debugGui = false;
    config.fps = 1000;
    ASSERT_TRUE(app.Open(config));
    Platform::ConnectTouchInput(app, rt);
    auto push = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.which = 0;
        SDL_PushEvent(&e);
    };
    push(SDL_MOUSEBUTTONDOWN, 37 + 45, 100);  // 45 points into the play area, 100 from the top
    ASSERT_TRUE(app.Step(rt));
    const auto& down = rt.GetService<InputSystem>().Touches();
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].fingerId, 0);
    EXPECT_EQ(down[0].phase, TouchPhase::Began);
    EXPECT_NEAR(down[0].position.x, 45.0f, 1e-3f);
    EXPECT_NEAR(down[0].position.y, 300.0f, 1e-3f);
    push(SDL_MOUSEBUTTONUP, 37 + 45, 100);
    ASSERT_TRUE(app.Step(rt));
    ASSERT_EQ(rt.GetService<InputSystem>().Touches().size(), 1u);
    EXPECT_EQ(rt.GetService<InputSystem>().Touches()[0].phase, TouchPhase::Ended);
    app.Close();
}
