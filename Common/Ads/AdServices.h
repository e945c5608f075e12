// The services below the advertising and analytics wrappers, created once per process on first
// use. By default they are the local ones (LocalAdMediation, LocalAnalytics, LocalSocial,
// LocalAttribution) configured by Configure(); Set...() puts another in place (a phone build's
// SDK, or a test's double) before the wrappers start.
#pragma once
#include <filesystem>
#include <memory>

#include "Common/Ads/AdMediationService.h"
#include "Common/Ads/AnalyticsService.h"
#include "Common/Ads/LocalAdMediation.h"

namespace Mirth {

class JsonLinesFile;

struct AdServicesSettings {
    // Where analytics.jsonl lives; empty: the preference storage's folder.
    std::filesystem::path dataFolder;
    LocalAdMediationSettings adMediation;
};

namespace AdServices {
// Settings for the local services made after this call.
void Configure(AdServicesSettings settings);
const AdServicesSettings& Settings();

std::shared_ptr<IAdMediationService> AdMediation();
std::shared_ptr<IAnalyticsService> Analytics();
std::shared_ptr<ISocialService> Social();
std::shared_ptr<IAttributionService> Attribution();
// The file the local services share (made on first use).
std::shared_ptr<JsonLinesFile> EventFile();

void SetAdMediation(std::shared_ptr<IAdMediationService> service);
void SetAnalytics(std::shared_ptr<IAnalyticsService> service);
void SetSocial(std::shared_ptr<ISocialService> service);
void SetAttribution(std::shared_ptr<IAttributionService> service);

// Drops every service and the settings (tests).
void Reset();
}  // namespace AdServices

}  // namespace Mirth
