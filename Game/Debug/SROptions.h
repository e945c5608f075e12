// The options the debug options panel offers for the run (debug mode only): open the debug
// window, show the rest timer, the slow-move time, the delivery-time limit switch, the limit
// and the penalty interval. Each setter acts on the settings or the run state in memory and
// announces the property's name.
#pragma once
#include <string>
#include <vector>

#include "Engine/Rx/Rx.h"
#include "Game/Debug/DebugOptionsPanel.h"

class SROptions {
public:
    static SROptions& Current();

    // Registers Current() with the debug options panel; does nothing with debug mode off.
    static void OnStartup();

    // isOpenDebugWindow = true: the debug window opens (when the game scene's menu is there).
    void ShowDebugButtons();
    bool ShowDebugTimer() const;
    void SetShowDebugTimer(bool show);
    // PlayerSettings.SlowMoveTime.
    float MoveSpeed() const;
    void SetMoveSpeed(float value);
    // GameSceneCommonInfo.IsTimeLimit.
    bool IsTimeLimit() const;
    void SetIsTimeLimit(bool value);
    // RuleSettings.PenaltyLimitTime.
    float LimitTime() const;
    void SetLimitTime(float value);
    // RuleSettings.PenaltyInterval.
    float PenaltyInterval() const;
    void SetPenaltyInterval(float value);

    // The name of each property set ("MoveSpeed", ...), after the change.
    Engine::Rx::Observable<std::string> PropertyChangedAsObservable() const { return propertyChanged_.AsObservable(); }

    // The panel's entries, one per member above.
    std::vector<Mirth::Game::DebugOption> Options();

private:
    void OnPropertyChanged(const std::string& name) { propertyChanged_.OnNext(name); }
    Engine::Rx::EventStream<std::string> propertyChanged_;
};
