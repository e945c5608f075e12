// Settings of the passengers: boarding pace, fall gravity, pay and penalty per passenger, the
// kinds table (row 0 normal, row 1 big), the tower bonus table and the texture sets per kind.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"

namespace QK::Excel {

// The table of passenger kinds. Unlike the obstacle table it has no lookup by id: rows are reached
// by position from 0, through PassengerSettings::GetPassengerParam, while the built-in ids start
// at 1.
class PassengerMaster : public Engine::DataAsset {
public:
    class Param {
    public:
        std::int32_t Id() const { return id; }
        void SetId(std::int32_t v) { id = v; }
        const std::string& AssetName() const { return assetName; }
        void SetAssetName(std::string v) { assetName = std::move(v); }
        const std::string& Name() const { return name; }
        void SetName(std::string v) { name = std::move(v); }
        // These weights are floats, whereas the obstacle table holds integers, so the two lists
        // cannot be assigned to each other.
        const std::vector<float>& Color() const { return color; }
        void SetColor(std::vector<float> v) { color = std::move(v); }
        std::int32_t Size() const { return size; }
        void SetSize(std::int32_t v) { size = v; }
        float SpawnRate() const { return spawnRate; }
        void SetSpawnRate(float v) { spawnRate = v; }
        // Has to list every field, as a field left out would silently keep the target's old value.
        // It replaces the texture weights as a whole and does not merge them.
        virtual void SetData(const Param& other) {
            id = other.id;
            assetName = other.assetName;
            name = other.name;
            color = other.color;
            size = other.size;
            spawnRate = other.spawnRate;
        }
        virtual ~Param() = default;

        std::int32_t id = 0;
        std::string assetName;
        std::string name;
        std::vector<float> color;  // texture weights, 0 leaves a texture out
        std::int32_t size = 0;
        float spawnRate = 0.0f;
    };
    // The row order gives the kind, so appending is harmless to existing kinds while inserting or
    // sorting shifts them away from their texture sets.
    std::vector<Param> param;
};

void ReadJson(Engine::JsonReader& r, PassengerMaster::Param& out);
void ReadJson(Engine::JsonReader& r, PassengerMaster& out);

}  // namespace QK::Excel

namespace Mirth::Game {

// Turns a tower height into its bonus. Heights count from 1 and entries from 0: with the built-in
// table, 3 layers read entry 2, which is 30.
class PassengerScoreMaster : public Engine::DataAsset {
public:
    // Entry layerCount - 1; past the table the last entry, with a warning in the framework log.
    // layerCount below 1 or an empty table: std::out_of_range.
    int GetPassengerLayerScore(int layerCount) const;

    std::vector<std::int32_t> passengerLayerScoreTbl;  // entry k: bonus for k + 1 layers
};

// One kind's texture addresses, in the same order as the weights in that kind's Color().
class PassengerTextures : public Engine::DataAsset {
public:
    const std::vector<std::string>& Textures() const { return textures; }
    std::vector<std::string> textures;
};

// What the rest of the game sees of the passenger settings. Boarding pace and gravity can be
// changed through it, and such a change reaches everyone sharing the object; the other values can
// only be read.
class IReadOnlyPassengerSettings {
public:
    virtual ~IReadOnlyPassengerSettings() = default;
    virtual float GetOnInterval() const = 0;
    virtual void SetGetOnInterval(float v) = 0;
    virtual float Gravity() const = 0;
    virtual void SetGravity(float v) = 0;
    // Valid indices for GetPassengerParam run from 0 to this count minus 1.
    virtual int PassengerParamCount() const = 0;
    virtual int ScorePerPassenger() const = 0;
    virtual int PenaltyPerPassenger() const = 0;
    virtual int MaxFallPassenger() const = 0;
    virtual int MinFallPassenger() const = 0;
    virtual float PassengerDistance() const = 0;
    // Row idx of the kinds table (std::out_of_range outside the rows).
    virtual const QK::Excel::PassengerMaster::Param& GetPassengerParam(int idx) const = 0;
    // Takes a layer count from 1, not an index from 0 like its neighbours, so a caller must deal
    // with an empty tower before asking.
    virtual int LayerScore(int layer) const = 0;
    virtual const std::vector<std::string>& GetTextures(int idx) const = 0;
};

// Holds the plain numbers itself and leaves kinds and layer bonuses to two master assets. Several
// getters read through those pointers unchecked, so neither may be set to null.
class PassengerSettings : public Engine::DataAsset, public IReadOnlyPassengerSettings {
public:
    float GetOnInterval() const override { return getOnInterval; }
    void SetGetOnInterval(float v) override { getOnInterval = v; }
    float Gravity() const override { return gravity; }
    void SetGravity(float v) override { gravity = v; }
    // Read from the table on each call, so it follows rows that are added or removed.
    int PassengerParamCount() const override { return static_cast<int>(passengerMaster->param.size()); }
    int ScorePerPassenger() const override { return scorePerPassenger; }
    int PenaltyPerPassenger() const override { return penaltyPerPassenger; }
    int MaxFallPassenger() const override { return maxFallPassenger; }
    int MinFallPassenger() const override { return minFallPassenger; }
    // The spacing is stored as an integer, so only whole distances are possible; the built-in 2 is
    // returned as 2.0.
    float PassengerDistance() const override { return static_cast<float>(passengerDistance); }
    const QK::Excel::PassengerMaster::Param& GetPassengerParam(int idx) const override;
    // Inherits the table's limits: with the built-in 15 entries, 16 layers still pay 1050, while 0
    // throws.
    int LayerScore(int layer) const override { return scoreMaster->GetPassengerLayerScore(layer); }
    const std::vector<std::string>& GetTextures(int idx) const override;

    float getOnInterval = 0.0f;
    float gravity = 0.0f;
    std::int32_t scorePerPassenger = 0;
    std::int32_t penaltyPerPassenger = 0;
    std::shared_ptr<QK::Excel::PassengerMaster> passengerMaster = std::make_shared<QK::Excel::PassengerMaster>();
    std::shared_ptr<PassengerScoreMaster> scoreMaster = std::make_shared<PassengerScoreMaster>();
    // Needs one set for each row of passengerMaster, in the same order, since GetTextures and
    // GetPassengerParam are given the same kind index.
    std::vector<PassengerTextures> textures;  // by kind
    std::int32_t maxFallPassenger = 0;
    std::int32_t minFallPassenger = 0;
    std::int32_t passengerDistance = 0;
};

void ReadJson(Engine::JsonReader& r, PassengerScoreMaster& out);
void ReadJson(Engine::JsonReader& r, PassengerTextures& out);
void ReadJson(Engine::JsonReader& r, PassengerSettings& out);

}  // namespace Mirth::Game
