// The OpenGL 3.3 core / GLES 3 renderer: draws a runtime's cameras (meshes batched and instanced
// by mesh and texture, then particles, trails and blended meshes back to front) and the Render2D
// quads into a framebuffer. Needs a current context; the window or offscreen driver owns it. The active GL
// context is per process (the platform layer).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Runtime.h"
#include "Engine/Core/Screen.h"

namespace Engine::Render {

struct FrameTarget {
    uint32_t framebuffer = 0;  // 0 = the window's back buffer
    int width = 0;             // the whole framebuffer in pixels
    int height = 0;
    Rect playArea;             // where the game's screen goes (letterboxed), framebuffer pixels
};

struct FrameStats {
    int drawCalls = 0;
    int meshInstances = 0;
    int culled = 0;
    int particles = 0;
    int quads2D = 0;
};

class GLBackend {
public:
    GLBackend();
    ~GLBackend();
    GLBackend(const GLBackend&) = delete;
    GLBackend& operator=(const GLBackend&) = delete;

    // Compiles the shaders and makes the buffers in the current context; false (logged) when
    // the context cannot run them. The first backend initialised becomes Active().
    bool Init();
    // Frees GPU objects; the context must still be current.
    void Shutdown();
    bool ready() const { return ready_; }

    // Draws one frame of rt into target. Leaves the target bound.
    void RenderFrame(Runtime& rt, const FrameTarget& target);
    const FrameStats& stats() const { return stats_; }
    const FrameTarget& lastTarget() const { return lastTarget_; }

    // The renderer string of the context ("llvmpipe (LLVM ...)").
    static std::string RendererName();
    // The backend of the live context, null headless.
    static GLBackend* Active();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool ready_ = false;
    FrameStats stats_;
    FrameTarget lastTarget_;
};

// Reads the last frame's target (whole framebuffer) as RGBA rows from the top down; false headless.
bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
// Writes the last frame's target to a PNG file; false (logged) headless or on a write error.
bool CaptureScreenshot(const std::string& path);

}  // namespace Engine::Render
