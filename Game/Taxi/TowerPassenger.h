// What the taxi body needs of a seated passenger figure: its seat position on the roof, around
// which the tower sway moves it. The passenger character derives from this.
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"

namespace Mirth::Game {

class TowerPassenger : public Engine::Component {
public:
    const Engine::Vector3& DefaultPos() const { return defaultPos_; }
    void SetDefaultPos(const Engine::Vector3& p) { defaultPos_ = p; }

private:
    Engine::Vector3 defaultPos_{0.0f};
};

}  // namespace Mirth::Game
