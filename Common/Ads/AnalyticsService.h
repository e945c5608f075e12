// What the analytics, social-network and attribution wrappers ask of their services. The local
// services (LocalAnalytics.h) are the ones of this platform; a phone build puts the SDKs behind
// the same interfaces.
#pragma once
#include <functional>
#include <string>

namespace Mirth {

// Answer of the analytics service's dependency check; only the first value means usable.
enum class DependencyStatus { Available, Unavailable };

// Outcome of one call: ok, or what went wrong.
struct ServiceResult {
    bool ok = true;
    std::string error;
    static ServiceResult Ok() { return {}; }
    static ServiceResult Failed(std::string why) { return {false, std::move(why)}; }
};

class IAnalyticsService {
public:
    virtual ~IAnalyticsService() = default;
    // Checks (and repairs) what the service needs. `done` may be called on another thread.
    virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) = 0;
    virtual ServiceResult LogEvent(const std::string& name, const std::string& parameterName,
                                   const std::string& parameterValue) = 0;
    virtual ServiceResult LogEvent(const std::string& name, const std::string& parameterName, int parameterValue) = 0;
    // The service's standard "the app was opened" event.
    virtual ServiceResult LogAppOpen() = 0;
};

class ISocialService {
public:
    virtual ~ISocialService() = default;
    // `onInitialized` runs on the main thread once the service is ready.
    virtual void Init(std::function<void()> onInitialized) = 0;
    virtual void ActivateApp() = 0;
};

class IAttributionService {
public:
    virtual ~IAttributionService() = default;
    // Selects the account by its API key; false when the key is not usable.
    virtual bool SetApiKey(const std::string& apiKey) = 0;
    virtual void Connect() = 0;
};

}  // namespace Mirth
