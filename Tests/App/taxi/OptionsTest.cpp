/*
 * Checks how ParseOptions turns an argument list into options or an error text. An empty error
 * means the list was accepted, so the tests check that first and only then read the options.
 * Refused lists are matched by a fragment of the message, which leaves its wording free to change
 * around the part that matters.
 */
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
    // A repeated --set adds to the list instead of replacing the earlier value, and the order
    // given is kept.
    auto set = ParseOptions({"--set", "PlayerSettings.maxSpeed=28", "--set", "StageLevelMaster.param[0].spawnRate=0.4"});
    ASSERT_EQ(set.error, "");
    EXPECT_EQ(set.options.settings, (std::vector<std::string>{"PlayerSettings.maxSpeed=28", "StageLevelMaster.param[0].spawnRate=0.4"}));
}

TEST(Options, BadArgumentsAreNamed) {
    struct Case { std::vector<std::string> args; std::string mentions; };
    // Many fragments are the rejected value in quotes, so the message has to show what was typed.
    // Two values need a strict parser: common number readers accept "nan" as a floating-point
    // value and read "1x" as 1, stopping at the letter.
    const Case cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "ten"}, "'ten'"},
        {{"--frames", "-3"}, "'-3'"},
        {{"--seconds", "nan"}, "'nan'"},
        {{"--seed", "1x"}, "'1x'"},
        {{"--fly"}, "unknown option '--fly'"},
        {{"--record", "a", "--replay", "b"}, "cannot be used together"},
        {{"--bot", "sleepy"}, "--bot wants careful, reckless or idle, got 'sleepy'"},
        {{"--runs", "0"}, "'0'"},
        {{"--runs"}, "--runs needs a value"},
        {{"--summary", ""}, "--summary wants a file name or -"},
        {{"--ads"}, "--ads needs a value"},
        {{"--ads", "sometimes"}, "'sometimes'"},
        {{"--set"}, "--set needs a value"},
        {{"--set", "PlayerSettings.maxSpeed"}, "--set wants Asset.field=value, got 'PlayerSettings.maxSpeed'"},
        {{"--replay", "r.txt", "--set", "PlayerSettings.maxSpeed=28"}, "the recording names its settings"},
    };
    for (const auto& c : cases) {
        auto r = ParseOptions(c.args);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}

TEST(Options, BotsAndBatches) {
    struct Case { std::vector<std::string> args; std::string bot; int runs; std::string summary; bool headless; };
    // A bare --bot means careful, whether it ends the list or another option follows, so "--seed"
    // is not taken for a bot's name. A bot, a run count or a summary each turns headless on
    // without --headless.
    const Case cases[] = {
        {{"--bot"}, "careful", 1, "", true},
        {{"--bot", "--seed", "3"}, "careful", 1, "", true},
        {{"--bot", "reckless"}, "reckless", 1, "", true},
        {{"--bot", "idle", "--runs", "4", "--summary", "-"}, "idle", 4, "-", true},
        {{"--summary", "out.jsonl"}, "", 1, "out.jsonl", true},
        {{"--runs", "2"}, "", 2, "", true},
        {{}, "", 1, "", false},
        // A screenshot keeps its own mode.
        {{"--screenshot", "a.png", "--bot"}, "careful", 1, "", false},
    };
    for (const auto& c : cases) {
        auto r = ParseOptions(c.args);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.bot, c.bot);
        EXPECT_EQ(r.options.runs, c.runs);
        EXPECT_EQ(r.options.summary, c.summary);
        EXPECT_EQ(r.options.headless, c.headless);
    }
}
