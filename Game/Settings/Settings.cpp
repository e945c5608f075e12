// Reading, checking and looking up the settings assets and tables.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "Framework/Core/QKDebug.h"
#include "Game/Settings/ColliderSettings.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Settings/SettingsJson.h"

namespace QK::Excel {

using Mirth::Game::SettingsJson::Require;

// Turns JSON into settings objects, refuses values that break the rules of the data, and answers
// the look-ups made on them later. Field reads a required member and Optional one that may be
// absent; a range check runs only when its member was read, and a broken rule is recorded on the
// reader instead of thrown. Larger assets pull in their tables through AssetRef and then check the
// parts against each other. Look-ups throw std::out_of_range for an index they cannot serve,
// though some clamp to the last row. GameSettings bundles the assets, and the provider loads that
// bundle on demand.
void ReadJson(Engine::JsonReader& r, StageMaster::Param& out) {
    r.Field("id", out.id);
    r.Field("clearTarget", out.clearTarget);
    r.Field("limitTime", out.limitTime);
}

void ReadJson(Engine::JsonReader& r, StageMaster& out) { r.Field("param", out.param); }

void ReadJson(Engine::JsonReader& r, StageLevelMaster::Param& out) {
    r.Field("id", out.id);
    // 0 is allowed; only a negative speed is refused.
    if (r.Field("obstacleSpeed", out.obstacleSpeed)) Require(r, out.obstacleSpeed >= 0, "obstacleSpeed", "must not be negative");
    if (r.Field("spawnRate", out.spawnRate))
        Require(r, out.spawnRate >= 0 && out.spawnRate <= 1, "spawnRate", "must lie in 0 .. 1");
    if (r.Field("minPassengerCount", out.minPassengerCount))
        Require(r, out.minPassengerCount >= 0, "minPassengerCount", "must not be negative");
    // Compares with the minimum read just above, so the two reads must stay in this order. A
    // minimum of 2 with a maximum of 2 passes, a maximum of 1 does not.
    if (r.Field("maxPassengerCount", out.maxPassengerCount))
        Require(r, out.maxPassengerCount >= out.minPassengerCount, "maxPassengerCount", "must be at least minPassengerCount");
}

void ReadJson(Engine::JsonReader& r, StageLevelMaster& out) { r.Field("param", out.param); }

void ReadJson(Engine::JsonReader& r, ObstacleMaster::Param& out) {
    r.Field("id", out.id);
    r.Optional("assetName", out.assetName);
    r.Optional("name", out.name);
    // An empty or all-zero list passes here, because all_of holds for no elements.
    // ObstacleSettings' reader asks for a weight above 0 once it has the whole table.
    if (r.Field("color", out.color))
        Require(r, std::all_of(out.color.begin(), out.color.end(), [](int w) { return w >= 0; }), "color",
                "texture weights must not be negative");
    // moveSpeed and spawnStage are stored unchecked at this point; the reader of ObstacleSettings
    // tests both across the rows.
    r.Field("moveSpeed", out.moveSpeed);
    if (r.Field("spawnRate", out.spawnRate)) Require(r, out.spawnRate >= 0, "spawnRate", "must not be negative");
    r.Field("spawnStage", out.spawnStage);
}

void ReadJson(Engine::JsonReader& r, ObstacleMaster& out) {
    // Without a properly read table there are no rows worth numbering, so the id check is skipped.
    if (!r.Field("param", out.param)) return;
    // The loop goes on after a mismatch, so each misplaced row is tested: ids 1, 3, 2 fail at rows
    // 1 and 2.
    for (std::size_t i = 0; i < out.param.size(); ++i) {
        // GetParam(type) reads row type - 1, so the rows must run 1, 2, 3, ... in order.
        Mirth::Game::SettingsJson::RequireAt(r, out.param[i].id == static_cast<int>(i) + 1, "param", i, "id",
                                             "row " + std::to_string(i) + " must have id " + std::to_string(i + 1));
    }
}

// Ids are 1-based and never clamped: with 6 rows, id 6 gives the last row, while 0 and 7 throw. On
// an empty table every id throws.
const ObstacleMaster::Param& ObstacleMaster::GetParam(int id) const {
    if (id < 1 || id > static_cast<int>(param.size()))
        throw std::out_of_range("ObstacleMaster.GetParam: id " + std::to_string(id) + " outside 1 .. " +
                                std::to_string(param.size()));
    return param[static_cast<std::size_t>(id - 1)];
}

void ReadJson(Engine::JsonReader& r, PassengerMaster::Param& out) {
    r.Field("id", out.id);
    r.Optional("assetName", out.assetName);
    r.Optional("name", out.name);
    // The two checks cover different cases. An empty list satisfies the first, since no weight is
    // negative, but fails the second, since none is above 0.
    if (r.Field("color", out.color)) {
        Require(r, std::all_of(out.color.begin(), out.color.end(), [](float w) { return w >= 0; }), "color",
                "texture weights must not be negative");
        Require(r, std::any_of(out.color.begin(), out.color.end(), [](float w) { return w > 0; }), "color",
                "needs at least one texture weight above 0");
    }
    if (r.Field("size", out.size)) Require(r, out.size >= 1, "size", "must be at least 1");
    if (r.Field("spawnRate", out.spawnRate)) Require(r, out.spawnRate >= 0, "spawnRate", "must not be negative");
}

void ReadJson(Engine::JsonReader& r, PassengerMaster& out) { r.Field("param", out.param); }

}  // namespace QK::Excel

namespace Mirth::Game {

using SettingsJson::AssetRef;
using SettingsJson::Require;

// ---- brake speeds ----

float BrakeSpeedMaster::GetBrakeSpeed(int layerCount) const {
    // Must come before the cast below, which would turn a negative count into a huge index and so
    // quietly select the last speed.
    if (layerCount < 0) throw std::out_of_range("BrakeSpeedMaster.GetBrakeSpeed: negative layer count");
    // Also protects the size() - 1 below, which would wrap around for an empty list.
    if (brakeSpeedList.empty()) throw std::out_of_range("BrakeSpeedMaster.GetBrakeSpeed: the list is empty");
    // The count is used directly as a 0-based index, so 0 layers has its own entry. Counts past
    // the end share the last speed: with 3 entries, 5 layers gives min(5, 2) = 2.
    const auto index = std::min(static_cast<std::size_t>(layerCount), brakeSpeedList.size() - 1);
    return brakeSpeedList[index];
}

// Refusing an empty list here reports the problem at load time instead of letting GetBrakeSpeed
// throw during play.
void ReadJson(Engine::JsonReader& r, BrakeSpeedMaster& out) {
    if (r.Field("brakeSpeedList", out.brakeSpeedList))
        Require(r, !out.brakeSpeedList.empty(), "brakeSpeedList", "needs at least one speed");
}

// ---- player ----

void ReadJson(Engine::JsonReader& r, PlayerSettings& out) {
    // Has to be read before maxSpeed, whose check compares against it. minSpeed has no range check
    // of its own.
    r.Field("minSpeed", out.minSpeed);
    if (r.Field("maxSpeed", out.maxSpeed)) Require(r, out.maxSpeed >= out.minSpeed, "maxSpeed", "must be at least minSpeed");
    // Only its sign is checked; it is not compared with minSpeed or maxSpeed.
    if (r.Field("minBrakeSpeed", out.minBrakeSpeed)) Require(r, out.minBrakeSpeed >= 0, "minBrakeSpeed", "must not be negative");
    r.Field("accelerationPerSecond", out.accelerationPerSecond);
    // The run divides by it.
    if (r.Field("brakingDistance", out.brakingDistance))
        Require(r, out.brakingDistance > 0, "brakingDistance", "must be above 0");
    // This value and decreasedAcceleration are required but may hold any number, negative ones
    // included.
    r.Field("increasedBrakingDistancePerPassenger", out.increasedBrakingDistancePerPassenger);
    r.Field("decreasedAcceleration", out.decreasedAcceleration);
    if (r.Field("maxTowerLayer", out.maxTowerLayer)) Require(r, out.maxTowerLayer >= 1, "maxTowerLayer", "must be at least 1");
    if (r.Field("brakingDistanceCurve", out.brakingDistanceCurve))
        Require(r, !out.brakingDistanceCurve.keys.empty(), "brakingDistanceCurve", "needs at least one key");
    // These three may be absent, in which case the defaults from the class stay: false, 0 and 15.
    r.Optional("isMode01", out.isMode01);
    r.Optional("slowMoveTime", out.slowMoveTime);
    r.Optional("maxTotalWeightAffectBrakeDistance", out.maxTotalWeightAffectBrakeDistance);
}

// ---- rules ----

const QK::Excel::StageLevelMaster::Param& RuleSettings::GetStageLevelParam(int stageLevel) const {
    const auto& rows = stageLevelMaster->param;
    // Unlike a level that is too high, a level below 1 is an error by the caller and is not
    // clamped.
    if (stageLevel < 1 || rows.empty())
        throw std::out_of_range("RuleSettings.GetStageLevelParam: level " + std::to_string(stageLevel) +
                                " with " + std::to_string(rows.size()) + " rows");
    // Converts the 1-based level to an index and holds it at the last row: with 4 rows, level 1
    // gives index 0 and level 7 gives min(6, 3) = 3. The result refers into the table itself, so
    // it lasts only as long as the row does.
    const auto index = std::min(static_cast<std::size_t>(stageLevel - 1), rows.size() - 1);
    return rows[index];
}

StageParam RuleSettings::GetStageParam(std::optional<int> stageId) const {
    // The endless run needs no stage table. Its id of -1 lies outside the 1-based positions, and
    // the rest interval is the same setting that staged runs get.
    if (!stageId) return StageParam(-1, EndlessLimitTime, EndlessTargetCount, true, restIntervalTime);
    const auto& rows = stageMaster->param;
    // A position in the table, not a search of the id column.
    if (*stageId < 1 || *stageId > static_cast<int>(rows.size()))
        throw std::out_of_range("RuleSettings.GetStageParam: StageID " + std::to_string(*stageId) + " outside 1 .. " +
                                std::to_string(rows.size()));
    const auto& row = rows[static_cast<std::size_t>(*stageId - 1)];
    // The id handed on comes from the row's id column, although the row was picked by position;
    // they agree when the rows are numbered 1, 2, 3 and so on.
    return StageParam(row.id, row.limitTime, row.clearTarget, false, restIntervalTime);
}

int RuleSettings::GetNextStageId(int currentId) const {
    const auto& rows = stageMaster->param;
    if (rows.empty()) throw std::out_of_range("RuleSettings.GetNextStageId: the stage table is empty");
    const int next = currentId + 1;
    // The limit is the last row's id, not the row count. With a last id of 10, stage 9 leads to 10
    // and stage 10 wraps to 1.
    return next > rows.back().id ? 1 : next;
}

void ReadJson(Engine::JsonReader& r, RuleSettings& out) {
    if (r.Field("trafficLightInterval", out.trafficLightInterval)) {
        // The list is indexed by light type, so its length and order are fixed. Zero lengths pass
        // the check below.
        Require(r, out.trafficLightInterval.size() == 3, "trafficLightInterval",
                "needs exactly 3 lengths (green, yellow, red)");
        Require(r,
                std::all_of(out.trafficLightInterval.begin(), out.trafficLightInterval.end(),
                            [](float s) { return s >= 0; }),
                "trafficLightInterval", "lengths must not be negative");
    }
    if (r.Field("restIntervalTime", out.restIntervalTime))
        Require(r, out.restIntervalTime > 0, "restIntervalTime", "must be above 0");
    if (r.Field("penaltyLimitTime", out.penaltyLimitTime))
        Require(r, out.penaltyLimitTime >= 0, "penaltyLimitTime", "must not be negative");
    // Optional, with a default of 1; the check is skipped when the member is absent.
    if (r.Optional("penaltyInterval", out.penaltyInterval))
        Require(r, out.penaltyInterval > 0, "penaltyInterval", "must be above 0");
    if (r.Optional("penaltyCoin", out.penaltyCoin)) Require(r, out.penaltyCoin >= 0, "penaltyCoin", "must not be negative");
    // If the reference cannot be read, out keeps the table object it already had, so the pointer
    // can still be followed in the next check.
    AssetRef(r, "stageLevelMaster", out.stageLevelMaster);
    // The run starts at level 1 and repeats the last row past the table: one row is the least.
    Require(r, !out.stageLevelMaster->param.empty(), "stageLevelMaster", "needs at least one level");
    AssetRef(r, "brakeMaster", out.brakeMaster);
    // An empty stage table is accepted: the endless run does not read it, while GetStageParam with
    // an id and GetNextStageId throw on it.
    AssetRef(r, "stageMaster", out.stageMaster);
}

// ---- traffic ----

const std::vector<std::string>& ObstacleSettings::GetTextures(int idx) const {
    // Sets are counted from 0 while ObstacleMaster::GetParam counts from 1, so the set for id 1 is
    // index 0.
    if (idx < 0 || idx >= static_cast<int>(textures.size()))
        throw std::out_of_range("ObstacleSettings.GetTextures: set " + std::to_string(idx) + " of " +
                                std::to_string(textures.size()));
    return textures[static_cast<std::size_t>(idx)].textures;
}

void ReadJson(Engine::JsonReader& r, ObstacleTextures& out) { r.Field("textures", out.textures); }

void ReadJson(Engine::JsonReader& r, ObstacleSettings& out) {
    if (r.Field("spawnInterval", out.spawnInterval)) Require(r, out.spawnInterval > 0, "spawnInterval", "must be above 0");
    if (r.Field("continuousGeneratableCount", out.continuousGeneratableCount))
        Require(r, out.continuousGeneratableCount >= 1, "continuousGeneratableCount",
                "must be at least 1 (0 would skip every spawn attempt)");
    if (r.Field("jamDistance", out.jamDistance)) Require(r, out.jamDistance >= 0, "jamDistance", "must not be negative");
    r.Field("textures", out.textures);
    AssetRef(r, "obstacleMaster", out.obstacleMaster);
    // The checks from here on compare the master table with the texture sets, so they wait until
    // both have been read and nothing has failed.
    if (!r.ok()) return;
    const auto& rows = out.obstacleMaster->param;
    // A failed Require does not leave the function. The code below therefore still has to cope
    // with too few rows or sets.
    Require(r, rows.size() == 6, "obstacleMaster", "needs one row per obstacle type (6)");
    Require(r, out.textures.size() >= rows.size(), "textures", "needs one texture set per obstacle type");
    // Stops at the shorter of the two lists, as their sizes may differ despite the checks above.
    for (std::size_t i = 0; i < rows.size() && i < out.textures.size(); ++i) {
        // Each weight stands for the texture at the same position, so 3 weights need at least 3
        // textures. Extra textures are allowed.
        SettingsJson::RequireAt(r, rows[i].color.size() <= out.textures[i].textures.size(), "textures", i, "textures",
                                "has fewer textures than obstacleMaster row " + std::to_string(i) + " has weights");
    }
    // The spawner draws a type from the rows whose first level has come, and a texture from the
    // row's weights: level 1 needs a type and every type a texture it can wear.
    Require(r, std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.spawnStage <= 1; }),
            "obstacleMaster", "needs at least one type that can appear from stage level 1");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string row = "row " + std::to_string(i);
        // any_of is false for an empty list, so a row without weights is refused as well as one
        // with only zeros.
        Require(r, std::any_of(rows[i].color.begin(), rows[i].color.end(), [](int w) { return w > 0; }),
                "obstacleMaster", row + " needs at least one texture weight above 0");
        Require(r, rows[i].moveSpeed >= 0, "obstacleMaster", row + ": moveSpeed must not be negative");
    }
    // A motor bike's rider wears texture (body draw + 2) of the bike's set.
    constexpr std::size_t bike = 4;
    // Guards both index accesses, since a wrong row count has only been recorded by now.
    if (rows.size() > bike && out.textures.size() > bike) {
        // Finds the highest body texture that can be drawn; trailing zero weights do not count.
        // Weights 1, 1, 0 give lastDrawn = 1, so the rider can need index 3 and the set must hold
        // at least 4 textures.
        std::size_t lastDrawn = 0;
        for (std::size_t j = 0; j < rows[bike].color.size(); ++j)
            if (rows[bike].color[j] > 0) lastDrawn = j;
        SettingsJson::RequireAt(r, out.textures[bike].textures.size() > lastDrawn + 2, "textures", bike, "textures",
                                "needs a rider texture two places after each motor bike body texture");
    }
}

// ---- passengers ----

int PassengerScoreMaster::GetPassengerLayerScore(int layerCount) const {
    if (layerCount < 1 || passengerLayerScoreTbl.empty())
        throw std::out_of_range("PassengerScoreMaster.GetPassengerLayerScore: layer count " + std::to_string(layerCount) +
                                " with " + std::to_string(passengerLayerScoreTbl.size()) + " entries");
    // Layer counts are 1-based: with 5 entries, layer 5 reads index 4 and layer 6 falls through to
    // the warning.
    if (static_cast<std::size_t>(layerCount) <= passengerLayerScoreTbl.size())
        return passengerLayerScoreTbl[static_cast<std::size_t>(layerCount - 1)];
    // A tower taller than the table is logged but still scores, with the last entry's value.
    QK::QKDebug::LogWarning("スコアテーブルにない階数が渡されました layerCount =" + std::to_string(layerCount));
    return passengerLayerScoreTbl.back();
}

void ReadJson(Engine::JsonReader& r, PassengerScoreMaster& out) {
    // Both the direct look-up and the fallback to the last entry need at least one score.
    if (r.Field("passengerLayerScoreTbl", out.passengerLayerScoreTbl))
        Require(r, !out.passengerLayerScoreTbl.empty(), "passengerLayerScoreTbl", "needs at least one entry");
}

void ReadJson(Engine::JsonReader& r, PassengerTextures& out) { r.Field("textures", out.textures); }

// The index is 0-based and is the same one GetTextures takes, so one kind number selects a row and
// its texture set.
const QK::Excel::PassengerMaster::Param& PassengerSettings::GetPassengerParam(int idx) const {
    const auto& rows = passengerMaster->param;
    if (idx < 0 || idx >= static_cast<int>(rows.size()))
        throw std::out_of_range("PassengerSettings.GetPassengerParam: row " + std::to_string(idx) + " of " +
                                std::to_string(rows.size()));
    return rows[static_cast<std::size_t>(idx)];
}

const std::vector<std::string>& PassengerSettings::GetTextures(int idx) const {
    if (idx < 0 || idx >= static_cast<int>(textures.size()))
        throw std::out_of_range("PassengerSettings.GetTextures: set " + std::to_string(idx) + " of " +
                                std::to_string(textures.size()));
    return textures[static_cast<std::size_t>(idx)].textures;
}

void ReadJson(Engine::JsonReader& r, PassengerSettings& out) {
    r.Field("getOnInterval", out.getOnInterval);
    r.Field("gravity", out.gravity);
    r.Field("scorePerPassenger", out.scorePerPassenger);
    r.Field("penaltyPerPassenger", out.penaltyPerPassenger);
    AssetRef(r, "passengerMaster", out.passengerMaster);
    AssetRef(r, "scoreMaster", out.scoreMaster);
    r.Field("textures", out.textures);
    // Read ahead of minFallPassenger, whose upper bound it is. With a maximum of 3, a minimum of 3
    // passes and 4 is refused.
    if (r.Field("maxFallPassenger", out.maxFallPassenger)) Require(r, out.maxFallPassenger >= 0, "maxFallPassenger", "must not be negative");
    if (r.Field("minFallPassenger", out.minFallPassenger))
        Require(r, out.minFallPassenger >= 0 && out.minFallPassenger <= out.maxFallPassenger, "minFallPassenger",
                "must lie in 0 .. maxFallPassenger");
    r.Field("passengerDistance", out.passengerDistance);
    // The table and the texture sets are compared only if everything above was read and accepted.
    if (!r.ok()) return;
    const auto& rows = out.passengerMaster->param;
    // Kinds index the rows, the models and the texture sets alike: Normal = 0, Big = 1.
    Require(r, rows.size() >= 2, "passengerMaster", "needs a row for each passenger kind (Normal, Big)");
    Require(r, out.textures.size() >= rows.size(), "textures", "needs one texture set per passenger kind");
    // Bounded by both sizes because the check above records a shortage of sets without stopping.
    for (std::size_t i = 0; i < rows.size() && i < out.textures.size(); ++i) {
        SettingsJson::RequireAt(r, rows[i].color.size() <= out.textures[i].textures.size(), "textures", i, "textures",
                                "has fewer textures than passengerMaster row " + std::to_string(i) + " has weights");
    }
}

// ---- collider ----

void ReadJson(Engine::JsonReader& r, ColliderSettings& out) {
    // All six numbers are required and none is range-checked, so zero and negative values are
    // stored as they are.
    r.Field("scaleX", out.scaleX);
    r.Field("scaleY", out.scaleY);
    r.Field("scaleZ", out.scaleZ);
    r.Field("posX", out.posX);
    r.Field("posY", out.posY);
    r.Field("posZ", out.posZ);
}

// ---- the bundle ----

void ReadJson(Engine::JsonReader& r, GameSettings& out) {
    // Each part may be embedded in the bundle or named by address, and all four are required.
    // Failures inside an embedded part are recorded through the same reading pass.
    AssetRef(r, "playerSettings", out.playerSettings);
    AssetRef(r, "obstacleSettings", out.obstacleSettings);
    AssetRef(r, "passengerSettings", out.passengerSettings);
    AssetRef(r, "ruleSettings", out.ruleSettings);
}

std::shared_ptr<GameSettings> GameSettings::Load(std::string_view address, std::string* error) {
    std::string why;
    auto settings = Engine::Assets::Load<GameSettings>(address, &why);
    // *error is written only on failure and only if the caller passed a pointer; after a success
    // it keeps its old content.
    if (!settings && error) *error = why;
    return settings;
}

std::shared_ptr<GameSettings> GameSettings::LoadOrDefaults(std::string_view address) {
    std::string error;
    if (auto settings = Load(address, &error)) return settings;
    Engine::Log::Error("GameSettings: " + error + " -- playing with the built-in default tuning instead");
    // Built on the first failure and then shared: later failed loads return the same object, so a
    // value changed in it is seen by all its holders.
    static const std::shared_ptr<GameSettings> fallback = Defaults();
    return fallback;
}

const GameSettings& GameSettingsProvider::GameSettings() {
    // Loads on first use, so the settings can be asked for before Awake has run. The type is
    // written with its namespaces because inside this class the plain name GameSettings means this
    // method.
    if (!gameSettings) gameSettings = Mirth::Game::GameSettings::LoadOrDefaults();
    return *gameSettings;
}

void GameSettingsProvider::Awake() {
    // Leaves a bundle alone that is already set, such as one assigned by the template reader or
    // loaded by an earlier GameSettings() call.
    if (!gameSettings) gameSettings = Mirth::Game::GameSettings::LoadOrDefaults();
}

}  // namespace Mirth::Game
