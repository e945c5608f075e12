// The stage and stage-level tables (framework table namespace QK::Excel): a data asset with a
// public list `param` of rows; each row field has a property and SetData copies a whole row.
#pragma once
#include <cstdint>
#include <vector>

#include "Engine/Assets/Assets.h"

namespace QK::Excel {

// Rows are stored by value in one vector, so adding rows can move them and invalidate pointers or
// references to a row.
class StageMaster : public Engine::DataAsset {
public:
    class Param {
    public:
        std::int32_t Id() const { return id; }
        void SetId(std::int32_t v) { id = v; }
        std::int32_t ClearTarget() const { return clearTarget; }
        void SetClearTarget(std::int32_t v) { clearTarget = v; }
        float LimitTime() const { return limitTime; }
        void SetLimitTime(float v) { limitTime = v; }
        // Copies field by field. A field added to Param must be added here as well, or a row
        // filled through SetData keeps its old value for it.
        virtual void SetData(const Param& other) {
            id = other.id;
            clearTarget = other.clearTarget;
            limitTime = other.limitTime;
        }
        // Virtual so that a derived row can be deleted through a Param pointer. The list below
        // still holds plain Param values, so a derived row put into it loses its extra part.
        virtual ~Param() = default;

        std::int32_t id = 0;
        std::int32_t clearTarget = 0;
        float limitTime = 0.0f;
    };
    std::vector<Param> param;
};

class StageLevelMaster : public Engine::DataAsset {
public:
    class Param {
    public:
        std::int32_t Id() const { return id; }
        void SetId(std::int32_t v) { id = v; }
        float ObstacleSpeed() const { return obstacleSpeed; }
        void SetObstacleSpeed(float v) { obstacleSpeed = v; }
        float SpawnRate() const { return spawnRate; }
        void SetSpawnRate(float v) { spawnRate = v; }
        std::int32_t MinPassengerCount() const { return minPassengerCount; }
        void SetMinPassengerCount(std::int32_t v) { minPassengerCount = v; }
        std::int32_t MaxPassengerCount() const { return maxPassengerCount; }
        void SetMaxPassengerCount(std::int32_t v) { maxPassengerCount = v; }
        // As in StageMaster, each new field needs its own line here.
        virtual void SetData(const Param& other) {
            id = other.id;
            obstacleSpeed = other.obstacleSpeed;
            spawnRate = other.spawnRate;
            minPassengerCount = other.minPassengerCount;
            maxPassengerCount = other.maxPassengerCount;
        }
        virtual ~Param() = default;

        std::int32_t id = 0;
        float obstacleSpeed = 0.0f;
        float spawnRate = 0.0f;  // 0..1
        std::int32_t minPassengerCount = 0;
        std::int32_t maxPassengerCount = 0;  // inclusive
    };
    // In an override such as StageLevelMaster.param[0].spawnRate=0.4 the 0 is a position in the
    // list, not a row's id.
    std::vector<Param> param;
};

// These overloads sit in the namespace of the row and table types, so an unqualified ReadJson(r,
// table) in a template elsewhere finds them by argument-dependent lookup.
void ReadJson(Engine::JsonReader& r, StageMaster::Param& out);
void ReadJson(Engine::JsonReader& r, StageMaster& out);
void ReadJson(Engine::JsonReader& r, StageLevelMaster::Param& out);
void ReadJson(Engine::JsonReader& r, StageLevelMaster& out);

}  // namespace QK::Excel
