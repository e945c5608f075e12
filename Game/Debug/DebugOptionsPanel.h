// The debug options panel: containers of named options (actions, switches, numbers) drawn as one
// debug-GUI window, hidden until F1 (or Toggle) shows it. Process-wide, like the debug GUI it
// draws into; only debug-mode start-up registers anything with it.
#pragma once
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

namespace Engine::Platform {
class App;
}

namespace Mirth::Game {

// One entry of an options container, with what the panel shows for it.
struct DebugOption {
    enum class Kind { Action, Bool, Float };
    Kind kind = Kind::Action;
    std::string name;      // the property's name, as property-changed notifications carry it
    std::string label;     // what the panel shows
    std::string category;  // heading the option is drawn under
    std::function<void()> invoke;
    std::function<bool()> getBool;
    std::function<void(bool)> setBool;
    std::function<float()> getFloat;
    std::function<void(float)> setFloat;
    float min = 0.0f;
    float max = 1.0f;
};

class DebugOptionsPanel {
public:
    static constexpr const char* WindowTitle = "Options";

    // Adds a container; the panel's window is made with the first one. A container of the same
    // name is replaced.
    static void AddOptionContainer(std::string containerName, std::vector<DebugOption> options);
    static bool HasOptionContainer(const std::string& containerName);
    // Every option of every container, in registration order.
    static std::vector<const DebugOption*> Options();
    // The option called `name` (first container that has it), or null.
    static const DebugOption* Find(const std::string& name);

    static void Show();
    static void Hide();
    static void Toggle();
    static bool IsVisible();
    // Whether the panel exists (a container was registered).
    static bool Exists();

    // The panel's key: F1 pressed (not a key repeat) toggles it. True when the event was taken.
    static bool HandleEvent(const SDL_Event& event);
    // Gives the window's events to HandleEvent, when the panel exists (debug mode); false otherwise.
    static bool ListenForKey(Engine::Platform::App& app);

    // Drops every container and the window (tests).
    static void ResetForTests();

private:
    static void Draw();
};

}  // namespace Mirth::Game
