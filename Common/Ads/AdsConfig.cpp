/*
 * Reads the keys from the settings asset's JSON and gives access to the cached asset.
 */
#include "Common/Ads/AdsConfig.h"

#include "Framework/Core/ConfigAsset.h"

namespace Mirth {

void ReadJson(Engine::JsonReader& r, AdsConfig& out) {
    r.Optional("appKey", out.appKey);
    r.Optional("testAppKey", out.testAppKey);
    r.Optional("attributionApiKey", out.attributionApiKey);
}

const AdsConfig& AdsConfig::Instance() {
    // Static, so the reference returned when no asset is found stays valid after the call.
    static const AdsConfig empty;
    auto found = QK::CachedConfig<AdsConfig>::Find();
    return found ? *found : empty;
}

void AdsConfig::Override(std::shared_ptr<const AdsConfig> config) { QK::CachedConfig<AdsConfig>::Override(std::move(config)); }
void AdsConfig::Drop() { QK::CachedConfig<AdsConfig>::Drop(); }

}  // namespace Mirth
