// The run's two physics-step clocks: the delivery timer (GameTimer, counts RemainTime down) and
// the driving-time counter (CountUpTimer, counts CurrentTime up). Both keep their value in the
// shared run state so the displays read it there, and advance only in fixed steps.
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class GameTimer : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.GameTimer";
    const char* TypeName() const override { return TypeFullName; }

    // Remaining time = PenaltyLimitTime of the rules.
    void Initialize();
    void ResetTimer();
    // Runs after delayTime seconds of game time; a delay of 0 or less starts it at once.
    // A pending start cannot be called off (StopTimer before it does not stop it).
    void StartTimer(double delayTime);
    void StopTimer() { isRun = false; }
    // Resumes only while time is left.
    void RestartTimer();
    // Emits once per expiry.
    Engine::Rx::Observable<Engine::Rx::Unit> OnCompletedTimerAsObserveble() const {
        return onCompletedTimerSubject.AsObservable();
    }
    bool IsRun() const { return isRun; }

    void FixedUpdate() override;
    void OnDestroy() override { onCompletedTimerSubject.Dispose(); }
    void ReadFields(Engine::TemplateFieldReader&) {}

private:
    float remainTime() const;
    void setRemainTime(float v);

    bool isRun = false;
    Engine::Rx::EventStream<Engine::Rx::Unit> onCompletedTimerSubject;
};

class CountUpTimer : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.CountUpTimer";
    const char* TypeName() const override { return TypeFullName; }

    // After delayTime seconds (at once for 0 or less): counted time = 0 and running.
    void StartTimer(double delayTime);
    void ResetTimer(double delayTime) { StartTimer(delayTime); }
    // Resumes with the counted time kept.
    void RestartTimer() { isRun = true; }
    void StopTimer() { isRun = false; }
    bool IsRun() const { return isRun; }
    // Never emits; kept so both timers offer the same stream.
    Engine::Rx::Observable<Engine::Rx::Unit> OnCompletedTimerAsObserveble() const {
        return onCompletedTimerSubject.AsObservable();
    }

    void FixedUpdate() override;
    void OnDestroy() override { onCompletedTimerSubject.Dispose(); }
    void ReadFields(Engine::TemplateFieldReader&) {}

private:
    float currentTime() const;
    void setCurrentTime(float v);

    bool isRun = false;
    Engine::Rx::EventStream<Engine::Rx::Unit> onCompletedTimerSubject;
};

}  // namespace Mirth::Game
