// Steps the run's time of day: noon, evening, night, then noon again.
#pragma once
#include "Game/Run/GameSceneCommonInfo.h"

namespace Mirth::Game {

class StageTimeChanger {
public:
    static constexpr int SpanOfTimeCount = 3;

    // SpanOfTime = the next member in declaration order, wrapping after the last.
    static void ChangeTime() {
        auto& span = GameSceneCommonInfo::Instance()->SpanOfTime();
        int next = static_cast<int>(span.Value()) + 1;
        if (next >= SpanOfTimeCount) next = 0;
        span.SetValue(static_cast<GameSceneEnums::SpanOfTime>(next));
    }
};

}  // namespace Mirth::Game
