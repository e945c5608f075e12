// The on-screen viewer of the framework logs: opened by one press that starts within 100 px
// of the screen's left edge and reaches within 100 px of its right edge; lists the registered
// logs and shows the chosen one. Exists once per process, created when a shown log needs it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"
#include "Framework/Core/SingletonComponent.h"

namespace QK {

class QKDebug;

class LogViewer : public SingletonComponent<LogViewer> {
public:
    static const char* TypeFullName() { return "QK.LogViewer"; }

    // The primary touch or mouse button as the viewer sees it in one frame (x in screen pixels
    // from the left).
    struct PointerSample {
        bool held = false;
        bool releasedThisFrame = false;
        float x = 0.0f;
    };
    using PointerSource = std::function<PointerSample()>;
    // Where Update reads the pointer; the application installs the input system's primary
    // pointer. Without a source the gesture never starts.
    static void SetPointerSource(PointerSource source);

    // The Instance, created (and kept across scene loads) when there is none and a runtime runs.
    static LogViewer* EnsureInstance();

    void Add(QKDebug* debug);
    void Remove(QKDebug* debug);
    // Closes the viewer.
    void Reset();

    // One frame of the opening gesture; does nothing while the viewer is open.
    void StepGesture(const PointerSample& pointer, int screenWidth);

    // What one GUI pass draws, for the immediate-mode GUI backend: the list of log buttons, the
    // shown report and the two corner buttons with their rectangles (GUI coordinates, origin top left).
    struct Layout {
        struct Item {
            std::string label;
            Engine::Rect rect;
        };
        std::vector<Item> logButtons;  // 150 x 80 each, in registration order
        Engine::Rect reportBox;        // width = screen width - 140
        std::string report;            // Output() of the shown log, empty when none
        Engine::Rect resetButton;      // (w - 80, h - 80) 78 x 38
        Engine::Rect closeButton;      // (w - 80, h - 40) 78 x 38
    };
    Layout BuildLayout(int screenWidth, int screenHeight) const;
    // GUI actions: choose a log by its list index, "Reset" (clears every registered log), "Close".
    void PressLogButton(std::size_t index);
    void PressResetButton();
    void PressCloseButton();

    bool IsLeftOver() const { return isLeftOver; }
    bool IsShowLog() const { return isShowLog; }
    const std::vector<QKDebug*>& DebugList() const { return debugList; }
    QKDebug* ShowLog() const { return showLog; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    bool isLeftOver = false;
    bool isShowLog = false;
    Engine::Vector2 scrollPosA{0.0f, 0.0f};
    Engine::Vector2 scrollPosB{0.0f, 0.0f};
    std::vector<QKDebug*> debugList;
    QKDebug* showLog = nullptr;

    static constexpr float EdgeWidth = 100.0f;

private:
    void DrawGui();  // the debug GUI pass: draws BuildLayout while open
    std::uint64_t guiCallback_ = 0;
};

}  // namespace QK
