// The in-run debug menu (debug mode only): a debug button that opens a window of pages with
// switches for the run's debug flags and one slider per tunable value. Everything it changes is
// the settings and the run state in memory; nothing is saved. While the window is open game time
// stands still.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/Component.h"

namespace Engine {
class Camera;
class GameObject;
class TemplateFieldReader;
class Transform;
namespace UI {
class Button;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Mirth::Game {

class GameScene;
class SliderSet;

// A slider row: its label, range and whole-number flag.
struct DebugSliderRow {
    std::string_view label;
    float min;
    float max;
    bool wholeNumbers;
};

inline constexpr int DebugSliderCount = 18;
// The rows in window order: taxi (1-7), traffic (8-10), passengers (11-12), lights (13-15),
// camera height (16), gravity (17), stage level (18).
const std::array<DebugSliderRow, DebugSliderCount>& DebugSliderRows();
// What the reset button puts on each row; every value lies in its row's range.
const std::array<float, DebugSliderCount>& DebugDefaultValues();

class DebugManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.DebugManager";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* TimerTextFormat = "[debug]休憩タイマー : {0}";
    static constexpr const char* LevelTextFormat = "現在のレベル: {0}";
    static constexpr const char* NextPageFormat = "{0}ページ目へ";

    // ---- scene references (the template's paths; gameScene and camera from the scene builder) ----
    Engine::UI::Button* debugButton = nullptr;
    Engine::UI::Button* inActiveDebugButton = nullptr;
    Engine::UI::Button* cameraModeButton = nullptr;
    Engine::UI::Button* defaultSettingsButton = nullptr;
    Engine::UI::Button* pauseButton = nullptr;
    Engine::UI::Button* closeButton = nullptr;
    Engine::UI::Button* nextButton = nullptr;
    Engine::UI::Button* gameOverActivateButton = nullptr;
    Engine::UI::Button* modeButton = nullptr;
    Engine::UI::Button* addButton = nullptr;
    Engine::UI::Button* bigPassengerOnlyButton = nullptr;
    Engine::UI::Button* getRestButton = nullptr;
    // One per row of DebugSliderRows, in order.
    std::vector<SliderSet*> sliders;
    Engine::GameObject* debugWindow = nullptr;
    // The run whose speed model follows the taxi rows; none before the run has loaded.
    GameScene* gameScene = nullptr;
    // The game camera whose height row 16 shows and moves.
    Engine::Camera* camera = nullptr;
    Engine::UI::Text* timerText = nullptr;
    Engine::UI::Text* levelText = nullptr;
    std::vector<Engine::GameObject*> pages;
    int currentPage = 0;

    // With debug mode off the menu switches itself off and subscribes to nothing.
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Hides the debug button, shows the window, stops game time. The sliders show the values in
    // force now. Nothing happens while the menu is switched off.
    void OpenWindow();
    // Hides the window, shows the debug button, restarts game time.
    void CloseWindow();
    bool IsWindowOpen() const;
    // Shows the next page (wrapping to the first); the next button names the page after it.
    void NextPage();
    // Puts every slider on its DebugDefaultValues entry and applies it.
    void SetDefaultValue();

    // What row `row` (0-based) shows: the value of the setting it tunes.
    float CurrentValue(int row) const;
    // Row `row`'s setter with `value` (rows without a setting do nothing).
    void ApplyValue(int row, float value);

    // Button and text references, "sliders" and "pages" (lists), "debugWindow"; the scene
    // references are set by the builder.
    void ReadFields(Engine::TemplateFieldReader& r);

private:
    void BindButtons();
    void BindSliders();
    void RefreshSliders();
    void OnSliderMoved(int row, float value);
    void ShowPage(int page);
    void RefreshLabels();
    void CycleCameraMode();
    void SwitchOff();

    bool started_ = false;
};

// The label a page button shows: "{0}ページ目へ" with the 1-based number of the page the next
// click shows when `currentPage` (0-based) of `pageCount` is showing.
std::string NextPageLabel(int currentPage, int pageCount);

// Builds the debug menu from its template under `canvas` and wires the scene's references.
// Null (logged) when the template cannot be built.
DebugManager* CreateDebugMenu(std::string_view templateAddress, Engine::Transform* canvas, GameScene* scene,
                              Engine::Camera* camera);

}  // namespace Mirth::Game
