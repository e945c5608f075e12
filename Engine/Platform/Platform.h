// The application loop and window: an SDL2 portrait window (450 x 800 by default, resizable,
// high-DPI aware) with a letterboxed 9:16 play area, frames capped at 30 per second and driven by
// the clock; the headless driver (fixed 1/30 s frames, no window); and the offscreen driver (SDL's
// offscreen video driver, a GL context and a framebuffer of a given size) for screenshots.
// The platform layer is per process (one window, one GL context; Engine/Core/Services.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Engine/Core/Math.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Screen.h"

union SDL_Event;
struct SDL_Window;

namespace Engine::Render {
class GLBackend;
}

namespace Engine::Platform {

// The largest rectangle of aspect aspectW:aspectH centred in a drawable of the given size, in
// whole pixels (bars left and right, or top and bottom).
Rect LetterboxRect(int drawableW, int drawableH, int aspectW = 9, int aspectH = 16);

// Turns clock readings into frame lengths in ticks: fractions of a tick carry over to the next
// frame, a frame never exceeds MaxFrameTicks (the excess is dropped), and the first frame after
// Reset() (start-up, a pause, a hidden window) is one nominal 1/30 s frame.
class FrameClock {
public:
    int64_t Tick(double nowSeconds);
    void Reset() { started_ = false; carry_ = 0.0; }

private:
    bool started_ = false;
    double last_ = 0.0;
    double carry_ = 0.0;
};

struct AppConfig {
    std::string title = "Taxi";
    int width = 450;  // window size in screen points
    int height = 800;
    int aspectW = 9;
    int aspectH = 16;
    int fps = 30;
    bool resizable = true;
    bool debugGui = true;
    std::string fontPath;  // debug GUI font; empty = Assets/Fonts/VL-PGothic-Regular.ttf
};

struct AppCallbacks {
    // The window was closed (or RequestQuit): the last chance to flush storage. The loop ends after it.
    std::function<void()> onQuit;
    // Keyboard focus lost (false) or regained (true): the game enters its pause on false.
    std::function<void(bool focused)> onFocusChanged;
    // Minimised or sent to the background (false), shown again (true). Nothing is drawn while hidden.
    std::function<void(bool visible)> onVisibilityChanged;
};

using EventListener = std::function<void(const SDL_Event&)>;

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Opens the window, its GL context, the renderer and the debug GUI. False (logged) on failure.
    bool Open(const AppConfig& config = {});
    void Close();
    bool isOpen() const { return window_ != nullptr; }

    // Every SDL event goes to the listeners in registration order (input, debug GUI, ...).
    uint64_t AddEventListener(EventListener listener);
    void RemoveEventListener(uint64_t id);

    AppCallbacks callbacks;

    // Runs frames of rt until the window closes or RequestQuit(); returns the exit code (0).
    int Run(Runtime& rt);
    // One loop iteration: events, screen sync, a frame, drawing, swap, frame-rate wait.
    // False once the loop should end.
    bool Step(Runtime& rt);
    void RequestQuit() { quitRequested_ = true; }
    // Writes the next drawn frame (the game, without the debug GUI) to a PNG file; the result is
    // logged.
    void RequestScreenshot(std::string pngPath) { screenshotPath_ = std::move(pngPath); }

    bool focused() const { return focused_; }
    bool visible() const { return visible_; }
    SDL_Window* window() const { return window_; }
    // The play area in drawable pixels (origin bottom-left) and the drawable size.
    Rect playArea() const { return playArea_; }
    // A window coordinate (points, origin top-left, as in SDL mouse events) in screen pixels
    // (origin bottom-left of the play area).
    Vector2 WindowToScreen(float windowX, float windowY) const;

    // The open app, null headless.
    static App* Active();

private:
    void Dispatch(const SDL_Event& e, Runtime& rt);
    void SyncScreen(Runtime& rt);
    void SetFocused(bool f, Runtime& rt);
    void SetVisible(bool v, Runtime& rt);
    // Draws the frame, writes a requested screenshot and presents it; false when nothing is drawn
    // (hidden, or no drawable yet).
    bool DrawFrame(Runtime& rt);
    // Starts the renderer and the debug GUI on the current context and records the device; false
    // (after Close) when the context cannot run the renderer. `context` names it in the message.
    bool StartRenderer(const char* context, const std::string& model);

    AppConfig config_;
    std::string screenshotPath_;
    SDL_Window* window_ = nullptr;
    void* glContext_ = nullptr;
    std::unique_ptr<Render::GLBackend> backend_;
    std::vector<std::pair<uint64_t, EventListener>> listeners_;
    uint64_t nextListener_ = 1;
    FrameClock clock_;
    Rect playArea_;
    int drawableW_ = 0, drawableH_ = 0, windowW_ = 0, windowH_ = 0;
    bool quitRequested_ = false;
    bool quitHandled_ = false;
    bool focused_ = true;
    bool visible_ = true;
    bool debugGui_ = false;
    uint64_t nextFrameDeadline_ = 0;
};

// A hidden GL context with a framebuffer of a fixed size, through SDL's offscreen video driver
// (no display needed). Used for screenshots and renderer tests.
class OffscreenSurface {
public:
    OffscreenSurface();
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    bool Create(int width, int height);
    void Destroy();
    bool ready() const;
    int width() const { return width_; }
    int height() const { return height_; }

    // Sets rt's screen to the surface size (full safe area) and draws its current state.
    void Render(Runtime& rt);
    Render::GLBackend& backend() { return *backend_; }

private:
    SDL_Window* window_ = nullptr;
    void* glContext_ = nullptr;
    uint32_t fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    bool sdlVideo_ = false;
    std::unique_ptr<Render::GLBackend> backend_;
};

// Headless: n frames of a fixed 1/30 s on the virtual screen; no window, nothing drawn.
void RunHeadless(Runtime& rt, int frames);

// Offscreen screenshot: runs `frames` frames (1/30 s each) on a width x height screen, draws the
// state after the last one and writes it to pngPath. beforeFrame, when set, runs before each frame
// (a bot's input). False (logged) when no GL context can be made or the file cannot be written.
bool RunOffscreen(Runtime& rt, int width, int height, int frames, const std::string& pngPath,
                  const std::function<void()>& beforeFrame = {});

// In sanitizer builds, pins the GL driver libraries so LeakSanitizer can still name them at exit.
void KeepGraphicsDriversLoaded();

}  // namespace Engine::Platform
