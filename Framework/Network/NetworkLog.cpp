/*
 * Collects text lines per command in memory and renders them for display or a file. Start opens a
 * log and makes it current; Add appends to that one, and Format, AddLine and Error end in Add.
 * Lines are dropped while the switch is off or no log is current. The list and the current pointer
 * share ownership of the newest log.
 */
#include "Framework/Network/NetworkLog.h"

#include <fstream>

#include "Framework/Network/CommandBase.h"

namespace QK::Network {
namespace {
bool gActive = false;
}

std::string NetworkLog::Log::LogString() const {
    std::string text;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        if (i) text += "\n";
        text += logs[i];
    }
    return text;
}

std::string NetworkLog::Log::Output() const {
    std::string text = "LogName: " + logName + "\n";
    if (!logs.empty()) text += "=========================================================\n" + LogString();
    return text;
}

void NetworkLog::SetActive(bool active) { gActive = active; }
bool NetworkLog::IsActive() { return gActive; }

std::vector<std::shared_ptr<NetworkLog::Log>>& NetworkLog::DebugList() {
    static std::vector<std::shared_ptr<Log>> list;
    return list;
}
std::shared_ptr<NetworkLog::Log>& NetworkLog::Current() {
    static std::shared_ptr<Log> current;
    return current;
}

void NetworkLog::Start(const CommandBase& command) {
    auto log = std::make_shared<Log>();
    log->logName = command.ApiName();
    DebugList().push_back(log);
    Current() = log;
}

void NetworkLog::Add(std::string_view log) {
    if (!gActive || !Current()) return;
    Current()->logs.emplace_back(log);
}

void NetworkLog::Format(std::string_view format, std::initializer_list<std::string_view> logs) {
    // Add checks the switch too; testing it here spares composing text that would be dropped.
    if (!gActive) return;
    Add(ComposeFormat(format, logs));
}

void NetworkLog::AddLine() { Add(kSeparator); }

void NetworkLog::Error(std::string_view log) {
    if (!gActive) return;
    Add("<color=red>" + std::string(log) + "</color>");
}

void NetworkLog::Clear() {
    DebugList().clear();
    // Without this, later lines would go on into a log that the list no longer holds. Lines are
    // now dropped until the next Start.
    Current().reset();
}

std::vector<std::string> NetworkLog::LogIndexes() {
    std::vector<std::string> names;
    for (const auto& log : DebugList()) names.push_back(log->logName);
    return names;
}

std::string NetworkLog::GetLog(std::string_view logName) {
    // Several commands may share one API name; the search runs from the oldest, so the first log
    // of that name is returned.
    for (const auto& log : DebugList()) {
        if (log->logName == logName) return log->LogString();
    }
    return {};
}

std::string NetworkLog::Output() {
    std::string text;
    for (const auto& log : DebugList()) text += log->Output() + "\n";
    return text;
}

bool NetworkLog::WriteLogsToFile(const std::filesystem::path& path, bool isAdditive) {
    std::ofstream out(path, isAdditive ? std::ios::app : std::ios::trunc);
    if (!out) return false;
    out << Output();
    return static_cast<bool>(out);
}

// Scans once from left to right and does not rescan inserted text, so braces inside an argument
// stay as they are. With arguments "sid" and "x", "{0}: {1}" gives "sid: x", while "{2}" would
// stay literal.
std::string NetworkLog::ComposeFormat(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '{') {
            const std::size_t close = format.find('}', i);
            // Demands at least one character between the braces: for "{}" the digit test below
            // would pass and stoul would throw.
            if (close != std::string_view::npos && close > i + 1) {
                const std::string_view digits = format.substr(i + 1, close - i - 1);
                bool numeric = digits.find_first_not_of("0123456789") == std::string_view::npos;
                if (numeric) {
                    const std::size_t index = std::stoul(std::string(digits));
                    if (index < args.size()) {
                        out += *(args.begin() + index);
                        i = close;
                        continue;
                    }
                }
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

}  // namespace QK::Network
