/*
 * Runs the in-game debug menu: a window of switches and slider pages that reads and writes the
 * live game settings directly. Start connects everything once, and only in debug mode; the
 * started_ flag it sets is what lets opening, closing and the timer text work. A slider move goes
 * through OnSliderMoved to ApplyValue, while CurrentValue reads the same setting back whenever the
 * sliders are refreshed. Opening the window stops game time and closing it starts it again, so the
 * two must stay paired. CreateDebugMenu builds the menu from a template and hands it the scene and
 * camera.
 */
#include "Game/Debug/DebugManager.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Render/Camera.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/CompositeFormat.h"
#include "Game/Debug/SliderSet.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/GameScene.h"  // GameScene::GetPlayerInfo (inline) only
#include "Game/Taxi/PlayerInfo.h"
#include "Game/Taxi/TaxiSettings.h"
#include "Game/UI/GamePanels.h"

namespace Mirth::Game {

namespace {

using Engine::Rx::AddTo;
using Engine::Rx::Unit;
using Phase = GameSceneEnums::Phase;
using CameraAngle = GameSceneCommonInfo::CameraAngle;

GameSceneCommonInfo& Info() { return *GameSceneCommonInfo::Instance(); }
const GameSettings& Settings() { return TaxiSettings::Current(); }

// The position in this table is the row's identity. The defaults, the template's slider list and
// the cases in CurrentValue and ApplyValue all use the same index from 0, so a row inserted in the
// middle shifts all of them. Comments that speak of rows count from 1: row 13 is index 12.
constexpr std::array<DebugSliderRow, DebugSliderCount> kRows = {{
    {"加速度/秒", 1.0f, 30.0f, false},
    {"制動距離値", 0.1f, 10.0f, false},
    {"アクセル中の最低速度", 1.0f, 30.0f, false},
    {"最高速度", 1.0f, 30.0f, false},
    {"乗客一人あたりの加速度の減少率", 0.0f, 0.1f, false},
    {"乗客一人あたりの制動距離の増加率", 0.0f, 0.1f, false},
    {"タワーの最大階数", 1.0f, 15.0f, true},
    {"障害物の速度（基準）", 1.0f, 30.0f, false},
    {"障害物の出現間隔(秒)", 1.0f, 10.0f, false},
    {"障害物の出現確率", 0.1f, 1.0f, false},
    {"乗車のインターバル(秒)", 0.1f, 1.0f, false},
    {"急ブレーキがかかる速度", 5.0f, 30.0f, false},
    {"青信号の時間", 0.0f, 10.0f, false},
    {"黄信号の時間", 0.0f, 10.0f, false},
    {"赤信号の時間", 0.0f, 10.0f, false},
    {"カメラの高さ", 10.0f, 50.0f, true},
    {"重力加速度", 0.0f, 10.0f, false},
    {"現在のレベル", 1.0f, 20.0f, true},
}};

// The designers' reset list is 7, 0.7, 13, 30, 0.02, 0.01, 15, 10, 2, 0.5, 15, 0.35, 25, 5, 1,
// 3, 45, 2, 1: one entry longer than the rows. Its eleventh entry (15) fits no boarding interval
// of 0.1-1 s; without it every entry lands inside its row's range.
constexpr std::array<float, DebugSliderCount> kDefaults = {
    7.0f, 0.7f, 13.0f, 30.0f, 0.02f, 0.01f, 15.0f, 10.0f, 2.0f, 0.5f, 0.35f, 25.0f, 5.0f, 1.0f, 3.0f, 45.0f, 2.0f, 1.0f};

// Rows 13-15: the light interval at `index`, when the rules have it.
float* LightInterval(int index) {
    auto& intervals = Settings().RuleSettings().TrafficLightInterval();
    if (index < 0 || static_cast<std::size_t>(index) >= intervals.size()) return nullptr;
    // The pointer leads into the settings themselves, so writing through it changes the rule at
    // once. Use it straight away and do not keep it.
    return &intervals[static_cast<std::size_t>(index)];
}

Engine::UI::Text* LabelOf(Engine::UI::Button* button) {
    // Takes the first Text found under the button, so the label can sit on a child object. A
    // missing button or label gives null, and SetLabel then does nothing.
    return button ? button->gameObject()->GetComponentInChildren<Engine::UI::Text>() : nullptr;
}

void SetLabel(Engine::UI::Button* button, const std::string& text) {
    if (auto* label = LabelOf(button)) label->SetText(text);
}

// Clicks of a window button; a missing button is reported once and never clicks.
template <class Fn>
void OnClick(Engine::UI::Button* button, const char* name, Engine::Component* owner, Fn&& fn) {
    if (!button) {
        Engine::Log::Warning(std::string("DebugManager: no ") + name + "; that switch is not offered");
        return;
    }
    AddTo(button->OnClickAsObservable().Subscribe([fn = std::forward<Fn>(fn)](const Unit&) { fn(); }), owner);
}

}  // namespace

const std::array<DebugSliderRow, DebugSliderCount>& DebugSliderRows() { return kRows; }
const std::array<float, DebugSliderCount>& DebugDefaultValues() { return kDefaults; }

std::string NextPageLabel(int currentPage, int pageCount) {
    // Page numbers count from 0 inside and from 1 on the label. On the last of three pages,
    // currentPage 2 gives (2 + 1) % 3 = 0 and the label names page 1. With no pages it names page
    // 1 as well, and the division by zero is avoided.
    const int next = pageCount > 0 ? (currentPage + 1) % pageCount : 0;
    return QK::Format(DebugManager::NextPageFormat, next + 1);
}

void DebugManager::Start() {
    // Outside debug mode nothing is connected and started_ stays false, so a later call to
    // OpenWindow or CloseWindow has no effect, not even on the time scale.
    if (!QK::BasicConfig::Instance().IsDebugMode()) {
        gameObject()->SetActive(false);
        return;
    }
    started_ = true;
    auto& info = Info();

    // 1. the window
    OnClick(debugButton, "debugButton", this, [this] { OpenWindow(); });
    OnClick(closeButton, "closeButton", this, [this] { CloseWindow(); });
    // Cleared before subscribing, so a request left over from earlier does not open the window
    // during Start. The reset inside the reaction may run it again with false, which returns at
    // once.
    info.isOpenDebugWindow.SetValue(false);
    AddTo(info.isOpenDebugWindow.Subscribe([this](const bool& open) {
              if (!open) return;
              OpenWindow();
              // Back to false, so the next request (the options panel's button) opens it again.
              Info().isOpenDebugWindow.SetValue(false);
          }),
          this);

    // 2. the rest-timer text
    info.isShowDebugTimerText.SetValue(true);
    // The reaction holds a handle instead of the raw pointer, so it skips the text once that
    // object is gone. The level text below is treated the same way.
    Engine::Handle<Engine::UI::Text> timer(timerText);
    AddTo(info.isShowDebugTimerText.Subscribe([timer](const bool& show) {
              if (auto* t = timer.Get()) t->gameObject()->SetActive(show);
          }),
          this);

    // 3. the switches
    BindButtons();

    // 4. the level text
    Engine::Handle<Engine::UI::Text> level(levelText);
    AddTo(info.StageLevelID().Subscribe([level](const int& id) {
              if (auto* t = level.Get()) t->SetText(QK::Format(LevelTextFormat, id));
          }),
          this);

    // 5. the sliders
    BindSliders();

    // 6. the pages
    currentPage = 0;
    ShowPage(0);
    // The window is hidden directly instead of through CloseWindow, which would also set the time
    // scale.
    if (debugWindow) debugWindow->SetActive(false);
    if (debugButton) debugButton->gameObject()->SetActive(true);
}

void DebugManager::BindButtons() {
    OnClick(cameraModeButton, "cameraModeButton", this, [this] { CycleCameraMode(); });
    OnClick(inActiveDebugButton, "inActiveDebugButton", this, [this] { SwitchOff(); });
    OnClick(defaultSettingsButton, "defaultSettingsButton", this, [this] { SetDefaultValue(); });
    OnClick(pauseButton, "pauseButton", this, [] {
        auto& phase = Info().Phase();
        phase.SetValue(phase.Value() == Phase::Pause ? Phase::Game : Phase::Pause);
    });
    OnClick(nextButton, "nextButton", this, [this] { NextPage(); });
    OnClick(gameOverActivateButton, "gameOverActivateButton", this, [this] {
        // With isDebug on, the label says that game over is disabled; with it off, that game over
        // is enabled.
        Info().isDebug = !Info().isDebug;
        RefreshLabels();
    });
    OnClick(modeButton, "modeButton", this, [this] {
        auto& player = Settings().PlayerSettings();
        player.SetIsMode01(!player.IsMode01());
        RefreshLabels();
    });
    OnClick(addButton, "addButton", this, [this] {
        Info().IsAdd = !Info().IsAdd;
        RefreshLabels();
    });
    OnClick(bigPassengerOnlyButton, "bigPassengerOnlyButton", this, [this] {
        Info().IsBigPassengerOnly = !Info().IsBigPassengerOnly;
        RefreshLabels();
    });
    OnClick(getRestButton, "getRestButton", this, [] {
        // Moves the run's clock forward by one whole rest interval, as if that time had been
        // played. Update shows the new time.
        Info().CurrentTime().SetValue(Info().CurrentTime().Value() + Settings().RuleSettings().RestIntervalTime());
    });
    RefreshLabels();
}

// Every label is derived from the current state instead of being toggled with it, so this can be
// called at any moment and also picks up changes made outside the menu.
void DebugManager::RefreshLabels() {
    auto& info = Info();
    SetLabel(gameOverActivateButton, info.isDebug ? "ゲームオーバー無効です" : "ゲームオーバー有効です");
    SetLabel(modeButton, Settings().PlayerSettings().IsMode01() ? "今はタップでアクセル" : "今は自動発進モード");
    SetLabel(addButton, info.IsAdd ? "広告はONです" : "広告はOFFです");
    SetLabel(bigPassengerOnlyButton, info.IsBigPassengerOnly ? "乗客がみんな太ります" : "太った客の出現率２０％です");
    SetLabel(nextButton, NextPageLabel(currentPage, static_cast<int>(pages.size())));
}

void DebugManager::BindSliders() {
    if (sliders.size() != kRows.size()) {
        Engine::Log::Warning("DebugManager: " + std::to_string(sliders.size()) + " slider rows for " +
                             std::to_string(kRows.size()) + " tunable values; the extra ones stay unused");
    }
    // Sliders and rows are paired by position up to the shorter list. An empty slot is skipped
    // without moving the later ones, so each slider keeps its own row.
    const std::size_t n = std::min(sliders.size(), kRows.size());
    for (std::size_t i = 0; i < n; ++i) {
        SliderSet* set = sliders[i];
        if (!set || !set->slider) continue;
        const DebugSliderRow& row = kRows[i];
        // Set before the value, so that a whole-number row does not start on a fraction. The
        // subscription comes after SetData, so filling in the row is not taken for a tester's
        // move.
        set->slider->SetWholeNumbers(row.wholeNumbers);
        set->SetData(row.label, row.min, row.max, CurrentValue(static_cast<int>(i)));
        // Only a move runs the setter: showing a value the range clamps (a camera higher than the
        // row's top) changes nothing until the tester moves that slider.
        const int index = static_cast<int>(i);
        AddTo(set->slider->OnValueChangedAsObservable().Subscribe(
                  [this, index](const float& value) { OnSliderMoved(index, value); }),
              this);
    }
}

// Brings the sliders up to date with values the game may have changed since the window was last
// open, such as the level or the camera height. No change event is raised, so a value outside the
// row's range is shown clamped but not written back.
void DebugManager::RefreshSliders() {
    const std::size_t n = std::min(sliders.size(), kRows.size());
    for (std::size_t i = 0; i < n; ++i) {
        SliderSet* set = sliders[i];
        if (!set || !set->slider) continue;
        set->slider->SetValueWithoutNotify(CurrentValue(static_cast<int>(i)));
        // Shows the value the slider holds after its own clamping and rounding, so the number and
        // the handle agree.
        set->ShowValue(set->slider->value());
    }
}

void DebugManager::OnSliderMoved(int row, float value) {
    // The index is not checked here; both callers pass only rows below the shorter list's length
    // whose slider exists.
    SliderSet* set = sliders[static_cast<std::size_t>(row)];
    set->ShowValue(value);
    set->slider->SetWholeNumbers(kRows[static_cast<std::size_t>(row)].wholeNumbers);
    ApplyValue(row, value);
}

// This resets more than the driving values: the level goes back to 1 and the camera height to 45.
// Rows without a slider are left out, so their settings keep what they have.
void DebugManager::SetDefaultValue() {
    const std::size_t n = std::min(sliders.size(), kRows.size());
    for (std::size_t i = 0; i < n; ++i) {
        SliderSet* set = sliders[i];
        if (!set || !set->slider) continue;
        // Every row applies its default, also one whose slider already shows it.
        set->slider->SetValueWithoutNotify(kDefaults[i]);
        OnSliderMoved(static_cast<int>(i), set->slider->value());
    }
}

float DebugManager::CurrentValue(int row) const {
    const GameSettings& s = Settings();
    auto& player = s.PlayerSettings();
    switch (row) {
        case 0: return player.AccelerationPerSecond();
        // The slider shows the inverse of the stored distance, and ApplyValue inverts it again.
        // The default 0.7 is stored as 1 / 0.7, about 1.43, and reads back as 0.7; a larger slider
        // value means a shorter distance.
        case 1: return 1.0f / player.BrakingDistance();
        case 2: return player.MinSpeed();
        case 3: return player.MaxSpeed();
        case 4: return player.DecreasedAcceleration();
        case 5: return player.IncreasedBrakingDistancePerPassenger();
        case 6: return static_cast<float>(player.MaxTowerLayer());
        case 8: return s.ObstacleSettings().SpawnInterval();
        case 10: return s.PassengerSettings().GetOnInterval();
        case 12:
        case 13:
        case 14: {
            const float* interval = LightInterval(row - 12);
            return interval ? *interval : 0.0f;
        }
        case 15: return camera ? camera->transform()->position().y : 0.0f;
        case 16: return s.PassengerSettings().Gravity();
        case 17: return static_cast<float>(Info().StageLevelID().Value());
        default: return 0.0f;  // rows 8, 10 and 12 tune nothing
    }
}

void DebugManager::ApplyValue(int row, float value) {
    const GameSettings& s = Settings();
    auto& player = s.PlayerSettings();
    auto updateRun = [this] {
        // Acceleration and braking also need the running player's info updated after the setting
        // changes. Without a scene or a player only the setting is written, which is enough for a
        // menu used outside a run.
        if (PlayerInfo* run = gameScene ? gameScene->GetPlayerInfo() : nullptr) run->UpdateInfo();
    };
    switch (row) {
        case 0:
            player.SetAccelerationPerSecond(value);
            updateRun();
            return;
        case 1:
            // The row's range starts at 0.1, which keeps this division away from zero: stored
            // distances lie between 0.1 and 10.
            player.SetBrakingDistance(1.0f / value);
            updateRun();
            return;
        case 2: player.SetMinSpeed(value); return;
        case 3: player.SetMaxSpeed(value); return;
        case 4: player.SetDecreasedAcceleration(value); return;
        case 5: player.SetIncreasedBrakingDistancePerPassenger(value); return;
        // Rounds to the nearest whole number instead of cutting off, so 14.6 or a value just below
        // 15 both give 15.
        case 6: player.SetMaxTowerLayer(static_cast<int>(std::lround(value))); return;
        case 8: s.ObstacleSettings().SetSpawnInterval(value); return;
        case 10: s.PassengerSettings().SetGetOnInterval(value); return;
        case 12:
        case 13:
        case 14:
            if (float* interval = LightInterval(row - 12)) {
                *interval = value;
            } else {
                Engine::Log::Warning("DebugManager: the rules have no traffic-light interval " +
                                     std::to_string(row - 12) + "; nothing changed");
            }
            return;
        case 15:
            if (camera) {
                Engine::Transform* t = camera->transform();
                Engine::Vector3 p = t->position();
                p.y = value;
                t->SetPosition(p);
            }
            return;
        case 16: s.PassengerSettings().SetGravity(value); return;
        case 17: Info().StageLevelID().SetValue(static_cast<int>(std::lround(value))); return;
        // Indices 7, 9 and 11 end here: their sliders move and show a number, but no setting
        // changes.
        default: return;
    }
}

void DebugManager::Update() {
    if (!started_ || !timerText) return;
    // Whole seconds, rounded down: 12.9 is shown as 12.
    const int seconds = static_cast<int>(std::floor(Info().CurrentTime().Value()));
    timerText->SetText(QK::Format(TimerTextFormat, seconds));
}

void DebugManager::OpenWindow() {
    // After SwitchOff the menu object is inactive, so a request from elsewhere must neither show
    // the window nor stop game time, since no button would be left to start it again.
    if (!started_ || !gameObject()->activeInHierarchy()) return;
    // Both refreshes come before the window is shown, so it opens with current values.
    RefreshSliders();
    RefreshLabels();
    if (debugButton) debugButton->gameObject()->SetActive(false);
    if (debugWindow) debugWindow->SetActive(true);
    Engine::Time::SetTimeScale(0.0f);
}

void DebugManager::CloseWindow() {
    if (!started_) return;
    if (debugWindow) debugWindow->SetActive(false);
    if (debugButton) debugButton->gameObject()->SetActive(true);
    Engine::Time::SetTimeScale(1.0f);
}

// Tests the whole hierarchy: the window counts as closed as soon as the menu object itself is
// inactive. SwitchOff therefore has to ask before it deactivates the menu.
bool DebugManager::IsWindowOpen() const { return debugWindow && debugWindow->activeInHierarchy(); }

// Hides all pages before showing one, so at most one is visible. A page number out of range or an
// empty slot leaves them all hidden. It does not change currentPage; the caller sets that.
void DebugManager::ShowPage(int page) {
    for (Engine::GameObject* p : pages) {
        if (p) p->SetActive(false);
    }
    if (page >= 0 && static_cast<std::size_t>(page) < pages.size() && pages[static_cast<std::size_t>(page)]) {
        pages[static_cast<std::size_t>(page)]->SetActive(true);
    }
    SetLabel(nextButton, NextPageLabel(page, static_cast<int>(pages.size())));
}

void DebugManager::NextPage() {
    const int count = static_cast<int>(pages.size());
    currentPage = count > 0 ? (currentPage + 1) % count : 0;
    ShowPage(currentPage);
}

void DebugManager::CycleCameraMode() {
    auto& info = Info();
    // Steps through the three layouts and wraps around: 0, 1, 2, then 0 again.
    const int next = (static_cast<int>(info.cameraMode) + 1) % 3;
    info.cameraMode = static_cast<CameraAngle>(next);
    // The camera takes its layout when the run starts: the scene is played again in it.
    const int stage = info.StageID();
    // A stage of -1 means that no particular stage is set and is passed on as an empty optional;
    // any other number replays that stage.
    GameUiNavigation::ChangeToGameScene(stage == -1 ? std::nullopt : std::optional<int>(stage));
}

void DebugManager::SwitchOff() {
    // The window holds game time; switching the menu off with it open must not leave the run frozen.
    if (IsWindowOpen()) CloseWindow();
    gameObject()->SetActive(false);
}

// Makes later calls to OpenWindow, CloseWindow and Update return early.
void DebugManager::OnDestroy() { started_ = false; }

// The scene and the camera are not read from the template, because they belong to the running
// game; CreateDebugMenu fills them in.
void DebugManager::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("debugButton", debugButton);
    r.Ref("inActiveDebugButton", inActiveDebugButton);
    r.Ref("cameraModeButton", cameraModeButton);
    r.Ref("defaultSettingsButton", defaultSettingsButton);
    r.Ref("pauseButton", pauseButton);
    r.Ref("closeButton", closeButton);
    r.Ref("nextButton", nextButton);
    r.Ref("gameOverActivateButton", gameOverActivateButton);
    r.Ref("modeButton", modeButton);
    r.Ref("addButton", addButton);
    r.Ref("bigPassengerOnlyButton", bigPassengerOnlyButton);
    r.Ref("getRestButton", getRestButton);
    r.RefList("sliders", sliders);
    r.Ref("debugWindow", debugWindow);
    r.Ref("timerText", timerText);
    r.Ref("levelText", levelText);
    r.RefList("pages", pages);
}

DebugManager* CreateDebugMenu(std::string_view templateAddress, Engine::Transform* canvas, GameScene* scene,
                              Engine::Camera* camera) {
    std::string error;
    Engine::GameObject* root = Engine::Templates::Instantiate(templateAddress, canvas, &error);
    // The manager is looked for on the template's root only. Without one the built objects are
    // destroyed again, so no menu without a working manager stays on the canvas, and the caller
    // gets null.
    DebugManager* manager = root ? root->GetComponent<DebugManager>() : nullptr;
    if (!manager) {
        Engine::Log::Error("DebugManager: the debug menu " + std::string(templateAddress) + " could not be built (" +
                           (root ? std::string("no DebugManager on its root") : error) + ")");
        if (root) Engine::DestroyImmediate(root);
        return nullptr;
    }
    // Until these are set, the camera height row reads 0 and moves nothing, and acceleration or
    // braking changes do not reach the running player. Either may be null.
    manager->gameScene = scene;
    manager->camera = camera;
    return manager;
}

}  // namespace Mirth::Game
