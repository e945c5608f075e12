// Renders the debug menu offscreen for a look at its layout, in debug mode:
//   debug-menu-shot <closed|page1|page2|page3|options> out.png
// The game scene is the app's; the debug button and the page button are pressed by object path.
// "options" shows the debug options panel in a window on SDL's offscreen video driver.
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Common/Save/SaveDataManager.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Render/GLBackend.h"
#include "Engine/UI/Button.h"
#include "Framework/Core/BasicConfig.h"
#include "Game/Debug/DebugManager.h"
#include "Game/Debug/DebugOptionsPanel.h"
#include "Game/Debug/SROptions.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/GameSceneBuilder.h"

using namespace Mirth::Game;
using Phase = GameSceneEnums::Phase;

// Plays the game scene with debug mode forced on and saves one picture of the debug menu in the
// state named on the command line. The configuration and the save record are put in place before
// the scene is loaded, since building the scene depends on them. For the page states an
// end-of-frame hook clicks the menu open once the run is under way; the options state steps a
// platform app instead and captures its window. The exit code is 2 for wrong arguments and 1 when
// something could not be built, opened or saved.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <closed|page1|page2|page3|options> out.png\n", argv[0]);
        return 2;
    }
    const std::string state = argv[1];
    int pageClicks = 0;
    if (state == "page2") pageClicks = 1;
    if (state == "page3") pageClicks = 2;
    const bool open = state != "closed" && state != "options";

    // A copy of the current configuration is changed and installed, so the other settings keep
    // their values.
    auto config = std::make_shared<QK::BasicConfig>(QK::BasicConfig::Instance());
    config->isDebugMode = true;
    QK::BasicConfig::Override(config);
    Engine::Audio::UseNullBackend();
    Engine::Runtime rt(Engine::RuntimeSettings{.seed = 1, .screenWidth = 450, .screenHeight = 800});
    // A record in memory only (no preference folder is opened, nothing is written).
    Mirth::Common::Save::SaveDataManager::SetSaveData(Mirth::Common::Save::TaxiJsonSaveData::Default());
    RegisterGameScene(rt.scenes(), {});
    rt.scenes().LoadSceneNow(GameSceneName);
    Engine::GameObject* menuObject = Engine::GameObject::Find("GameSceneCanvas/DebugMenu");
    DebugManager* menu = menuObject ? menuObject->GetComponent<DebugManager>() : nullptr;
    if (!menu) {
        std::fprintf(stderr, "the debug menu was not built\n");
        return 1;
    }
    auto& info = *GameSceneCommonInfo::Instance();
    // Holds -1 until the phase is first seen as Game, then the number of that frame.
    int64_t drivingSince = -1;
    bool pressed = false;
    rt.AddHook(Engine::Phase::EndOfFrame, 0, [&] {
        if (drivingSince < 0 && info.Phase().Value() == Phase::Game) drivingSince = rt.clock().frameCount;
        // The clicks wait for 30 frames of driving; the pressed flag lets them happen once, as
        // another click on the page button would turn the page further.
        if (!open || pressed || drivingSince < 0 || rt.clock().frameCount < drivingSince + 30) return;
        pressed = true;
        menu->debugButton->Click();
        for (int i = 0; i < pageClicks; ++i) menu->nextButton->Click();
    });
    if (state == "options") {
        // SDL picks its video driver when the app opens, so the hint comes first; the override
        // priority beats a driver named in the environment.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        Engine::Platform::App app;
        Engine::Platform::AppConfig appConfig;
        appConfig.fps = 1000;
        if (!app.Open(appConfig)) return 1;
        SROptions::OnStartup();
        DebugOptionsPanel::Show();
        for (int i = 0; i < 120; ++i) app.Step(rt);
        // The picture is taken while the window is still open, because closing it ends the
        // rendering it is read from.
        const bool shot = Engine::Render::CaptureScreenshot(argv[2]);
        app.Close();
        std::printf("options: panel %s\n", DebugOptionsPanel::IsVisible() ? "shown" : "hidden");
        return shot ? 0 : 1;
    }
    bool ok = Engine::Platform::RunOffscreen(rt, 450, 800, 200, argv[2]);
    std::printf("%s: window %s, page %d, time scale %g\n", state.c_str(), menu->IsWindowOpen() ? "open" : "closed",
                menu->currentPage, static_cast<double>(Engine::Time::timeScale()));
    return ok ? 0 : 1;
}
