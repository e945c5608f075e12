// A weighted draw over (id, weight) rows, used for the waiting passengers, their looks and the
// kinds and colours of cross traffic. Draws come from the gameplay random stream.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace Mirth::Game {

class LotteryWithWeight {
public:
    struct Row {
        int32_t id = 0;
        float weight = 0.0f;
    };

    LotteryWithWeight() = default;
    // Rows are kept sorted by weight, heaviest first; rows of equal weight keep their given order.
    explicit LotteryWithWeight(const std::vector<std::pair<int32_t, float>>& table);

    // Draws a point in [0, total] and returns the id of the row it falls in; a point that reaches
    // the total (or a table of zero weights) gives the last row of the sorted table. Drawing from
    // an empty table is a programmer error: it asserts and returns -1.
    int32_t ExecLottery();

    const std::vector<Row>& RateTable() const { return rateTable; }
    float Total() const { return total; }
    float RandomPoint() const { return randomPoint; }
    bool Empty() const { return rateTable.empty(); }

private:
    std::vector<Row> rateTable;
    float total = 0.0f;
    float randomPoint = 0.0f;
};

}  // namespace Mirth::Game
