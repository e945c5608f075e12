#include "Framework/Core/BasicConfig.h"

#include "Framework/Core/ConfigAsset.h"

namespace QK {

void ReadJson(Engine::JsonReader& r, GpuData& out) {
    r.Field("spec", out.spec);
    r.Field("gpuName", out.gpuName);
    r.Field("modelNumber", out.modelNumber);
}

// Every member is optional (a new asset's defaults); a member of the wrong type fails the fetch.
void ReadJson(Engine::JsonReader& r, BasicConfig& out) {
    r.Optional("iOSGpuList", out.iOSGpuList);
    r.Optional("androidGpuList", out.androidGpuList);
    r.Optional("isProduction", out.isProduction);
    r.Optional("isSandBox", out.isSandBox);
    r.Optional("isDebugMode", out.isDebugMode);
    r.Optional("buildVersion", out.buildVersion);
    r.Optional("encryptHashKey", out.encryptHashKey);
    r.Optional("buildNumber", out.buildNumber);
}

std::shared_ptr<const BasicConfig> BasicConfig::Find() { return CachedConfig<BasicConfig>::Find(); }

const BasicConfig& BasicConfig::Instance() {
    static const BasicConfig defaults;
    auto found = Find();
    // The cache keeps the object alive until Drop/Override, which callers do not interleave
    // with holding the reference.
    return found ? *found : defaults;
}

void BasicConfig::Drop() { CachedConfig<BasicConfig>::Drop(); }
void BasicConfig::Override(std::shared_ptr<const BasicConfig> config) {
    CachedConfig<BasicConfig>::Override(std::move(config));
}

}  // namespace QK
