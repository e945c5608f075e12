// An append-only file of JSON lines shared by the local analytics, social and attribution
// services. Each line goes to the kernel in one write() of the whole line and its newline before
// the call returns, so a killed process never loses a line it reported written; a torn last line
// (a crash of the machine mid-write) is closed with a newline before anything is appended.
// Thread-safe.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "Common/Ads/AnalyticsService.h"

namespace Mirth {

class JsonLinesFile {
public:
    static constexpr const char* DefaultFileName = "analytics.jsonl";
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit JsonLinesFile(std::filesystem::path path, Clock clock = {});
    ~JsonLinesFile();
    JsonLinesFile(const JsonLinesFile&) = delete;
    JsonLinesFile& operator=(const JsonLinesFile&) = delete;

    // Creates the folder and opens the file for appending (once); the error says why not.
    ServiceResult Open();
    // Appends {"time", "service", "name", "parameters"} as one line and mirrors it to the framework
    // log (main thread only). Text that is not UTF-8 is written with replacement characters.
    ServiceResult Append(const std::string& service, const std::string& name, const nlohmann::ordered_json& parameters);

    const std::filesystem::path& Path() const { return path_; }
    // "2026-12-24T15:30:00.125Z"
    static std::string FormatTime(std::chrono::system_clock::time_point t);

private:
    ServiceResult OpenLocked();

    std::filesystem::path path_;
    Clock clock_;
    std::mutex mutex_;
    int fd_ = -1;
};

}  // namespace Mirth
