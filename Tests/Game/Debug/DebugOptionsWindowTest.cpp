// The debug options panel in a real window (SDL's offscreen video driver, the debug GUI on):
// F1 through the window's event path shows the panel, which the debug GUI then draws, and F1
// again hides it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <memory>

#include "Engine/Platform/Platform.h"
#include "Framework/Core/BasicConfig.h"
#include "Game/Debug/DebugOptionsPanel.h"
#include "Game/Debug/SROptions.h"
#include "Tests/Game/Scene/GameFixture.h"

using Mirth::Game::DebugOptionsPanel;
using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;

namespace {
// Queues a made-up key press in SDL's own event queue, so the key reaches the window the way a
// real one would, when the app next takes its events. The rest of the event stays zero: no
// modifiers, no repeat.
void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}
}  // namespace

TEST(DebugOptionsWindow, F1ShowsAndHidesThePanelThatTheDebugGuiDraws) {
    // The override priority beats an SDL_VIDEODRIVER environment variable, and the hint has to be
    // in place before SDL's video starts, hence before Open.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    auto config = std::make_shared<QK::BasicConfig>();
    config->isDebugMode = true;
    QK::BasicConfig::Override(config);
    {
        GameFixtureOptions o;
        o.scene.mapTemplate.clear();
        o.doubles = {.taxi = true, .passengers = true, .advertisement = true};
        GameFixture game(o);
        Engine::Platform::App app;
        Engine::Platform::AppConfig appConfig;
        appConfig.fps = 1000;
        ASSERT_TRUE(app.Open(appConfig));
        SROptions::OnStartup();
        ASSERT_TRUE(DebugOptionsPanel::ListenForKey(app));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Step(game.runtime()));
        EXPECT_FALSE(DebugOptionsPanel::IsVisible());
        // ImGui counts here the windows drawn in its last frame. Zero before the key press means
        // that a later count of one or more is owed to the panel.
        EXPECT_EQ(ImGui::GetIO().MetricsRenderWindows, 0);

        PushKey(SDLK_F1);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Step(game.runtime()));
        EXPECT_TRUE(DebugOptionsPanel::IsVisible());
        EXPECT_GE(ImGui::GetIO().MetricsRenderWindows, 1) << "the panel was drawn";

        PushKey(SDLK_F1);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Step(game.runtime()));
        EXPECT_FALSE(DebugOptionsPanel::IsVisible());
        app.Close();
    }
    // Panel and config are process-wide, so they are put back after the block has destroyed the
    // game and the app.
    DebugOptionsPanel::ResetForTests();
    QK::BasicConfig::Drop();
}
