// The parts of the platform layer every backend shares: the play area's geometry, the frame
// clock, the app's listeners and its focus and visibility handling, and the headless driver.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Log.h"
#include "Engine/DebugGui/DebugGui.h"
#include "Engine/Platform/Device.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Platform/PlatformInternal.h"
#include "Engine/Render/GLBackend.h"

namespace Engine::Platform {

Rect LetterboxRect(int drawableW, int drawableH, int aspectW, int aspectH) {
    if (drawableW <= 0 || drawableH <= 0 || aspectW <= 0 || aspectH <= 0) return Rect{0, 0, 0, 0};
    // Integer maths so the bars are whole pixels and the area never exceeds the drawable.
    int64_t w = drawableW, h = drawableH;
    int64_t areaW, areaH;
    // Compares the two aspects by cross-multiplying, which avoids rounding. For 900x800 at 9:16,
    // 14400 exceeds 7200, so the area is 450x800 with x at 225.
    if (w * aspectH > h * aspectW) {  // wider than the play area: bars left and right
        areaH = h;
        // At least one pixel, as the division can round down to zero for a very thin drawable.
        areaW = std::max<int64_t>(1, h * aspectW / aspectH);
    } else {  // taller: bars top and bottom
        areaW = w;
        areaH = std::max<int64_t>(1, w * aspectH / aspectW);
    }
    // An odd remainder leaves the extra pixel on the far side: 5 spare pixels give 2 before the
    // area and 3 after it.
    int64_t x = (w - areaW) / 2, y = (h - areaH) / 2;
    return Rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(areaW), static_cast<float>(areaH)};
}

int64_t FrameClock::Tick(double now) {
    if (!started_) {
        started_ = true;
        last_ = now;
        carry_ = 0.0;
        return FrameTicks30;
    }
    // A reading earlier than the last one counts as no time passed.
    double elapsed = std::max(0.0, now - last_);
    last_ = now;
    double ticks = elapsed * static_cast<double>(TicksPerSecond) + carry_;
    if (ticks >= static_cast<double>(MaxFrameTicks)) {
        carry_ = 0.0;  // a stall: the time beyond the clamp is gone, not owed to later frames
        return MaxFrameTicks;
    }
    auto whole = static_cast<int64_t>(std::floor(ticks));
    // Keeps the fraction so that rounding does not slow the game: 2.6 ticks return 2 and carry 0.6
    // into the next call.
    carry_ = ticks - static_cast<double>(whole);
    return whole;
}

Rect SafeAreaWithin(const Rect& area, int drawableW, int drawableH, float top, float right, float bottom,
                    float left) {
    // Only the part of the inset that reaches past the bar counts. With a drawable 1000 high and
    // an area at y 100 of height 800, the top bar is 100, so an inset of 150 leaves 50.
    const float t = std::max(0.0f, top - (static_cast<float>(drawableH) - area.y - area.height));
    const float r = std::max(0.0f, right - (static_cast<float>(drawableW) - area.x - area.width));
    const float b = std::max(0.0f, bottom - area.y);
    const float l = std::max(0.0f, left - area.x);
    // Keeps the corner inside the area even when an inset is larger than the area itself.
    const float x = std::min(l, area.width), y = std::min(b, area.height);
    return Rect{x, y, std::max(0.0f, area.width - l - r), std::max(0.0f, area.height - t - b)};
}

// Returns a reference so that Open and Close can assign the pointer through it.
App*& ActiveAppSlot() {
    static App* app = nullptr;
    return app;
}

App::App() = default;

App::~App() { Close(); }

App* App::Active() { return ActiveAppSlot(); }

// The debug GUI and the renderer go first, while their GL context still exists, then the context
// and the window. Each step checks its own member, so this also serves a half-finished Open, a
// second call and the destructor.
void App::Close() {
    if (debugGui_) {
        DebugGui::Shutdown();
        debugGui_ = false;
    }
    if (backend_) {
        backend_->Shutdown();
        backend_.reset();
    }
    if (glContext_) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext_));
        glContext_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        // Tied to the window so that it matches the single init made by a successful window
        // creation in Open.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        Device::SetGraphicsDeviceName("headless");
    }
    // Another app may hold the slot, in which case it stays.
    if (ActiveAppSlot() == this) ActiveAppSlot() = nullptr;
}

uint64_t App::AddEventListener(EventListener listener) {
    // Ids start at 1 and are not reused after a removal.
    uint64_t id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void App::RemoveEventListener(uint64_t id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](auto& p) { return p.first == id; }),
                     listeners_.end());
}

// Uses the geometry from the last SyncScreen. With a 450x800 window, a 900x1600 drawable and no
// bars, the window's top-left corner (0, 0) becomes (0, 1600). Points in the bars fall outside the
// play area, with negative values to the left and below.
Vector2 App::WindowToScreen(float wx, float wy) const {
    float sx = windowW_ > 0 ? static_cast<float>(drawableW_) / windowW_ : 1.0f;
    float sy = windowH_ > 0 ? static_cast<float>(drawableH_) / windowH_ : 1.0f;
    float dx = wx * sx, dy = static_cast<float>(drawableH_) - wy * sy;  // drawable pixels, bottom-left origin
    return Vector2(dx - playArea_.x, dy - playArea_.y);
}

void App::SetFocused(bool f, Runtime& rt) {
    if (f == focused_) return;
    // Updated before the callback runs, so focused() already gives the new state there.
    focused_ = f;
    if (f) {
        // The time spent away must not arrive as one long frame; after the reset the next frame
        // has the nominal length.
        clock_.Reset();
        rt.ResetFixedAccumulator();
    }
    if (callbacks.onFocusChanged) callbacks.onFocusChanged(f);
}

void App::SetVisible(bool v, Runtime& rt) {
    // Several window events can report the same change, and this lets only the first reach the
    // callback.
    if (v == visible_) return;
    visible_ = v;
    if (v) {
        clock_.Reset();
        rt.ResetFixedAccumulator();
    }
    if (callbacks.onVisibilityChanged) callbacks.onVisibilityChanged(v);
}

namespace {
std::string DefaultFontPath() { return (Assets::Root() / "Fonts" / "VL-PGothic-Regular.ttf").string(); }
}  // namespace

bool App::StartRenderer(const char* context, const std::string& model) {
    backend_ = std::make_unique<Render::GLBackend>();
    if (!backend_->Init()) {
        Log::Error(std::string("App: the renderer cannot run on this ") + context + " context");
        Close();
        return false;
    }
    Device::SetGraphicsDeviceName(Render::GLBackend::RendererName());
    Device::SetModel(model);
    // A debug GUI that fails to start does not fail the renderer; the flag stays false and the
    // other methods then skip it.
    debugGui_ = config_.debugGui &&
                DebugGui::Init(window_, glContext_, config_.fontPath.empty() ? DefaultFontPath() : config_.fontPath);
    return true;
}

bool App::DrawFrame(Runtime& rt) {
    if (!visible_ || !backend_ || drawableW_ <= 0 || drawableH_ <= 0) return false;
    SDL_GL_MakeCurrent(window_, glContext_);
    // Framebuffer 0 is the window's own.
    Render::FrameTarget target{0, drawableW_, drawableH_, playArea_};
    backend_->RenderFrame(rt, target);
    // Captured before the debug GUI is drawn over the game and before the swap, after which the
    // back buffer's content is undefined. The path is cleared even on failure, so a request is
    // tried once.
    if (!screenshotPath_.empty()) {
        if (Render::CaptureScreenshot(screenshotPath_)) Log::Info("Screenshot written to " + screenshotPath_);
        screenshotPath_.clear();
    }
    if (debugGui_) DebugGui::Render();
    SDL_GL_SwapWindow(window_);
    return true;
}

void App::Dispatch(const SDL_Event& e, Runtime& rt) {
    if (debugGui_) DebugGui::ProcessEvent(e);
    // Uses an index and reads the size each time, because a listener that changes the list would
    // invalidate iterators.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        auto fn = listeners_[i].second;  // a listener may add or remove listeners
        if (fn) fn(e);
    }
    switch (e.type) {
        // Only sets the flag; Step calls onQuit after the event queue has been emptied.
        case SDL_QUIT: quitRequested_ = true; break;
        case SDL_APP_WILLENTERBACKGROUND: SetVisible(false, rt); break;
        case SDL_APP_DIDENTERFOREGROUND: SetVisible(true, rt); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: quitRequested_ = true; break;
                case SDL_WINDOWEVENT_FOCUS_LOST: SetFocused(false, rt); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: SetFocused(true, rt); break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN: SetVisible(false, rt); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_MAXIMIZED: SetVisible(true, rt); break;
                default: break;
            }
            break;
        default: break;
    }
}

// Does not read the clock, so each frame has the same length however long it takes to run.
void RunHeadless(Runtime& rt, int frames) {
    for (int i = 0; i < frames; ++i) rt.RunFrame(FrameTicks30);
}

}  // namespace Engine::Platform
