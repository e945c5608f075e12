// Tuning values changed for one process: the loaded objects change in place (everything that
// loaded them sees it), a table change reaches the settings that name it, and any refused value
// leaves every asset as it was.
#include <gtest/gtest.h>

#include "Engine/Core/Runtime.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Settings/SettingsOverrides.h"

namespace {
using namespace Mirth::Game;

// Turns the texts into overrides in the order given. A text that does not parse fails the test and
// is left out, so the result can be shorter than the input.
std::vector<SettingOverride> Parse(const std::vector<std::string>& texts) {
    std::vector<SettingOverride> out;
    for (const auto& t : texts) {
        std::string error;
        auto o = ParseSettingOverride(t, &error);
        EXPECT_TRUE(o) << error;
        if (o) out.push_back(*o);
    }
    return out;
}

TEST(SettingOverrides, ChangeTheLoadedAssetsInPlace) {
    Engine::Runtime rt;
    auto gs = GameSettings::LoadOrDefaults();
    // Pointers taken before the change stand for any code that loaded the settings earlier. The
    // checks below use them to prove that the objects were changed and not replaced.
    auto player = gs->playerSettings;
    const float minSpeed = player->minSpeed;
    const auto levelTable = gs->ruleSettings->stageLevelMaster;
    std::string error;
    // The index in the text counts from 0 while stage levels count from 1, so param[1] is the row
    // that GetStageLevelParam(2) returns. Level 1 must keep its 0.3.
    ASSERT_TRUE(ApplySettingOverrides(
        Parse({"PlayerSettings.maxSpeed=28.5", "StageLevelMaster.param[1].spawnRate=0.9", "PlayerSettings.isMode01=true"}), &error))
        << error;
    // A fresh load still returns the same object, so the overrides reach later callers too.
    EXPECT_EQ(GameSettings::LoadOrDefaults().get(), gs.get());
    EXPECT_EQ(gs->playerSettings.get(), player.get()) << "the same object, changed";
    EXPECT_FLOAT_EQ(gs->PlayerSettings().MaxSpeed(), 28.5f);
    EXPECT_TRUE(gs->PlayerSettings().IsMode01());
    EXPECT_FLOAT_EQ(player->minSpeed, minSpeed) << "the other fields keep the file's values";
    EXPECT_EQ(player->assetAddress, "DataAsset/Game/PlayerSettings");
    EXPECT_EQ(gs->ruleSettings->stageLevelMaster.get(), levelTable.get());
    EXPECT_FLOAT_EQ(gs->RuleSettings().GetStageLevelParam(2).spawnRate, 0.9f);
    EXPECT_FLOAT_EQ(gs->RuleSettings().GetStageLevelParam(1).spawnRate, 0.3f);
}

// Covers unknown names, wrong types, values out of range and rules between assets. A speed of 5 is
// a valid number but lies below the minimum speed. Where two values are given, the first is good
// and the second bad, so the first must be undone as well.
TEST(SettingOverrides, ARefusedValueChangesNothing) {
    struct Case {
        std::vector<std::string> set;
        const char* says;
    } cases[] = {
        {{"PlayerSettings.maxSped=28"}, "PlayerSettings has no field 'maxSped' (its fields: "},
        {{"PlayerSetting.maxSpeed=28"}, "no settings asset is called 'PlayerSetting' (they are: "},
        {{"PlayerSettings.maxSpeed=fast"}, "$.maxSpeed: expected number, got string"},
        {{"PlayerSettings.maxSpeed=5"}, "$.maxSpeed: must be at least minSpeed"},
        {{"PlayerSettings.maxTowerLayer=2.5"}, "$.maxTowerLayer: expected integer"},
        {{"PlayerSettings.maxSpeed.x=1"}, "PlayerSettings.maxSpeed is number, not an object"},
        {{"StageLevelMaster.param[12].spawnRate=0.5"}, "StageLevelMaster.param has 12 entries, so [12] is not one"},
        // A good value before a bad one in another asset is put back too.
        {{"StageLevelMaster.param[0].spawnRate=0.9", "StageLevelMaster.param[1].spawnRate=2"}, "must lie in 0 .. 1"},
        {{"PlayerSettings.maxSpeed=40", "RuleSettings.restIntervalTime=0"}, "$.restIntervalTime: must be above 0"},
        // Rows that the traffic settings check against their texture sets.
        {{"ObstacleMaster.param[0].color=[1,1,1,1,1,1,1,1,1,1,1,1]"}, "has fewer textures than obstacleMaster row 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set.front());
        Engine::Runtime rt;
        auto gs = GameSettings::LoadOrDefaults();
        // The values are read before the attempt, so the checks need no fixed numbers.
        const float maxSpeed = gs->PlayerSettings().MaxSpeed();
        const float spawnRate = gs->RuleSettings().GetStageLevelParam(1).spawnRate;
        // This has to be a copy. A reference would follow the table and compare it with itself,
        // hiding a change that was not undone.
        const auto colors = gs->obstacleSettings->obstacleMaster->param[0].color;
        std::string error;
        EXPECT_FALSE(ApplySettingOverrides(Parse(c.set), &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Read through the settings loaded before the attempt, so the old values must be back in
        // those very objects.
        EXPECT_FLOAT_EQ(gs->PlayerSettings().MaxSpeed(), maxSpeed);
        EXPECT_FLOAT_EQ(gs->RuleSettings().GetStageLevelParam(1).spawnRate, spawnRate);
        EXPECT_GT(gs->ruleSettings->restIntervalTime, 0.0f);
        EXPECT_EQ(gs->obstacleSettings->obstacleMaster->param[0].color, colors);
    }
}

// Parsing judges only the form of the text. Whether the asset and field exist and the value fits
// is decided when the override is applied, which is why PlayerSettings.x parses at the end of this
// test.
TEST(SettingOverrides, TheTextMustNameAnAssetAFieldAndAValue) {
    struct Case {
        const char* text;
        const char* says;
    } bad[] = {
        {"PlayerSettings.maxSpeed", "wants Asset.field=value"},
        {"PlayerSettings.maxSpeed=", "has no value"},
        {"maxSpeed=3", "names no field"},
        {".maxSpeed=3", "wants a settings asset's name"},
        {"PlayerSettings..maxSpeed=3", "empty field name"},
        {"StageLevelMaster.param[x].spawnRate=1", "[N] with a whole number"},
        {"PlayerSettings.max-speed=3", "has '-' in its name"},
    };
    for (const auto& c : bad) {
        std::string error;
        EXPECT_FALSE(ParseSettingOverride(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
    std::string error;
    auto o = ParseSettingOverride("StageLevelMaster.param[3].spawnRate=0.25", &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->asset, "StageLevelMaster");
    // Each name and each index is a step of its own: param, then [3], then spawnRate.
    ASSERT_EQ(o->path.size(), 3u);
    EXPECT_EQ(o->path[0].member, "param");
    // An empty member name marks a step that selects by index.
    EXPECT_TRUE(o->path[1].member.empty());
    EXPECT_EQ(o->path[1].index, 3u);
    // The text after the equals sign is read as JSON, so 0.25 arrives as a number and not as a
    // string.
    EXPECT_EQ(o->value, nlohmann::json(0.25));
    EXPECT_EQ(ParseSettingOverride("PlayerSettings.x=abc", &error)->value, nlohmann::json("abc")) << "text that is no JSON is a string";
}

}  // namespace
