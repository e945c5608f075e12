// The drive button in a real window: SDL mouse events through the platform's input bridge and
// the letterboxed play area reach the full-screen drive button.
#include <gtest/gtest.h>

#include <SDL.h>

#include "Engine/Platform/InputBridge.h"
#include "Engine/Platform/Platform.h"
#include "Tests/Game/Scene/GameFixture.h"

using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;

namespace {
void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}
}  // namespace

TEST(WindowedDrive, HoldingTheMouseHoldsTheDriveButton) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    GameFixtureOptions o;
    o.scene.mapTemplate.clear();
    o.doubles = {.taxi = true};
    GameFixture game(o);
    Engine::Platform::App app;
    Engine::Platform::AppConfig config;
    config.width = 540;  // wider than 9:16: the play area has bars left and right
    config.height = 800;
    config.debugGui = false;
    config.fps = 1000;
    ASSERT_TRUE(app.Open(config));
    Engine::Platform::ConnectTouchInput(app, game.runtime());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Step(game.runtime()));
    EXPECT_FALSE(game.info().IsPushBrakeButton());

    PushMouse(SDL_MOUSEBUTTONDOWN, 270, 500);  // middle of the window, below the header
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Step(game.runtime()));
    EXPECT_TRUE(game.info().IsPushBrakeButton());
    PushMouse(SDL_MOUSEBUTTONUP, 20, 500);  // released over the bar, off the button
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Step(game.runtime()));
    EXPECT_FALSE(game.info().IsPushBrakeButton());
    app.Close();
}
