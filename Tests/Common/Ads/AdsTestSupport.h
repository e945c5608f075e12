// What the advertising and analytics suites share: a fresh runtime, fresh wrappers and services,
// a temporary data folder, and a switch for the framework's debug mode.
#pragma once
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "Common/Ads/AdNetworkManager.h"
#include "Common/Ads/AdServices.h"
#include "Common/Ads/AdsConfig.h"
#include "Common/Ads/VesperManager.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/QKDebug.h"

namespace Mirth::Testing {

class AdsWorld {
public:
    AdsWorld() {
        Engine::Assets::SetRoot({});
        Reset();
        rt = std::make_unique<Engine::Runtime>();
        folder = std::filesystem::temp_directory_path() /
                 ("taxi-ads-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
    }
    ~AdsWorld() {
        Reset();
        rt.reset();
        QK::BasicConfig::Drop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void Reset() {
        AdNetworkManager::ResetInstanceForTests();
        AdServices::Reset();
        VesperManager::ResetForTests();
        AdsConfig::Drop();
    }
    static void SetDebugMode(bool on) {
        auto config = std::make_shared<QK::BasicConfig>();
        config->isDebugMode = on;
        QK::BasicConfig::Override(config);
        QK::QKDebug::BasicLogObject().Clear();
    }
    // The local services in `mode`, writing into the temporary folder.
    void Configure(AdsMode mode) {
        AdServicesSettings s;
        s.dataFolder = folder;
        s.adMediation.mode = mode;
        AdServices::Configure(s);
    }
    // Runs frames, letting worker threads answer in between, until pred() holds (at most 5 s).
    bool RunUntilAnswered(const std::function<bool()>& pred) {
        for (int i = 0; i < 1000; ++i) {
            if (pred()) return true;
            rt->RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }
    std::filesystem::path EventFile() const { return folder / "analytics.jsonl"; }

    std::unique_ptr<Engine::Runtime> rt;
    std::filesystem::path folder;
};

}  // namespace Mirth::Testing
