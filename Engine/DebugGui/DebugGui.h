// The immediate-mode debug GUI pass (Dear ImGui), drawn after the scene and the UI. Code registers
// windows or raw per-frame callbacks at any time; they run only when a window with a GL context is
// open (headless, registration works and nothing is called). Windows and callbacks belong to the
// current runtime (Engine/Core/Services.h) and Render() draws that runtime's; the ImGui context,
// its font and the backend below are per process, like the window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

union SDL_Event;
struct SDL_Window;

namespace Engine::DebugGui {

using Id = uint64_t;

// A window titled `name` whose contents `draw` fills with ImGui calls each frame.
Id AddWindow(std::string name, std::function<void()> draw, bool visible = true);
// Raw ImGui code run each frame (its own Begin/End, overlays, ...).
Id AddCallback(std::function<void()> fn);
void Remove(Id id);
void SetVisible(Id id, bool visible);
bool IsVisible(Id id);
size_t Count();

// Text whose characters the font must hold (Japanese labels, symbols); call before the window
// opens. Basic Latin is always there.
void AddGlyphText(std::string_view utf8);

// Backend, driven by the platform layer.
bool Init(SDL_Window* window, void* glContext, const std::string& fontPath, float fontPixels = 18.0f);
void Shutdown();
bool Active();
// Feeds an event; true when the GUI wants it for itself (pointer over a window, typing).
bool ProcessEvent(const SDL_Event& event);
// Starts a GUI frame, runs the visible windows and callbacks, draws into the bound framebuffer.
void Render();
bool WantsPointer();
bool WantsKeyboard();

}  // namespace Engine::DebugGui
