// The basic configuration asset "QK.Basic.Config": build identity, the debug switch the whole
// system consults, the save store's key text and the GPU tables of the performance check.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Assets/JsonReader.h"

namespace QK {

enum class Spec : std::int32_t { Low = 0, Medium = 1, High = 2 };

struct GpuData {
    GpuData() = default;
    GpuData(Spec spec_, std::string gpuName_, std::int32_t modelNumber_)
        : spec(spec_), gpuName(std::move(gpuName_)), modelNumber(modelNumber_) {}
    Spec spec = Spec::Low;
    std::string gpuName;  // a regular-expression prefix of the GPU's name
    std::int32_t modelNumber = 0;
};

class BasicConfig {
public:
    static constexpr const char* ConfigName = "QK.Basic.Config";

    // The cached configuration, or null when the asset cannot be fetched (logged once).
    static std::shared_ptr<const BasicConfig> Find();
    // Never null: when the asset cannot be fetched, the defaults of a new asset (debug off),
    // so a missing file turns the debug features off instead of crashing their callers.
    static const BasicConfig& Instance();
    // Forget the cached copy (fetched again on next use); Override installs one for tests/tools.
    static void Drop();
    static void Override(std::shared_ptr<const BasicConfig> config);

    const std::vector<GpuData>& IOSGpuList() const { return iOSGpuList; }
    const std::vector<GpuData>& AndroidGpuList() const { return androidGpuList; }
    bool IsProduction() const { return isProduction; }
    bool IsSandBox() const { return isSandBox; }
    bool IsDebugMode() const { return isDebugMode; }
    const std::string& BuildVersion() const { return buildVersion; }
    const std::string& EncryptHashKey() const { return encryptHashKey; }
    const std::string& BuildNumber() const { return buildNumber; }

    std::vector<GpuData> iOSGpuList;
    std::vector<GpuData> androidGpuList;
    bool isProduction = false;
    bool isSandBox = false;
    bool isDebugMode = false;
    std::string buildVersion;
    std::string encryptHashKey;
    std::string buildNumber;
};

void ReadJson(Engine::JsonReader& r, GpuData& out);
void ReadJson(Engine::JsonReader& r, BasicConfig& out);

}  // namespace QK

template <>
struct Engine::JsonEnumNames<QK::Spec> {
    static constexpr std::pair<std::string_view, QK::Spec> names[] = {
        {"Low", QK::Spec::Low}, {"Medium", QK::Spec::Medium}, {"High", QK::Spec::High}};
};
