// Per-command debug logs of the API client, recorded in memory only while the debug switch is on.
// One log per executed command, named after its API path; the log of the command in flight is current.
#pragma once
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QK::Network {

class CommandBase;

class NetworkLog {
public:
    struct Log {
        std::string logName;
        std::deque<std::string> logs;
        std::string LogString() const;  // lines joined with "\n"
        std::string Output() const;     // "LogName: {name}\n" + separator + lines
    };

    static constexpr std::string_view kSeparator = "---------------------------------------------------------";

    // Stands for the framework's debug switch: nothing is recorded while it is off.
    static void SetActive(bool active);
    static bool IsActive();

    static void Start(const CommandBase& command);
    static void Add(std::string_view log);
    // Composite format: "{0}", "{1}", ... replaced by the arguments.
    static void Format(std::string_view format, std::initializer_list<std::string_view> logs);
    static void AddLine();
    static void Error(std::string_view log);  // wrapped in <color=red>...</color>
    static void Clear();

    static std::vector<std::string> LogIndexes();
    static std::string GetLog(std::string_view logName);
    static std::string Output();
    // Development builds write Output to the file; returns false when the file cannot be written.
    static bool WriteLogsToFile(const std::filesystem::path& path, bool isAdditive = false);

    static std::string ComposeFormat(std::string_view format, std::initializer_list<std::string_view> args);

private:
    static std::vector<std::shared_ptr<Log>>& DebugList();
    static std::shared_ptr<Log>& Current();
};

}  // namespace QK::Network
