/*
 * Answers the static time and screen queries from the state of the current runtime. Time converts
 * integer ticks to float seconds on each read, so rounding never feeds back into the clock. Both
 * classes need a live runtime, since the pointer is used unchecked.
 */
#include "Engine/Core/Time.h"

#include "Engine/Core/Runtime.h"

namespace Engine {
namespace {
Clock& C() { return Runtime::Current()->clock(); }
}

float Time::deltaTime() {
    const Clock& c = C();
    // Inside a step this is 60 / 3000 = 0.02 s, whatever the frame length; outside, 50 scaled
    // ticks give about 0.0167 s.
    if (c.inFixedStep) return fixedDeltaTime();
    return static_cast<float>(TicksToSeconds(c.frameScaledTicks));
}
float Time::time() {
    const Clock& c = C();
    return static_cast<float>(TicksToSeconds(c.inFixedStep ? c.fixedTicks : c.scaledTicks));
}
float Time::unscaledDeltaTime() { return static_cast<float>(TicksToSeconds(C().frameUnscaledTicks)); }
float Time::unscaledTime() { return static_cast<float>(TicksToSeconds(C().unscaledTicks)); }
float Time::fixedTime() { return static_cast<float>(TicksToSeconds(C().fixedTicks)); }
int64_t Time::frameCount() { return C().frameCount; }
float Time::timeScale() { return C().timeScale; }
// Negative scales become 0, so -0.5 pauses scaled time instead of reversing it.
void Time::SetTimeScale(float scale) { C().timeScale = scale < 0.0f ? 0.0f : scale; }
int64_t Time::scaledTicks() { return C().scaledTicks; }
int64_t Time::unscaledTicks() { return C().unscaledTicks; }
bool Time::inFixedStep() { return C().inFixedStep; }

int Screen::width() { return Runtime::Current()->screen().width; }
int Screen::height() { return Runtime::Current()->screen().height; }
Rect Screen::safeArea() { return Runtime::Current()->screen().safeArea; }
float Screen::dpi() { return Runtime::Current()->screen().dpi; }
void Screen::SetSize(int width, int height) {
    ScreenState& s = Runtime::Current()->screen();
    s.width = width;
    s.height = height;
    // Overwrites any earlier safe area, so call SetSafeArea after SetSize.
    s.safeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
}
void Screen::SetSafeArea(const Rect& area) { Runtime::Current()->screen().safeArea = area; }
ScreenState& Screen::State() { return Runtime::Current()->screen(); }

}  // namespace Engine
