#include "Game/Run/GameTimer.h"

#include "Engine/Core/Time.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"

namespace Mirth::Game {
namespace {

float PenaltyLimitTime() {
    GameSettingsProvider* provider = GameSettingsProvider::Instance();
    if (provider) return provider->GameSettings().RuleSettings().PenaltyLimitTime();
    // No provider in the scene: the same tuning the provider would fall back to.
    return GameSettings::LoadOrDefaults()->RuleSettings().PenaltyLimitTime();
}

// Runs fn after delay seconds of game time while owner lives; at once for no delay.
template <class Fn>
void AfterDelay(Engine::Component* owner, double delay, Fn fn) {
    if (delay <= 0.0) {
        fn();
        return;
    }
    Engine::Rx::DelayTime(owner, delay).Subscribe([fn](const Engine::Rx::Unit&) { fn(); });
}

}  // namespace

float GameTimer::remainTime() const { return GameSceneCommonInfo::Instance()->RemainTime().Value(); }
void GameTimer::setRemainTime(float v) { GameSceneCommonInfo::Instance()->RemainTime().SetValue(v); }

void GameTimer::Initialize() { setRemainTime(PenaltyLimitTime()); }
void GameTimer::ResetTimer() { setRemainTime(PenaltyLimitTime()); }

void GameTimer::StartTimer(double delayTime) {
    AfterDelay(this, delayTime, [this] { isRun = true; });
}

void GameTimer::RestartTimer() {
    if (remainTime() > 0.0f) isRun = true;
}

void GameTimer::FixedUpdate() {
    if (!isRun) return;
    // The last step is taken whole, so the time may end a little below zero.
    setRemainTime(remainTime() - Engine::Time::fixedDeltaTime());
    if (remainTime() <= 0.0f) {
        isRun = false;
        onCompletedTimerSubject.OnNext(Engine::Rx::Unit{});
    }
}

float CountUpTimer::currentTime() const { return GameSceneCommonInfo::Instance()->CurrentTime().Value(); }
void CountUpTimer::setCurrentTime(float v) { GameSceneCommonInfo::Instance()->CurrentTime().SetValue(v); }

void CountUpTimer::StartTimer(double delayTime) {
    AfterDelay(this, delayTime, [this] {
        setCurrentTime(0.0f);
        isRun = true;
    });
}

void CountUpTimer::FixedUpdate() {
    if (!isRun) return;
    setCurrentTime(currentTime() + Engine::Time::fixedDeltaTime());
}

}  // namespace Mirth::Game
