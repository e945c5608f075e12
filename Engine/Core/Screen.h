// Screen size and safe area in pixels, origin at the bottom left. Headless runs use a fixed
// virtual portrait screen so projection, layout and hit tests match the windowed game.
#pragma once

namespace Engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The orientation the app asks for; the desktop window is always portrait.
enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

struct ScreenState {
    int width = 750;
    int height = 1334;
    Rect safeArea{0, 0, 750, 1334};
    float dpi = 160.0f;
    ScreenOrientation orientation = ScreenOrientation::AutoRotation;
};

class Screen {
public:
    static int width();
    static int height();
    static Rect safeArea();
    static float dpi();
    // Sets the size; the safe area becomes the whole screen unless given.
    static void SetSize(int width, int height);
    static void SetSafeArea(const Rect& area);
    static ScreenOrientation orientation() { return State().orientation; }
    static void SetOrientation(ScreenOrientation o) { State().orientation = o; }
    static ScreenState& State();
};

}  // namespace Engine
