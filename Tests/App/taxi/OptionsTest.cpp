#include <gtest/gtest.h>

#include "App/taxi/Options.h"

using App::ParseOptions;

TEST(Options, GoodArguments) {
    auto r = ParseOptions({"--headless", "--tap-mode", "--debug", "--frames", "300", "--seed", "9", "--seconds", "2.5", "--data-dir", "/tmp/x",
                           "--ads", "fail"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless);
    EXPECT_TRUE(r.options.tapMode);
    EXPECT_TRUE(r.options.debugMode);
    EXPECT_EQ(*r.options.frames, 300);
    EXPECT_EQ(r.options.seed, 9u);
    EXPECT_DOUBLE_EQ(*r.options.seconds, 2.5);
    EXPECT_EQ(r.options.dataDir, "/tmp/x");
    EXPECT_EQ(r.options.ads, "fail");
    EXPECT_EQ(ParseOptions({}).options.ads, "") << "the default depends on the mode of the run";
}

TEST(Options, BadArgumentsAreNamed) {
    struct Case { std::vector<std::string> args; std::string mentions; };
    const Case cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "ten"}, "'ten'"},
        {{"--frames", "-3"}, "'-3'"},
        {{"--seconds", "nan"}, "'nan'"},
        {{"--seed", "1x"}, "'1x'"},
        {{"--fly"}, "unknown option '--fly'"},
        {{"--record", "a", "--replay", "b"}, "cannot be used together"},
        {{"--ads"}, "--ads needs a value"},
        {{"--ads", "sometimes"}, "'sometimes'"},
    };
    for (const auto& c : cases) {
        auto r = ParseOptions(c.args);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}
