#include "Common/Ads/LocalAnalytics.h"

#include <cctype>
#include <future>
#include <system_error>

#include "Engine/Core/Log.h"

namespace Mirth {

LocalAnalytics::LocalAnalytics(std::shared_ptr<JsonLinesFile> file) : file_(std::move(file)) {}

namespace {
// Waits for the check's thread, unless this is that thread (its callback let go of the last owner).
void Finish(std::thread& check) {
    if (!check.joinable()) return;
    if (check.get_id() == std::this_thread::get_id()) {
        check.detach();
    } else {
        check.join();
    }
}
}  // namespace

LocalAnalytics::~LocalAnalytics() { Finish(check_); }

void LocalAnalytics::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    Finish(check_);
    std::shared_ptr<JsonLinesFile> file = file_;
    auto check = [file, done = std::move(done)] {
        ServiceResult opened = file ? file->Open() : ServiceResult::Failed("no file");
        if (done) done(opened.ok ? DependencyStatus::Available : DependencyStatus::Unavailable);
    };
    try {
        // The check waits until its thread is stored: its callback may release this service,
        // whose destructor then finds the thread it runs on and lets it go.
        auto stored = std::make_shared<std::promise<void>>();
        check_ = std::thread([check, go = stored->get_future()]() mutable {
            go.wait();
            check();
        });
        stored->set_value();
    } catch (const std::system_error& e) {
        // No thread to be had (none in the browser build, or the process has run out): the check
        // runs here instead.
        Engine::Log::Info(std::string("LocalAnalytics: checking on the calling thread (") + e.what() + ")");
        check();
    }
}

ServiceResult LocalAnalytics::LogEvent(const std::string& name, const std::string& parameterName,
                                       const std::string& parameterValue) {
    nlohmann::ordered_json parameters;
    parameters[parameterName] = parameterValue;
    return file_->Append(ServiceName, name, parameters);
}

ServiceResult LocalAnalytics::LogEvent(const std::string& name, const std::string& parameterName, int parameterValue) {
    nlohmann::ordered_json parameters;
    parameters[parameterName] = parameterValue;
    return file_->Append(ServiceName, name, parameters);
}

ServiceResult LocalAnalytics::LogAppOpen() { return file_->Append(ServiceName, AppOpenEventName, {}); }

void LocalSocial::Init(std::function<void()> onInitialized) {
    ServiceResult r = file_->Append(ServiceName, "Initialize", {});
    if (!r.ok) Engine::Log::Warning("LocalSocial: " + r.error);
    initialized_ = true;
    if (!onInitialized) return;
    // Without an engine there is no next frame: report at once.
    MainThreadQueue queue = MainThreadQueue::ForCurrentRuntime();
    if (queue.IsAlive()) {
        queue.Post(std::move(onInitialized));
    } else {
        onInitialized();
    }
}

void LocalSocial::ActivateApp() {
    if (!initialized_) {
        Engine::Log::Warning("LocalSocial: ActivateApp before Init; dropped");
        return;
    }
    ServiceResult r = file_->Append(ServiceName, "ActivateApp", {});
    if (!r.ok) Engine::Log::Warning("LocalSocial: " + r.error);
}

bool LocalAttribution::SetApiKey(const std::string& apiKey) {
    keyValid_ = apiKey.size() == 32;
    for (char c : apiKey) {
        if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c))) {
            keyValid_ = false;
        }
    }
    if (!keyValid_) Engine::Log::Error("LocalAttribution: the API key is not 32 upper-case letters and digits");
    return keyValid_;
}

void LocalAttribution::Connect() {
    if (!keyValid_) {
        Engine::Log::Error("LocalAttribution: not connected, no usable API key");
        return;
    }
    connected_ = true;
    ServiceResult r = file_->Append(ServiceName, "Connect", {});
    if (!r.ok) Engine::Log::Warning("LocalAttribution: " + r.error);
}

}  // namespace Mirth
