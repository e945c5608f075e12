/*
 * Forwards SDL events from the app to the runtime's input system, with the window size read afresh
 * for each event.
 */
#include "Engine/Platform/InputBridge.h"

#include <SDL.h>

#include "Engine/Core/Runtime.h"
#include "Engine/Input/Input.h"
#include "Engine/Platform/Platform.h"

namespace Engine::Platform {

uint64_t ConnectTouchInput(App& app, Runtime& runtime) {
    // Both objects are captured by reference, so they must outlive the registered listener.
    return app.AddEventListener([&app, &runtime](const SDL_Event& e) {
        int w = 0, h = 0;
        SDL_GetWindowSize(app.window(), &w, &h);
        runtime.GetService<InputSystem>().FeedSdlEvent(
            e, static_cast<float>(w), static_cast<float>(h),
            [&app](float x, float y) { return app.WindowToScreen(x, y); });
    });
}

}  // namespace Engine::Platform
