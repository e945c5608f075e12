/*
 * Switches the run between driving and paused, resets the per-run values and guards the tutorial
 * flags. Initialize touches neither the phase nor the time scale; in this code only the PauseRun
 * and ResumeRun pair changes them, each checking the phase first.
 */
#include "Game/Run/GameSceneCommonInfo.h"

#include <stdexcept>
#include <string>

#include "Engine/Core/Time.h"
#include "Framework/Core/BasicConfig.h"

namespace Mirth::Game {

bool GameSceneCommonInfo::PauseRun() {
    // A second pause request finds Pause, not Game, and returns false, so requests do not stack:
    // one ResumeRun undoes them.
    if (phase_.Value() != GameSceneEnums::Phase::Game) return false;
    phase_.SetValue(GameSceneEnums::Phase::Pause);
    Engine::Time::SetTimeScale(0.0f);
    return true;
}

bool GameSceneCommonInfo::ResumeRun() {
    if (phase_.Value() != GameSceneEnums::Phase::Pause) return false;
    phase_.SetValue(GameSceneEnums::Phase::Game);
    Engine::Time::SetTimeScale(1.0f);
    return true;
}

void GameSceneCommonInfo::Initialize(const StageParam& param) {
    if (!QK::BasicConfig::Instance().IsDebugMode()) IsAdd = true;
    getCoin_.SetValue(0);
    passengerCount_.SetValue(0);
    bonus_.SetValue(0);
    stageID_ = param.Id();
    limitTime_ = param.LimitTime();
    targetCount_ = static_cast<float>(param.TargetCount());
    continuableCount_ = 1;
    isEndless_ = param.IsEndless();
    restInterval_ = param.RestIntervalTime();
    currentTime_.SetValue(0.0f);
    stageLevelID_.SetValue(1);
    // Sizes the array as well as clearing it; while it is still empty, both flag methods below
    // throw.
    isExitTutorialFlags_.assign(GameSceneEnums::TutorialFlagCount, false);
    spanOfTime_.SetValue(GameSceneEnums::SpanOfTime::Noon);
}

bool GameSceneCommonInfo::IsTutorialExit(GameSceneEnums::TutorialFlag type) const {
    // A negative value turns into a huge index here, so the one upper-bound check catches both
    // ends. With one flag, 0 passes and 1 throws.
    const auto index = static_cast<std::size_t>(type);
    if (index >= isExitTutorialFlags_.size())
        throw std::out_of_range("GameSceneCommonInfo.IsTutorialExit: flag " + std::to_string(index) + " of " +
                                std::to_string(isExitTutorialFlags_.size()));
    return isExitTutorialFlags_[index];
}

void GameSceneCommonInfo::SetTutorialExit(GameSceneEnums::TutorialFlag type, bool shown) {
    const auto index = static_cast<std::size_t>(type);
    if (index >= isExitTutorialFlags_.size())
        throw std::out_of_range("GameSceneCommonInfo.SetTutorialExit: flag " + std::to_string(index) + " of " +
                                std::to_string(isExitTutorialFlags_.size()));
    isExitTutorialFlags_[index] = shown;
}

}  // namespace Mirth::Game
