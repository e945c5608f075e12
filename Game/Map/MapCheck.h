// Checks that an instantiated map gives the run what it needs: the check-point loop, the rest
// routes, lanes, areas and their tags. Used by the map tool's "check" command and by tests.
#pragma once
#include <string>
#include <vector>

#include "Engine/Core/GameObject.h"

namespace Mirth::Game {

struct MapCheckResult {
    std::vector<std::string> errors;    // the run would break
    std::vector<std::string> warnings;  // playable, but probably not what the designer meant
    bool ok() const { return errors.empty(); }
};

struct MapCheckOptions {
    float maxSpeed = 30.0f;       // fastest taxi speed (world units per second)
    float fixedStep = 0.02f;      // physics step (seconds)
};

// The map must be instantiated (an object tree with a MapDataProvidor on it or below it).
MapCheckResult CheckMap(Engine::GameObject* map, const MapCheckOptions& options = {});

}  // namespace Mirth::Game
