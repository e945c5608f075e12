/*
 * Keeps the registered logs, watches the pointer for the drag that opens the viewer, and computes
 * what a GUI pass draws. Update feeds one sample per call to StepGesture until isShowLog is set;
 * sampling then rests until Reset clears it. The Press methods change the state that the next
 * BuildLayout reads. Logs are held as bare pointers, so each must be removed before it is
 * destroyed.
 */
#include "Framework/Core/LogViewer.h"

#include <algorithm>

#include "Engine/Core/Runtime.h"
#include "Engine/Core/Screen.h"
#include "Framework/Core/QKDebug.h"

namespace QK {
namespace {
LogViewer::PointerSource& Source() {
    static LogViewer::PointerSource source;
    return source;
}
}  // namespace

void LogViewer::SetPointerSource(PointerSource source) { Source() = std::move(source); }

LogViewer* LogViewer::EnsureInstance() {
    if (Instance()) return Instance();
    if (!Engine::Runtime::Current()) return nullptr;
    return CreateInstance();
}

void LogViewer::Add(QKDebug* debug) {
    if (!debug) return;
    if (std::find(debugList.begin(), debugList.end(), debug) != debugList.end()) return;
    debugList.push_back(debug);
    // Adding the basic log makes it the shown one, even if another was chosen before.
    if (debug->LogName() == QKDebug::BasicLogName) showLog = debug;
}

void LogViewer::Remove(QKDebug* debug) {
    debugList.erase(std::remove(debugList.begin(), debugList.end(), debug), debugList.end());
    // Without this, BuildLayout would call Output on a log that is no longer registered.
    if (showLog == debug) showLog = nullptr;
}

void LogViewer::Reset() {
    isLeftOver = false;
    isShowLog = false;
}

void LogViewer::StepGesture(const PointerSample& pointer, int screenWidth) {
    if (isShowLog) return;
    if (pointer.releasedThisFrame) {
        isLeftOver = false;
        isShowLog = false;
        return;
    }
    // Arms once the held pointer is left of 100 and stays armed until release. On a 1920-pixel
    // screen the viewer then opens beyond x = 1820.
    if (!isLeftOver && pointer.held && pointer.x < EdgeWidth) isLeftOver = true;
    if (isLeftOver && pointer.held && pointer.x > static_cast<float>(screenWidth) - EdgeWidth) isShowLog = true;
}

void LogViewer::Update() {
    if (isShowLog || !Source()) return;
    StepGesture(Source()(), Engine::Screen::width());
}

LogViewer::Layout LogViewer::BuildLayout(int screenWidth, int screenHeight) const {
    Layout layout;
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    float y = 0.0f;
    for (QKDebug* debug : debugList) {
        layout.logButtons.push_back({debug->LogName(), Engine::Rect{0.0f, y, 150.0f, 80.0f}});
        y += 80.0f;
    }
    layout.reportBox = Engine::Rect{150.0f, 0.0f, w - 140.0f, h};
    if (showLog) layout.report = showLog->Output();
    layout.resetButton = Engine::Rect{w - 80.0f, h - 80.0f, 78.0f, 38.0f};
    layout.closeButton = Engine::Rect{w - 80.0f, h - 40.0f, 78.0f, 38.0f};
    return layout;
}

void LogViewer::PressLogButton(std::size_t index) {
    if (index < debugList.size()) showLog = debugList[index];
}

void LogViewer::PressResetButton() {
    for (QKDebug* debug : debugList) debug->Clear();
}

void LogViewer::PressCloseButton() { Reset(); }

}  // namespace QK
