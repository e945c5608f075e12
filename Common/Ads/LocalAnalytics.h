// The analytics, social-network and attribution services of this platform. None of the outside
// services exists here, so each records what it is asked in the shared JSON-lines file
// (analytics.jsonl in the data folder) and the framework log: analytics its events, the social
// service its start-up and the app activation, the attribution service its connection. Nothing is
// sent anywhere. Call them on the main thread; only the dependency check works on a thread of its
// own (opening the file) and answers from there.
#pragma once
#include <memory>
#include <thread>

#include "Common/Ads/AnalyticsService.h"
#include "Common/Ads/JsonLinesFile.h"
#include "Common/Ads/MainThreadQueue.h"

namespace Mirth {

class LocalAnalytics final : public IAnalyticsService {
public:
    static constexpr const char* ServiceName = "analytics";
    static constexpr const char* AppOpenEventName = "app_open";

    explicit LocalAnalytics(std::shared_ptr<JsonLinesFile> file);
    // Waits for a dependency check still running.
    ~LocalAnalytics() override;

    // Opens the file on a worker thread and answers there: Available when it can be written.
    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override;
    ServiceResult LogEvent(const std::string& name, const std::string& parameterName,
                           const std::string& parameterValue) override;
    ServiceResult LogEvent(const std::string& name, const std::string& parameterName, int parameterValue) override;
    ServiceResult LogAppOpen() override;

private:
    std::shared_ptr<JsonLinesFile> file_;
    std::thread check_;
};

class LocalSocial final : public ISocialService {
public:
    static constexpr const char* ServiceName = "social";
    explicit LocalSocial(std::shared_ptr<JsonLinesFile> file) : file_(std::move(file)) {}
    // Records "Initialize" and calls back at the start of the next frame (at once without an engine).
    void Init(std::function<void()> onInitialized) override;
    // Records "ActivateApp" (only once initialised; before that the call is logged and dropped).
    void ActivateApp() override;
    bool IsInitialized() const { return initialized_; }

private:
    std::shared_ptr<JsonLinesFile> file_;
    bool initialized_ = false;
};

class LocalAttribution final : public IAttributionService {
public:
    static constexpr const char* ServiceName = "attribution";
    explicit LocalAttribution(std::shared_ptr<JsonLinesFile> file) : file_(std::move(file)) {}
    // A key is 32 upper-case letters and digits. The key itself is never written anywhere.
    bool SetApiKey(const std::string& apiKey) override;
    // Records "Connect" when a usable key was set; else logs why not.
    void Connect() override;
    bool IsConnected() const { return connected_; }

private:
    std::shared_ptr<JsonLinesFile> file_;
    bool keyValid_ = false;
    bool connected_ = false;
};

}  // namespace Mirth
