// The weighted draw: its sorted table, the bucket each drawn point falls in, and the last-row
// fallback for a point at the total or a table of zero weights.
#include <gtest/gtest.h>

#include <map>

#include "Engine/Core/Runtime.h"
#include "Game/Passengers/LotteryWithWeight.h"

using Mirth::Game::LotteryWithWeight;

namespace {

// The id the walk must give for a point: heaviest first, strictly below the row's weight.
int32_t ExpectedId(const LotteryWithWeight& lottery, float point) {
    for (const auto& row : lottery.RateTable()) {
        if (point < row.weight) {
            return row.id;
        }
        point -= row.weight;
    }
    return lottery.RateTable().back().id;
}

TEST(LotteryWithWeight, SortsHeaviestFirstAndKeepsTheGivenOrderAmongEqualWeights) {
    LotteryWithWeight lottery({{7, 1.0f}, {8, 3.0f}, {9, 1.0f}});
    ASSERT_EQ(lottery.RateTable().size(), 3u);
    EXPECT_EQ(lottery.RateTable()[0].id, 8);
    EXPECT_EQ(lottery.RateTable()[1].id, 7);
    EXPECT_EQ(lottery.RateTable()[2].id, 9);
    EXPECT_FLOAT_EQ(lottery.Total(), 5.0f);
}

TEST(LotteryWithWeight, EachPointFallsInItsBucketAndEveryRowIsDrawn) {
    Engine::Runtime runtime({.seed = 42});
    LotteryWithWeight lottery({{7, 1.0f}, {8, 3.0f}, {9, 1.0f}});
    std::map<int32_t, int> counts;
    for (int i = 0; i < 5000; ++i) {
        int32_t id = lottery.ExecLottery();
        float point = lottery.RandomPoint();
        ASSERT_GE(point, 0.0f);
        ASSERT_LE(point, 5.0f);
        ASSERT_EQ(id, ExpectedId(lottery, point)) << "point " << point;
        ++counts[id];
    }
    // Weights 3:1:1 over 5000 draws.
    EXPECT_NEAR(counts[8], 3000, 200);
    EXPECT_NEAR(counts[7], 1000, 150);
    EXPECT_NEAR(counts[9], 1000, 150);
}

TEST(LotteryWithWeight, ZeroWeightsAlwaysGiveTheLastRowGiven) {
    Engine::Runtime runtime({.seed = 3});
    LotteryWithWeight lottery({{1, 0.0f}, {2, 0.0f}, {3, 0.0f}});
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(lottery.ExecLottery(), 3);
    }
}

TEST(LotteryWithWeight, ASingleRowIsAlwaysDrawn) {
    Engine::Runtime runtime({.seed = 5});
    LotteryWithWeight lottery({{4, 2.5f}});
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(lottery.ExecLottery(), 4);
    }
}

}  // namespace
