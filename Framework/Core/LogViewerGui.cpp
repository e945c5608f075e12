// The log viewer's drawing in the debug GUI pass (Dear ImGui): the layout of BuildLayout, with
// the logs' colour mark-up shown as coloured lines.
#include <imgui.h>

#include <string_view>

#include "Engine/Core/Screen.h"
#include "Engine/DebugGui/DebugGui.h"
#include "Framework/Core/LogViewer.h"
#include "Framework/Core/QKDebug.h"

namespace QK {
namespace {

// One report line; "<color=yellow>...</color>" and "<color=red>...</color>" become coloured text.
void DrawLine(std::string_view line) {
    struct Mark {
        std::string_view open;
        ImVec4 colour;
    };
    static const Mark marks[] = {{"<color=yellow>", ImVec4(1.0f, 0.92f, 0.016f, 1.0f)},
                                 {"<color=red>", ImVec4(1.0f, 0.3f, 0.3f, 1.0f)}};
    constexpr std::string_view close = "</color>";
    for (const Mark& m : marks) {
        // A mark counts only when it wraps the whole line; otherwise the line is drawn with its
        // tags visible.
        if (line.starts_with(m.open) && line.ends_with(close)) {
            // The opening and closing tags cannot overlap, so the subtraction never goes below
            // zero. "<color=red>disk full</color>" gives 28 - 11 - 8 = 9 characters.
            std::string_view inner = line.substr(m.open.size(), line.size() - m.open.size() - close.size());
            ImGui::PushStyleColor(ImGuiCol_Text, m.colour);
            ImGui::TextUnformatted(inner.data(), inner.data() + inner.size());
            ImGui::PopStyleColor();
            return;
        }
    }
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
}

}  // namespace

void LogViewer::Awake() {
    // The callback holds a handle instead of this, and skips drawing when the handle yields no
    // viewer.
    Engine::Handle<LogViewer> self(this);
    guiCallback_ = Engine::DebugGui::AddCallback([self] {
        if (LogViewer* viewer = self.Get()) viewer->DrawGui();
    });
}

void LogViewer::OnDestroy() {
    SingletonComponent<LogViewer>::OnDestroy();
    // Zero stands for no registered callback, so a second call removes nothing.
    if (guiCallback_) Engine::DebugGui::Remove(guiCallback_);
    guiCallback_ = 0;
}

void LogViewer::DrawGui() {
    if (!isShowLog) return;
    const int w = Engine::Screen::width();
    const int h = Engine::Screen::height();
    // The layout is a copy taken before any button is handled, so a newly chosen or cleared log
    // shows its new report in the next pass.
    const Layout layout = BuildLayout(w, h);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w), static_cast<float>(h)));
    ImGui::Begin("QK.LogViewer", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);

    ImGui::SetCursorPos(ImVec2(0, 0));
    ImGui::BeginChild("logs", ImVec2(150, static_cast<float>(h)), false);
    ImGui::SetScrollY(scrollPosA.y);
    for (std::size_t i = 0; i < layout.logButtons.size(); ++i) {
        // ImGui derives a button's identity from its label; the index keeps logs of the same name
        // apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Button(layout.logButtons[i].label.c_str(), ImVec2(150, 80))) PressLogButton(i);
        ImGui::PopID();
    }
    scrollPosA.y = ImGui::GetScrollY();
    // ImGui requires EndChild whatever BeginChild returned, as it does End after Begin.
    ImGui::EndChild();

    ImGui::SetCursorPos(ImVec2(layout.reportBox.x, layout.reportBox.y));
    ImGui::BeginChild("report", ImVec2(layout.reportBox.width, layout.reportBox.height), true);
    ImGui::SetScrollY(scrollPosB.y);
    std::string_view report = layout.report;
    while (!report.empty()) {
        auto end = report.find('\n');
        // Without a further newline, end is npos and substr takes the whole rest. "a\nb" draws two
        // lines, and a newline at the very end adds no empty one.
        DrawLine(report.substr(0, end));
        if (end == std::string_view::npos) break;
        report.remove_prefix(end + 1);
    }
    scrollPosB.y = ImGui::GetScrollY();
    ImGui::EndChild();

    ImGui::SetCursorPos(ImVec2(layout.resetButton.x, layout.resetButton.y));
    if (ImGui::Button("Reset", ImVec2(layout.resetButton.width, layout.resetButton.height))) PressResetButton();
    ImGui::SetCursorPos(ImVec2(layout.closeButton.x, layout.closeButton.y));
    // Closing only clears flags; this pass still finishes its window, and the next returns at the
    // top.
    if (ImGui::Button("Close", ImVec2(layout.closeButton.width, layout.closeButton.height))) PressCloseButton();
    ImGui::End();
}

}  // namespace QK
