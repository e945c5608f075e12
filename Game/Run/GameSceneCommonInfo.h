// The run's shared state: counters, phase, time of day, stage parameters and the debug switches.
// One instance for the process (created on first use); Initialize resets the per-run fields at
// every run start and keeps the rest (see Initialize).
#pragma once
#include <vector>

#include "Engine/Rx/Rx.h"
#include "Framework/Core/SingletonClass.h"
#include "Game/Run/GameSceneEnums.h"
#include "Game/Settings/RuleSettings.h"

namespace Mirth::Game {

class GameSceneCommonInfo : public QK::SingletonClass<GameSceneCommonInfo> {
public:
    static const char* TypeFullName() { return "Mirth.Game.GameSceneCommonInfo"; }

    enum class CameraAngle : std::int32_t { Vertical = 0, Horizontal = 1, Diagonal = 2 };

    template <class T>
    using ObservableValue = Engine::Rx::ObservableValue<T>;

    GameSceneCommonInfo() = default;
    GameSceneCommonInfo(const GameSceneCommonInfo&) = delete;
    GameSceneCommonInfo& operator=(const GameSceneCommonInfo&) = delete;

    // In this order: IsAdd = true unless the build's debug switch is on; GetCoin, PassengerCount,
    // Bonus = 0; StageID, LimitTime, TargetCount from param; ContinuableCount = 1; IsEndless and
    // RestInterval from param; CurrentTime = 0; StageLevelID = 1; a fresh all-false tutorial
    // array; SpanOfTime = Noon. Observers hear only values that change. Phase,
    // CurrentPassengerCount, WaitintgPassengerCount, RemainTime, IsPushBrakeButton and the
    // debug switches keep what the previous run left.
    void Initialize(const StageParam& param);
    // Whether the tutorial has been shown in this run (std::out_of_range before the first Initialize).
    bool IsTutorialExit(GameSceneEnums::TutorialFlag type) const;

    ObservableValue<int>& GetCoin() { return getCoin_; }
    ObservableValue<int>& PassengerCount() { return passengerCount_; }
    ObservableValue<int>& Bonus() { return bonus_; }
    ObservableValue<GameSceneEnums::Phase>& Phase() { return phase_; }
    ObservableValue<int>& CurrentPassengerCount() { return currentPassengerCount_; }
    int ContinuableCount() const { return continuableCount_; }
    void SetContinuableCount(int v) { continuableCount_ = v; }
    ObservableValue<float>& CurrentTime() { return currentTime_; }
    float RestInterval() const { return restInterval_; }
    ObservableValue<int>& StageLevelID() { return stageLevelID_; }
    ObservableValue<GameSceneEnums::SpanOfTime>& SpanOfTime() { return spanOfTime_; }
    bool IsPushBrakeButton() const { return isPushBrakeButton_; }
    void SetIsPushBrakeButton(bool v) { isPushBrakeButton_ = v; }
    // Written through its value; the object itself stays so that subscriptions survive.
    ObservableValue<int>& WaitintgPassengerCount() { return waitintgPassengerCount_; }
    int StageID() const { return stageID_; }
    float LimitTime() const { return limitTime_; }
    ObservableValue<float>& RemainTime() { return remainTime_; }
    float TargetCount() const { return targetCount_; }
    bool IsEndless() const { return isEndless_; }
    // Empty until the first Initialize.
    const std::vector<bool>& IsExitTutorialFlags() const { return isExitTutorialFlags_; }
    // Marks a tutorial as shown in this run.
    void SetTutorialExit(GameSceneEnums::TutorialFlag type, bool shown);

    // The run's pause, the one operation behind the header's pause button, the pause panel and
    // the window's focus and background handler. PauseRun: while driving (phase Game) the phase
    // becomes Pause, then the time scale 0. ResumeRun: while paused the phase becomes Game, then
    // the time scale 1. Each returns false, and changes nothing, in any other phase.
    bool PauseRun();
    bool ResumeRun();

    // Debug switches, flipped by the debug menus; Initialize leaves them alone (IsAdd aside).
    bool isDebug = false;
    CameraAngle cameraMode = CameraAngle::Diagonal;
    bool IsAdd = true;
    bool IsTimeLimit = true;
    bool IsBigPassengerOnly = false;
    ObservableValue<bool> isOpenDebugWindow{false};
    ObservableValue<bool> isShowDebugTimerText{false};

private:
    ObservableValue<int> getCoin_{0};
    ObservableValue<int> passengerCount_{0};
    ObservableValue<int> bonus_{0};
    ObservableValue<GameSceneEnums::Phase> phase_{GameSceneEnums::Phase::Initial};
    ObservableValue<int> currentPassengerCount_{0};
    int continuableCount_ = 0;
    ObservableValue<float> currentTime_{0.0f};
    float restInterval_ = 0.0f;
    ObservableValue<int> stageLevelID_{0};
    ObservableValue<GameSceneEnums::SpanOfTime> spanOfTime_{GameSceneEnums::SpanOfTime::Noon};
    bool isPushBrakeButton_ = false;
    ObservableValue<int> waitintgPassengerCount_{0};
    int stageID_ = 0;
    float limitTime_ = 0.0f;
    ObservableValue<float> remainTime_{0.0f};
    float targetCount_ = 0.0f;
    bool isEndless_ = false;
    std::vector<bool> isExitTutorialFlags_;
};

}  // namespace Mirth::Game
