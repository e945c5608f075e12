// The settings asset "Mirth.Ads.Config": the app keys of the ad-mediation service and the API key
// of the attribution service. Keys live here, never in code; a missing asset leaves them empty,
// which the services refuse (logged) so no advertisement loads.
#pragma once
#include <memory>
#include <string>

#include "Engine/Assets/JsonReader.h"

namespace Mirth {

struct AdsConfig {
    static constexpr const char* ConfigName = "Mirth.Ads.Config";

    // Never null: the asset, or empty keys when it cannot be fetched (logged once).
    static const AdsConfig& Instance();
    static void Override(std::shared_ptr<const AdsConfig> config);
    static void Drop();

    std::string appKey;
    std::string testAppKey;
    std::string attributionApiKey;
};

void ReadJson(Engine::JsonReader& r, AdsConfig& out);

}  // namespace Mirth
