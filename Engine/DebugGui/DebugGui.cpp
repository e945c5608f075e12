/*
 * Keeps a list of drawing functions for the current runtime and runs the visible ones inside one
 * Dear ImGui frame per Render call. Registration touches only the list and needs no context; Init
 * creates the context, the font and both backends, and until it succeeds Render and ProcessEvent
 * return at once. Id 0 marks a removed entry. While Render walks the list, removal only blanks
 * entries, so the indexes it uses stay valid, and the blanks are erased after the pass.
 */
#include "Engine/DebugGui/DebugGui.h"

#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Engine/Core/Log.h"
#include "Engine/Core/Services.h"

namespace Engine::DebugGui {
namespace {

struct Entry {
    Id id;
    std::string name;  // empty for raw callbacks
    std::function<void()> fn;
    bool visible;
};

// The current runtime's windows and callbacks.
struct Windows final : Service {
    Windows() = default;
    explicit Windows(Runtime&) {}
    std::vector<Entry> entries;
    // Starts at 1 because 0 marks a removed entry. Ids are not reused, so an old id cannot reach a
    // newer window.
    Id next = 1;
    bool active = false;  // inside Render's pass over the entries
};

Windows& W() { return CurrentService<Windows>(); }

// Per process, like the window it draws into: the ImGui context and its font.
struct State {
    std::string glyphText;
    ImGuiContext* context = nullptr;
    ImVector<ImWchar> ranges;  // must outlive the font atlas build
};

State& S() {
    static State s;
    return s;
}

// The pointer leads into the vector and is good only until an entry is added or erased.
Entry* Find(Id id) {
    for (auto& e : W().entries)
        if (e.id == id) return &e;
    return nullptr;
}

}  // namespace

Id AddWindow(std::string name, std::function<void()> draw, bool visible) {
    Id id = W().next++;
    W().entries.push_back({id, std::move(name), std::move(draw), visible});
    return id;
}

Id AddCallback(std::function<void()> fn) {
    Id id = W().next++;
    W().entries.push_back({id, std::string(), std::move(fn), true});
    return id;
}

void Remove(Id id) {
    // A callback may remove itself while running: blank it now, erase after the pass.
    if (Entry* e = Find(id)) {
        // Render calls its own copy of the function, so clearing this one does not destroy the
        // code that is running.
        e->fn = nullptr;
        e->id = 0;
    }
    if (!W().active) {
        auto& v = W().entries;
        v.erase(std::remove_if(v.begin(), v.end(), [](const Entry& e) { return e.id == 0; }), v.end());
    }
}

void SetVisible(Id id, bool visible) {
    if (Entry* e = Find(id)) e->visible = visible;
}

bool IsVisible(Id id) {
    Entry* e = Find(id);
    return e && e->visible;
}

// Entries blanked during a pass stay in the list until it ends, so they are left out of the count.
size_t Count() {
    return static_cast<size_t>(
        std::count_if(W().entries.begin(), W().entries.end(), [](const Entry& e) { return e.id != 0; }));
}

void AddGlyphText(std::string_view utf8) { S().glyphText.append(utf8); }

bool Init(SDL_Window* window, void* glContext, const std::string& fontPath, float fontPixels) {
    State& s = S();
    // A repeated call succeeds without looking at its arguments; a new font needs Shutdown first.
    if (s.context) return true;
    IMGUI_CHECKVERSION();
    s.context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini in the working folder
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();

    std::error_code ec;
    // With an error_code, exists reports a failed lookup as false instead of throwing, which leads
    // to the built-in font.
    if (!fontPath.empty() && std::filesystem::exists(fontPath, ec)) {
        // Only the glyphs actually used: the full Japanese range costs a large atlas at start-up.
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
        builder.AddText(s.glyphText.c_str());
        s.ranges.clear();
        builder.BuildRanges(&s.ranges);
        if (!io.Fonts->AddFontFromFileTTF(fontPath.c_str(), fontPixels, nullptr, s.ranges.Data)) {
            Log::Warning("DebugGui: cannot load font '" + fontPath + "'; using the built-in font");
            io.Fonts->AddFontDefault();
        }
    } else {
        Log::Warning("DebugGui: font '" + fontPath + "' not found; using the built-in font");
        io.Fonts->AddFontDefault();
    }
    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext)) {
        Log::Error("DebugGui: SDL backend failed to start");
        // Each failure undoes what was set up before it and nulls the context, so Active() stays
        // false and Init can be tried again.
        ImGui::DestroyContext(s.context);
        s.context = nullptr;
        return false;
    }
    // Needs the GL context to be current. A null result selects the desktop shader version.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    bool es = version && std::string_view(version).find("OpenGL ES") != std::string_view::npos;
    if (!ImGui_ImplOpenGL3_Init(es ? "#version 300 es" : "#version 330 core")) {
        Log::Error("DebugGui: OpenGL backend failed to start");
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(s.context);
        s.context = nullptr;
        return false;
    }
    return true;
}

// Takes down in the reverse order of Init. Registered windows and glyph text survive, so a later
// Init can use them.
void Shutdown() {
    State& s = S();
    if (!s.context) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(s.context);
    s.context = nullptr;
}

bool Active() { return S().context != nullptr; }

bool ProcessEvent(const SDL_Event& event) {
    if (!S().context) return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            // ImGui sets these flags in NewFrame, so the answer reflects the latest GUI frame, not
            // this event.
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return io.WantCaptureKeyboard;
        default:
            return false;
    }
}

void Render() {
    if (!S().context) return;
    Windows& s = W();
    // The backends go first: they supply the display size and input that ImGui::NewFrame reads.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    s.active = true;
    // Index loop: a callback may register more entries while running.
    for (size_t i = 0; i < s.entries.size(); ++i) {
        if (s.entries[i].id == 0 || !s.entries[i].visible || !s.entries[i].fn) continue;
        // Copied because the callback may add entries, which can move the vector, or remove
        // itself, which clears the stored function. The name is copied for the same reason.
        auto fn = s.entries[i].fn;
        if (s.entries[i].name.empty()) {
            fn();
        } else {
            std::string name = s.entries[i].name;
            bool open = true;
            if (ImGui::Begin(name.c_str(), &open)) fn();
            // ImGui requires End even when Begin returns false, as for a collapsed window.
            ImGui::End();
            // The close button hides the window but keeps its entry, so SetVisible can bring it
            // back.
            if (!open && i < s.entries.size()) s.entries[i].visible = false;
        }
    }
    s.active = false;
    s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(), [](const Entry& e) { return e.id == 0; }),
                    s.entries.end());
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

bool WantsPointer() { return S().context && ImGui::GetIO().WantCaptureMouse; }
bool WantsKeyboard() { return S().context && ImGui::GetIO().WantCaptureKeyboard; }

}  // namespace Engine::DebugGui
