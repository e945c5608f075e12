// Settings of the cross traffic: spawn pacing, jam gap, per-type texture sets and the type table
// (QK::Excel::ObstacleMaster, row i = obstacle type i + 1).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"

namespace QK::Excel {

// The table of vehicle types. A type's id doubles as its place in the table, so rows have to stay
// in id order without gaps, or GetParam hands back another type's row.
class ObstacleMaster : public Engine::DataAsset {
public:
    class Param {
    public:
        std::int32_t Id() const { return id; }
        void SetId(std::int32_t v) { id = v; }
        const std::string& AssetName() const { return assetName; }
        void SetAssetName(std::string v) { assetName = std::move(v); }
        const std::string& Name() const { return name; }
        void SetName(std::string v) { name = std::move(v); }
        const std::vector<std::int32_t>& Color() const { return color; }
        void SetColor(std::vector<std::int32_t> v) { color = std::move(v); }
        float MoveSpeed() const { return moveSpeed; }
        void SetMoveSpeed(float v) { moveSpeed = v; }
        float SpawnRate() const { return spawnRate; }
        void SetSpawnRate(float v) { spawnRate = v; }
        std::int32_t SpawnStage() const { return spawnStage; }
        void SetSpawnStage(std::int32_t v) { spawnStage = v; }
        // Copies field by field, so a new field must be added here too or it keeps its old value.
        // Being virtual, it lets a derived row copy more, though the argument arrives as the base
        // type.
        virtual void SetData(const Param& other) {
            id = other.id;
            assetName = other.assetName;
            name = other.name;
            color = other.color;
            moveSpeed = other.moveSpeed;
            spawnRate = other.spawnRate;
            spawnStage = other.spawnStage;
        }
        // Declaring the destructor suppresses the implicit move operations, so rows are copied,
        // strings and weights included, when the vector grows.
        virtual ~Param() = default;

        std::int32_t id = 0;
        std::string assetName;
        std::string name;
        std::vector<std::int32_t> color;  // texture weights, 0 leaves a texture out
        float moveSpeed = 0.0f;
        float spawnRate = 0.0f;
        std::int32_t spawnStage = 0;
    };

    // Row id - 1; std::out_of_range for an id outside 1 .. row count.
    const Param& GetParam(int id) const;

    // Rows are held by value: a derived row would be sliced to Param, and adding rows can
    // invalidate references obtained from GetParam.
    std::vector<Param> param;
};

void ReadJson(Engine::JsonReader& r, ObstacleMaster::Param& out);
void ReadJson(Engine::JsonReader& r, ObstacleMaster& out);

}  // namespace QK::Excel

namespace Mirth::Game {

// One texture set: texture addresses (e.g. "Textures/Obstacle/Normal_0").
class ObstacleTextures : public Engine::DataAsset {
public:
    const std::vector<std::string>& Textures() const { return textures; }
    std::vector<std::string> textures;
};

// The view of the traffic settings that the rest of the game receives. Despite the name it has one
// setter, and SetSpawnInterval changes the shared object, so everyone holding the same settings
// sees the new pace.
class IReadOnlyObstacleSettings {
public:
    virtual ~IReadOnlyObstacleSettings() = default;
    virtual float SpawnInterval() const = 0;
    virtual void SetSpawnInterval(float v) = 0;
    virtual int ContinuousGeneratableCount() const = 0;
    virtual float JamDistance() const = 0;
    virtual const QK::Excel::ObstacleMaster& ObstacleMaster() const = 0;
    // The texture set at idx (std::out_of_range outside the sets).
    virtual const std::vector<std::string>& GetTextures(int idx) const = 0;
};

// The stored form of these settings. Numbers start at zero and the lists empty, so the object is
// of use only after it has been filled from JSON or by GameSettings::Defaults.
class ObstacleSettings : public Engine::DataAsset, public IReadOnlyObstacleSettings {
public:
    float SpawnInterval() const override { return spawnInterval; }
    void SetSpawnInterval(float v) override { spawnInterval = v; }
    int ContinuousGeneratableCount() const override { return continuousGeneratableCount; }
    // Stored as a whole number and widened here, so the gap cannot have a fraction: 3 comes out as
    // 3.0.
    float JamDistance() const override { return static_cast<float>(jamDistance); }
    // Dereferenced without a check, so obstacleMaster must not be reset to null; the initializer
    // below supplies an empty table from the start.
    const QK::Excel::ObstacleMaster& ObstacleMaster() const override { return *obstacleMaster; }
    const std::vector<std::string>& GetTextures(int idx) const override;

    float spawnInterval = 0.0f;
    std::int32_t continuousGeneratableCount = 0;
    std::int32_t jamDistance = 0;
    // Keep it in step with the rows of obstacleMaster. GetTextures counts from 0 while GetParam
    // takes an id from 1, so with the built-in tuning the truck is GetTextures(1) but GetParam(2).
    std::vector<ObstacleTextures> textures;  // set of type t at t - 1
    std::shared_ptr<QK::Excel::ObstacleMaster> obstacleMaster = std::make_shared<QK::Excel::ObstacleMaster>();
};

void ReadJson(Engine::JsonReader& r, ObstacleTextures& out);
void ReadJson(Engine::JsonReader& r, ObstacleSettings& out);

}  // namespace Mirth::Game
