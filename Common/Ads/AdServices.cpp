/*
 * Holds the process's set of outside services in one State object and makes each local service the
 * first time its getter runs. A service put in by a Set call keeps the local one from being made;
 * setting null lets the next getter build the local one again. The analytics, social and
 * attribution services share the file from EventFile, while ad mediation takes a copy of its
 * settings, so Configure must run before the first getter to affect what it makes.
 */
#include "Common/Ads/AdServices.h"

#include "Common/Ads/JsonLinesFile.h"
#include "Common/Ads/LocalAnalytics.h"
#include "Engine/Storage/Prefs.h"

namespace Mirth::AdServices {

namespace {
struct State {
    AdServicesSettings settings;
    std::shared_ptr<JsonLinesFile> file;
    std::shared_ptr<IAdMediationService> adMediation;
    std::shared_ptr<IAnalyticsService> analytics;
    std::shared_ptr<ISocialService> social;
    std::shared_ptr<IAttributionService> attribution;
};
State& S() {
    static State state;
    return state;
}
}  // namespace

void Configure(AdServicesSettings settings) { S().settings = std::move(settings); }
const AdServicesSettings& Settings() { return S().settings; }

// The folder is fixed when the file is first made: the configured one, else the open preference
// store's, else that store's default.
std::shared_ptr<JsonLinesFile> EventFile() {
    State& s = S();
    if (!s.file) {
        std::filesystem::path folder = s.settings.dataFolder;
        if (folder.empty()) {
            Engine::Prefs& prefs = Engine::Prefs::Instance();
            folder = prefs.IsOpen() ? prefs.Folder() : Engine::Prefs::DefaultFolder();
        }
        s.file = std::make_shared<JsonLinesFile>(folder / JsonLinesFile::DefaultFileName);
    }
    return s.file;
}

std::shared_ptr<IAdMediationService> AdMediation() {
    State& s = S();
    if (!s.adMediation) s.adMediation = std::make_shared<LocalAdMediation>(s.settings.adMediation);
    return s.adMediation;
}

std::shared_ptr<IAnalyticsService> Analytics() {
    State& s = S();
    if (!s.analytics) s.analytics = std::make_shared<LocalAnalytics>(EventFile());
    return s.analytics;
}

std::shared_ptr<ISocialService> Social() {
    State& s = S();
    if (!s.social) s.social = std::make_shared<LocalSocial>(EventFile());
    return s.social;
}

std::shared_ptr<IAttributionService> Attribution() {
    State& s = S();
    if (!s.attribution) s.attribution = std::make_shared<LocalAttribution>(EventFile());
    return s.attribution;
}

void SetAdMediation(std::shared_ptr<IAdMediationService> service) { S().adMediation = std::move(service); }
void SetAnalytics(std::shared_ptr<IAnalyticsService> service) { S().analytics = std::move(service); }
void SetSocial(std::shared_ptr<ISocialService> service) { S().social = std::move(service); }
void SetAttribution(std::shared_ptr<IAttributionService> service) { S().attribution = std::move(service); }

// Objects handed out earlier live on while a caller still holds their pointer; only this registry
// forgets them.
void Reset() { S() = State{}; }

}  // namespace Mirth::AdServices
