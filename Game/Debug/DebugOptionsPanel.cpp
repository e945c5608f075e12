/*
 * Keeps a process-wide list of named option containers and draws them as one ImGui window through
 * Engine::DebugGui. Registering the first container creates that window, and until then showing,
 * hiding and the F1 key have no effect. While drawing, the widgets read each option through its
 * getter and call its setter or action directly, so the panel holds no option values of its own.
 */
#include "Game/Debug/DebugOptionsPanel.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>

#include "Engine/DebugGui/DebugGui.h"
#include "Engine/Platform/Platform.h"

namespace Mirth::Game {

namespace {

struct Container {
    std::string name;
    std::vector<DebugOption> options;
};

// A window id of 0 means that no container has been registered yet; Exists() rests on this.
struct PanelState {
    std::vector<Container> containers;
    Engine::DebugGui::Id window = 0;
};

PanelState& S() {
    static PanelState s;
    return s;
}

// The name serves as the ImGui id scope, so two options may share a label. Widgets edit a local
// copy that is read afresh on each draw, so without a setter a change is lost on the next one.
void DrawOption(const DebugOption& o) {
    ImGui::PushID(o.name.c_str());
    switch (o.kind) {
        case DebugOption::Kind::Action:
            // The button comes first in the condition because it has to be drawn even when there
            // is nothing to invoke.
            if (ImGui::Button(o.label.c_str()) && o.invoke) o.invoke();
            break;
        case DebugOption::Kind::Bool: {
            bool v = o.getBool ? o.getBool() : false;
            if (ImGui::Checkbox(o.label.c_str(), &v) && o.setBool) o.setBool(v);
            break;
        }
        case DebugOption::Kind::Float: {
            float v = o.getFloat ? o.getFloat() : 0.0f;
            if (ImGui::SliderFloat(o.label.c_str(), &v, o.min, o.max, "%.2f") && o.setFloat) o.setFloat(v);
            break;
        }
    }
    ImGui::PopID();
}

}  // namespace

// Replacing a container keeps its place in the list, so the drawing order and the order Find
// searches in stay the same.
void DebugOptionsPanel::AddOptionContainer(std::string containerName, std::vector<DebugOption> options) {
    PanelState& s = S();
    auto it = std::find_if(s.containers.begin(), s.containers.end(),
                           [&](const Container& c) { return c.name == containerName; });
    if (it != s.containers.end()) {
        it->options = std::move(options);
    } else {
        s.containers.push_back({std::move(containerName), std::move(options)});
    }
    if (!s.window) s.window = Engine::DebugGui::AddWindow(WindowTitle, [] { Draw(); }, false);
}

bool DebugOptionsPanel::HasOptionContainer(const std::string& containerName) {
    const auto& cs = S().containers;
    return std::any_of(cs.begin(), cs.end(), [&](const Container& c) { return c.name == containerName; });
}

// The pointers lead into the stored containers, so use them at once: adding or replacing a
// container can leave them dangling.
std::vector<const DebugOption*> DebugOptionsPanel::Options() {
    std::vector<const DebugOption*> out;
    for (const Container& c : S().containers) {
        for (const DebugOption& o : c.options) out.push_back(&o);
    }
    return out;
}

const DebugOption* DebugOptionsPanel::Find(const std::string& name) {
    for (const DebugOption* o : Options()) {
        if (o->name == name) return o;
    }
    return nullptr;
}

void DebugOptionsPanel::Show() {
    if (S().window) Engine::DebugGui::SetVisible(S().window, true);
}

void DebugOptionsPanel::Hide() {
    if (S().window) Engine::DebugGui::SetVisible(S().window, false);
}

void DebugOptionsPanel::Toggle() { IsVisible() ? Hide() : Show(); }

bool DebugOptionsPanel::IsVisible() { return S().window && Engine::DebugGui::IsVisible(S().window); }

bool DebugOptionsPanel::Exists() { return S().window != 0; }

bool DebugOptionsPanel::HandleEvent(const SDL_Event& event) {
    // The type is tested before event.key is read, because SDL_Event is a union and key is only
    // meaningful for keyboard events.
    if (!Exists() || event.type != SDL_KEYDOWN || event.key.repeat || event.key.keysym.sym != SDLK_F1) return false;
    Toggle();
    return true;
}

// Call this after the first container is registered; earlier it returns false and adds no
// listener.
bool DebugOptionsPanel::ListenForKey(Engine::Platform::App& app) {
    if (!Exists()) return false;
    app.AddEventListener([](const SDL_Event& e) { HandleEvent(e); });
    return true;
}

void DebugOptionsPanel::ResetForTests() {
    PanelState& s = S();
    // The window goes first, since clearing the state forgets its id.
    if (s.window) Engine::DebugGui::Remove(s.window);
    s = PanelState{};
}

void DebugOptionsPanel::Draw() {
    ImGui::SetWindowPos(ImVec2(20.0f, 120.0f), ImGuiCond_FirstUseEver);
    ImGui::SetWindowSize(ImVec2(420.0f, 0.0f), ImGuiCond_FirstUseEver);
    ImGui::PushItemWidth(200.0f);
    // A copy: an action may register containers while the panel is drawn.
    const std::vector<Container> containers = S().containers;
    // The heading carries over from one container to the next and is drawn only on a change:
    // Debug, Debug, Taxi gives two headings. Options of one category must therefore stand
    // together, or the heading appears again.
    std::string category;
    for (const Container& c : containers) {
        for (const DebugOption& o : c.options) {
            if (o.category != category) {
                if (!category.empty()) ImGui::Separator();
                category = o.category;
                ImGui::TextUnformatted(category.c_str());
            }
            DrawOption(o);
        }
    }
    ImGui::PopItemWidth();
}

}  // namespace Mirth::Game
