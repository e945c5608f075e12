// The browser backend of the platform layer (emscripten). SDL2's emscripten driver binds the
// window to the page's canvas (#canvas) and turns the page's events into SDL's: touches become
// fingers, the mouse stays the mouse, blur and focus become focus changes, a hidden page becomes a
// hidden window. The canvas fills the page (resizable, at the device pixel ratio) and the 9:16
// play area is letterboxed inside it. The browser calls Step once per display frame
// (requestAnimationFrame); frames beyond the configured rate are skipped.
// The page's safe area comes from CSS env(safe-area-inset-*). The data home ($XDG_DATA_HOME) is an
// IndexedDB-backed folder (Web/taxi-pre.js mounts it before main): files written there reach the
// browser's storage in one transaction a little later, on a hidden page and on quit.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Engine/Core/Log.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/DebugGui/DebugGui.h"
#include "Engine/Platform/Device.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Platform/PlatformInternal.h"
#include "Engine/Render/GLBackend.h"

// clang-format off
EM_JS(int, taxi_has_page, (), { return typeof document !== 'undefined' && !!document.getElementById('canvas'); });
EM_JS(int, taxi_page_width, (), { return window.innerWidth | 0; });
EM_JS(int, taxi_page_height, (), { return window.innerHeight | 0; });
// The page's safe-area insets in CSS pixels, written to out[0..3] (top, right, bottom, left).
EM_JS(void, taxi_safe_area_insets, (float* out), {
    var probe = document.getElementById('taxi-safe-area-probe');
    if (!probe) {
        probe = document.createElement('div');
        probe.id = 'taxi-safe-area-probe';
        probe.style.cssText = 'position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;' +
            'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
        document.body.appendChild(probe);
    }
    var s = getComputedStyle(probe);
    var v = [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft];
    for (var i = 0; i < 4; i++) HEAPF32[(out >> 2) + i] = parseFloat(v[i]) || 0;
});
// Writes the data home to the browser's storage (Web/taxi-pre.js).
EM_JS(void, taxi_persist_storage, (), { if (Module.taxiPersist) Module.taxiPersist(); });
EM_JS(void, taxi_user_agent, (char* out, int size), {
    stringToUTF8(navigator.userAgent || 'Browser', out, size);
});
// clang-format on

namespace Engine::Platform {

void KeepGraphicsDriversLoaded() {}  // nothing is loaded or unloaded in the browser

namespace {

void SetGlAttributes() {
    // WebGL 2 is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

std::string BrowserName() {
    char agent[256] = {};
    taxi_user_agent(agent, sizeof agent);
    return agent[0] ? std::string(agent) : std::string("Browser");
}

// Storage is written out at most this often while the page is shown (ms).
constexpr double kPersistIntervalMs = 1000.0;

struct MainLoop {
    App* app = nullptr;
    Runtime* runtime = nullptr;
    double lastPersistMs = 0;
    bool wasVisible = true;
    std::string drawnScene;  // the scene of the last frame drawn
};
MainLoop g_loop;

// The page is closing now (SDL_APP_TERMINATING from beforeunload): the loop gets no other turn, so
// the app's quit runs from inside the event and storage goes out at once.
// A watch left behind by a closed app finds it no longer active and does nothing.
int OnAppEvent(void* userData, SDL_Event* e) {
    auto* app = static_cast<App*>(userData);
    if (e->type == SDL_APP_TERMINATING && App::Active() == app && app->callbacks.onQuit) {
        auto onQuit = app->callbacks.onQuit;
        app->callbacks.onQuit = nullptr;  // once
        onQuit();
        taxi_persist_storage();
    }
    return 1;
}

void RunOneFrame() {
    if (!g_loop.app || !g_loop.runtime) return;
    if (!g_loop.app->Step(*g_loop.runtime)) {
        // The app has quit (and had its onQuit): the page's closing has nothing left to do.
        SDL_DelEventWatch(&OnAppEvent, g_loop.app);
        emscripten_cancel_main_loop();
        g_loop = {};
    }
}

}  // namespace

bool App::Open(const AppConfig& config) {
    if (window_) return true;
    config_ = config;
    if (config_.fps <= 0) config_.fps = 30;
    if (!taxi_has_page()) {
        Log::Error("App: no page with a canvas (#canvas) to draw on");
        return false;
    }
    // Keys reach the game only while the canvas has the focus; the rest of the page keeps its own.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("App: cannot start SDL video: ") + SDL_GetError());
        return false;
    }
    SetGlAttributes();
    // The canvas takes the page's size and follows it (a resizable window follows the page).
    int w = taxi_page_width(), h = taxi_page_height();
    if (w <= 0 || h <= 0) {
        w = config_.width;
        h = config_.height;
    }
    window_ = SDL_CreateWindow(config_.title.c_str(), 0, 0, w, h,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!window_) {
        Log::Error(std::string("App: cannot bind the canvas: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    glContext_ = SDL_GL_CreateContext(window_);
    if (!glContext_) {
        Log::Error(std::string("App: this browser gives no WebGL 2 context: ") + SDL_GetError());
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, glContext_);
    if (!StartRenderer("WebGL", BrowserName())) return false;
    focused_ = true;
    EmscriptenVisibilityChangeEvent page{};
    visible_ = emscripten_get_visibility_status(&page) != EMSCRIPTEN_RESULT_SUCCESS || !page.hidden;
    clock_.Reset();
    nextFrameDeadline_ = 0;
    quitRequested_ = quitHandled_ = false;
    ActiveAppSlot() = this;
    SDL_AddEventWatch(&OnAppEvent, this);
    Log::Info("App: canvas " + std::to_string(w) + "x" + std::to_string(h) + ", " + Render::GLBackend::RendererName());
    return true;
}

void App::SyncScreen(Runtime& rt) {
    SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    playArea_ = LetterboxRect(drawableW_, drawableH_, config_.aspectW, config_.aspectH);
    ScreenState& s = rt.screen();
    int w = static_cast<int>(playArea_.width), h = static_cast<int>(playArea_.height);
    if (w <= 0 || h <= 0) return;
    const float ratio = windowW_ > 0 ? static_cast<float>(drawableW_) / windowW_ : 1.0f;
    if (s.width != w || s.height != h || s.safeArea.width <= 0) {
        s.width = w;
        s.height = h;
        // The page's insets are in CSS pixels from its edges.
        float in[4] = {0, 0, 0, 0};
        taxi_safe_area_insets(in);
        s.safeArea = SafeAreaWithin(playArea_, drawableW_, drawableH_, in[0] * ratio, in[1] * ratio, in[2] * ratio,
                                    in[3] * ratio);
    }
    // CSS pixels are 96 to the inch.
    s.dpi = 96.0f * ratio;
}

bool App::Step(Runtime& rt) {
    if (!window_) return false;
    SyncScreen(rt);
    SDL_Event e;
    while (SDL_PollEvent(&e)) Dispatch(e, rt);
    if (quitRequested_) {
        if (!quitHandled_) {
            quitHandled_ = true;
            if (callbacks.onQuit) callbacks.onQuit();
        taxi_persist_storage();
        }
        return false;
    }
    const double nowMs = emscripten_get_now();
    // The display may run faster than the game: a frame that comes early is skipped. The schedule
    // is in microseconds; a late frame starts it again from now.
    const auto now = static_cast<uint64_t>(nowMs * 1000.0);
    const uint64_t period = 1000000u / static_cast<uint64_t>(config_.fps);
    const uint64_t slack = 2000;  // display frames are not exactly periodic
    if (nextFrameDeadline_ != 0 && now + slack < nextFrameDeadline_) return true;
    if (nextFrameDeadline_ == 0 || now > nextFrameDeadline_ + period) nextFrameDeadline_ = now;
    nextFrameDeadline_ += period;

    SyncScreen(rt);
    int64_t ticks = clock_.Tick(nowMs / 1000.0);
    if (ticks > 0) rt.RunFrame(ticks);

    if (DrawFrame(rt)) {
        // A line for the page's watchers (tests, load-time measurements): which scene is on the
        // canvas, from its first frame.
        const std::string& scene = rt.scenes().ActiveSceneName();
        if (scene != g_loop.drawnScene) {
            g_loop.drawnScene = scene;
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.0f", nowMs);
            Log::Info("App: first frame of scene " + (scene.empty() ? std::string("(none)") : scene) + " at " + ms +
                      " ms");
        }
    }

    // Storage goes out regularly while shown and at once when the page is hidden (a phone may
    // end a hidden page without another word).
    if ((g_loop.wasVisible && !visible_) || nowMs - g_loop.lastPersistMs >= kPersistIntervalMs) {
        g_loop.lastPersistMs = nowMs;
        taxi_persist_storage();
    }
    g_loop.wasVisible = visible_;
    // A quit asked for during the frame (RequestQuit) gets its onQuit now: no further Step comes.
    if (quitRequested_ && !quitHandled_) {
        quitHandled_ = true;
        if (callbacks.onQuit) callbacks.onQuit();
        taxi_persist_storage();
    }
    return !quitRequested_;
}

int App::Run(Runtime& rt) {
    // The browser owns the loop: Step runs from its animation frames. The call does not return;
    // main's frame (and with it rt) stays alive while the page runs.
    g_loop = MainLoop{this, &rt};
    emscripten_set_main_loop(&RunOneFrame, 0, 1);
    return 0;
}

// ---- Offscreen --------------------------------------------------------------------------------

OffscreenSurface::OffscreenSurface() : backend_(std::make_unique<Render::GLBackend>()) {}

OffscreenSurface::~OffscreenSurface() { Destroy(); }

bool OffscreenSurface::ready() const { return false; }

bool OffscreenSurface::Create(int, int) {
    Log::Error("OffscreenSurface: the browser build draws only to its page's canvas; use the desktop build for "
               "offscreen pictures");
    return false;
}

void OffscreenSurface::Destroy() {}

void OffscreenSurface::Render(Runtime&) {}

bool RunOffscreen(Runtime&, int, int, int, const std::string& pngPath, const std::function<void()>&) {
    OffscreenSurface surface;
    if (!surface.Create(1, 1)) Log::Error("RunOffscreen: cannot write " + pngPath + " here");
    return false;
}

}  // namespace Engine::Platform
