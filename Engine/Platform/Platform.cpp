// The desktop backend of the platform layer: an SDL2 window with an OpenGL 3.3 context, a frame
// limiter, and SDL's offscreen driver for screenshots.
#include "Engine/Platform/Platform.h"

// Has to come before glext.h, which declares functions such as glGenFramebuffers only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "Engine/Core/Log.h"
#include "Engine/DebugGui/DebugGui.h"
#include "Engine/Platform/Device.h"
#include "Engine/Platform/PlatformInternal.h"
#include "Engine/Render/GLBackend.h"

namespace Engine::Platform {

void KeepGraphicsDriversLoaded() {
#ifdef TAXI_SANITIZE
    // LeakSanitizer cannot name allocations of libraries dlclose'd before exit (Mesa's driver):
    // pinning every loaded library keeps their symbols for the report and the suppressions.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD touches only libraries already in the process, and RTLD_NODELETE keeps
            // them mapped after a later dlclose. Entries with an empty name, such as the main
            // program, are skipped.
            if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero continues the iteration; any other value would end it at this library.
            return 0;
        },
        nullptr);
#endif
}

namespace {

// SDL reads these values when it creates a window and its context, so they must be set before
// SDL_CreateWindow.
void SetGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

// An unreadable file or an empty first line gives the fallback name.
std::string MachineModel() {
    std::ifstream f("/sys/devices/virtual/dmi/id/product_name");
    std::string s;
    if (f && std::getline(f, s) && !s.empty()) return s;
    return "Desktop";
}

}  // namespace

// ---- App --------------------------------------------------------------------------------------

bool App::Open(const AppConfig& config) {
    // An app that is already open keeps its window and ignores the new config.
    if (window_) return true;
    config_ = config;
    // Step divides by fps to get the frame period, so zero must not get through.
    if (config_.fps <= 0) config_.fps = 30;
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("App: cannot start SDL video: ") + SDL_GetError());
        return false;
    }
    SetGlAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (config_.resizable ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config_.width,
                               config_.height, flags);
    if (!window_) {
        Log::Error(std::string("App: cannot open the window: ") + SDL_GetError());
        // Close quits the subsystems only when a window exists, so this path has to balance the
        // init itself.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 90, 160);
    glContext_ = SDL_GL_CreateContext(window_);
    if (!glContext_) {
        Log::Error(std::string("App: cannot create an OpenGL 3.3 context: ") + SDL_GetError());
        // The window exists from here on, so Close can release both it and the subsystems.
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, glContext_);
    KeepGraphicsDriversLoaded();
    // Vsync when the driver has it; the frame limiter caps at the configured rate either way.
    if (SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    // StartRenderer has already called Close when it fails, so there is nothing left to undo.
    if (!StartRenderer("OpenGL", MachineModel())) return false;
    Uint32 wflags = SDL_GetWindowFlags(window_);
    focused_ = true;
    visible_ = !(wflags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
    clock_.Reset();
    // Zero marks a schedule that has not started; the first Step then begins it at the current
    // time.
    nextFrameDeadline_ = 0;
    quitRequested_ = quitHandled_ = false;
    // Set only after every step has succeeded, so a failed opening does not show up in Active().
    ActiveAppSlot() = this;
    Log::Info("App: window " + std::to_string(config_.width) + "x" + std::to_string(config_.height) + ", " +
              Render::GLBackend::RendererName());
    return true;
}

// Refreshes the geometry that DrawFrame and WindowToScreen use, then passes the play area's size
// to the runtime's screen.
void App::SyncScreen(Runtime& rt) {
    SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    playArea_ = LetterboxRect(drawableW_, drawableH_, config_.aspectW, config_.aspectH);
    ScreenState& s = rt.screen();
    int w = static_cast<int>(playArea_.width), h = static_cast<int>(playArea_.height);
    // With no drawable the runtime keeps its last valid size. The size and safe area are written
    // only on a change.
    if (w > 0 && h > 0 && (s.width != w || s.height != h)) {
        s.width = w;
        s.height = h;
        s.safeArea = Rect{0, 0, static_cast<float>(w), static_cast<float>(h)};
    }
    float ddpi = 0;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) {
        // Scales the display's DPI by drawable pixels per window point: 96 DPI with 900 pixels
        // across 450 points gives 192.
        s.dpi = ddpi * (windowW_ > 0 ? static_cast<float>(drawableW_) / windowW_ : 1.0f);
    }
}

bool App::Step(Runtime& rt) {
    if (!window_) return false;
    // Pointer events are mapped with the current geometry, also on the very first frame.
    SyncScreen(rt);
    SDL_Event e;
    while (SDL_PollEvent(&e)) Dispatch(e, rt);
    if (quitRequested_) {
        // The flag limits onQuit to one call per opening, even if Step is called again after it
        // returned false.
        if (!quitHandled_) {
            quitHandled_ = true;
            if (callbacks.onQuit) callbacks.onQuit();
        }
        return false;
    }
    // The events just handled may have resized the window, so the frame needs the new geometry.
    SyncScreen(rt);
    int64_t ticks = clock_.Tick(static_cast<double>(SDL_GetPerformanceCounter()) /
                                static_cast<double>(SDL_GetPerformanceFrequency()));
    // Less than one whole tick may have passed; the simulation then waits while the picture is
    // still drawn.
    if (ticks > 0) rt.RunFrame(ticks);

    DrawFrame(rt);

    // Frame cap: wait for the next slot; a late frame starts the schedule again from now.
    const uint64_t freq = SDL_GetPerformanceFrequency();
    // Counts per frame: a counter of 1,000,000,000 per second at 30 fps gives 33,333,333.
    const uint64_t period = freq / static_cast<uint64_t>(config_.fps);
    uint64_t now = SDL_GetPerformanceCounter();
    // A small delay is made up by a shorter wait, a longer one is dropped. With a period of 33 and
    // a deadline of 100, reaching this at 120 sets the next deadline to 133, but reaching it at
    // 140 restarts from there and sets 173.
    if (nextFrameDeadline_ == 0 || now > nextFrameDeadline_ + period) nextFrameDeadline_ = now;
    nextFrameDeadline_ += period;
    while ((now = SDL_GetPerformanceCounter()) < nextFrameDeadline_) {
        uint64_t ms = (nextFrameDeadline_ - now) * 1000 / freq;
        // SDL_Delay may sleep longer than asked, so it gets one millisecond less than remains: 10
        // left means a sleep of 9, after which the loop measures again.
        if (ms > 1) SDL_Delay(static_cast<Uint32>(ms - 1));
        else if (ms == 0) break;  // under a millisecond: close enough
        else SDL_Delay(1);
    }
    // A quit asked for during the frame (RequestQuit) gets its onQuit now: no further Step comes.
    if (quitRequested_ && !quitHandled_) {
        quitHandled_ = true;
        if (callbacks.onQuit) callbacks.onQuit();
    }
    return !quitRequested_;
}

int App::Run(Runtime& rt) {
    while (Step(rt)) {
    }
    return 0;
}

// ---- Offscreen --------------------------------------------------------------------------------

OffscreenSurface::OffscreenSurface() : backend_(std::make_unique<Render::GLBackend>()) {}

OffscreenSurface::~OffscreenSurface() { Destroy(); }

bool OffscreenSurface::ready() const { return backend_ && backend_->ready() && fbo_ != 0; }

bool OffscreenSurface::Create(int width, int height) {
    // Releases an earlier surface first, so Create can be called again with another size.
    Destroy();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        Log::Error("OffscreenSurface: bad size " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    }
    // The offscreen driver needs no display; override whatever the environment says.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("OffscreenSurface: cannot start SDL's offscreen video driver: ") + SDL_GetError());
        return false;
    }
    // Tells Destroy that this object holds one start of the video subsystem. Each later failure
    // can then call Destroy, which releases just what exists so far.
    sdlVideo_ = true;
    SetGlAttributes();
    // Drawing goes to the framebuffer below, which has the full size, so the hidden window may be
    // smaller: a request of 8000x2000 gets a 4096x2000 window.
    window_ = SDL_CreateWindow("offscreen", 0, 0, std::min(width, 4096), std::min(height, 4096),
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
        Log::Error(std::string("OffscreenSurface: cannot create the window: ") + SDL_GetError());
        Destroy();
        return false;
    }
    glContext_ = SDL_GL_CreateContext(window_);
    if (!glContext_) {
        Log::Error(std::string("OffscreenSurface: cannot create an OpenGL 3.3 context: ") + SDL_GetError());
        Destroy();
        return false;
    }
    SDL_GL_MakeCurrent(window_, glContext_);
    KeepGraphicsDriversLoaded();
    width_ = width;
    height_ = height;
    GLuint fbo = 0, rb[2] = {0, 0};
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    // Stored before the completeness check, so that Destroy can delete the objects if it fails.
    fbo_ = fbo;
    color_ = rb[0];
    depth_ = rb[1];
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("OffscreenSurface: framebuffer incomplete");
        Destroy();
        return false;
    }
    if (!backend_->Init()) {
        Destroy();
        return false;
    }
    Device::SetGraphicsDeviceName(Render::GLBackend::RendererName());
    return true;
}

// Releases in reverse order of creation: GL objects, context, window, video subsystem. Each part
// is checked and then cleared, so a half-built surface and a repeated call both work.
void OffscreenSurface::Destroy() {
    if (glContext_) {
        // Deleting GL objects acts on the current context, so this one must be current first.
        SDL_GL_MakeCurrent(window_, glContext_);
        if (backend_) backend_->Shutdown();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        GLuint rb[2] = {color_, depth_};
        // GL ignores a zero name here, so one call serves even if only one buffer exists.
        if (color_ || depth_) glDeleteRenderbuffers(2, rb);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext_));
        glContext_ = nullptr;
        Device::SetGraphicsDeviceName("headless");
    }
    fbo_ = color_ = depth_ = 0;
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (sdlVideo_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sdlVideo_ = false;
    }
}

// Leaves the runtime's screen at the surface size; the earlier size is not restored. Without a
// ready surface it changes nothing.
void OffscreenSurface::Render(Runtime& rt) {
    if (!ready()) return;
    ScreenState& s = rt.screen();
    s.width = width_;
    s.height = height_;
    s.safeArea = Rect{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    SDL_GL_MakeCurrent(window_, glContext_);
    Render::FrameTarget target{fbo_, width_, height_,
                               Rect{0, 0, static_cast<float>(width_), static_cast<float>(height_)}};
    backend_->RenderFrame(rt, target);
    // Waits until GL has carried out the drawing.
    glFinish();
}

bool RunOffscreen(Runtime& rt, int width, int height, int frames, const std::string& pngPath,
                  const std::function<void()>& beforeFrame) {
    OffscreenSurface surface;
    // Made before the loop, so a failure returns before the runtime has advanced by a frame.
    if (!surface.Create(width, height)) return false;
    ScreenState& s = rt.screen();
    // Set ahead of the loop so the frames already run at the size that is drawn later. With zero
    // frames the current state is drawn as it is.
    s.width = width;
    s.height = height;
    s.safeArea = Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
    for (int i = 0; i < frames; ++i) {
        if (beforeFrame) beforeFrame();
        rt.RunFrame(FrameTicks30);
    }
    surface.Render(rt);
    // Must happen while surface is alive, since its destructor deletes the context and the
    // framebuffer.
    bool ok = Render::CaptureScreenshot(pngPath);
    if (ok) Log::Info("Screenshot of frame " + std::to_string(frames) + " written to " + pngPath);
    return ok;
}

}  // namespace Engine::Platform
