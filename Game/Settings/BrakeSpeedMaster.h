// For each roof-tower height (index = layer count), the speed above which braking is sudden.
#pragma once
#include <vector>

#include "Engine/Assets/Assets.h"

namespace Mirth::Game {

class BrakeSpeedMaster : public Engine::DataAsset {
public:
    // brakeSpeedList[layerCount], the last speed at or past the end of the list. A negative
    // count or an empty list throws std::out_of_range.
    float GetBrakeSpeed(int layerCount) const;

    std::vector<float> brakeSpeedList;
};

void ReadJson(Engine::JsonReader& r, BrakeSpeedMaster& out);

}  // namespace Mirth::Game
