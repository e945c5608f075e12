/*
 * Draws an id by chance in proportion to its weight: the constructor sorts the rows and sums their
 * weights, and the draw walks them with a random point.
 */
#include "Game/Passengers/LotteryWithWeight.h"

#include <algorithm>

#include "Engine/Core/Log.h"
#include "Engine/Core/Random.h"

namespace Mirth::Game {

LotteryWithWeight::LotteryWithWeight(const std::vector<std::pair<int32_t, float>>& table) {
    rateTable.reserve(table.size());
    for (const auto& [id, weight] : table) {
        rateTable.push_back({id, weight});
        total += weight;
    }
    std::stable_sort(rateTable.begin(), rateTable.end(),
                     [](const Row& a, const Row& b) { return a.weight > b.weight; });
}

int32_t LotteryWithWeight::ExecLottery() {
    ENGINE_ASSERT(!rateTable.empty());
    if (rateTable.empty()) {
        return -1;
    }
    float point = Engine::Random::Value() * total;
    randomPoint = point;
    // With weights 5, 3 and 2 and a point of 6, the first row leaves 1, which is below 3, so the
    // second row's id is returned.
    for (const Row& row : rateTable) {
        if (point < row.weight) {
            return row.id;
        }
        point -= row.weight;
    }
    return rateTable.back().id;
}

}  // namespace Mirth::Game
