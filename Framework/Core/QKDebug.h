// The framework logger: named logs that keep lines (and overwritable key values) in memory,
// only while the build's debug switch (BasicConfig::isDebugMode) is on. Warnings and errors
// are wrapped in colour mark-up for the on-screen viewer. Never writes to the console.
#pragma once
#include <deque>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "Framework/Core/CompositeFormat.h"

namespace QK {

class QKDebug {
public:
    static constexpr const char* OutputLogPath = "Assets/Local";
    static constexpr const char* BasicLogName = "BasicLog";

    explicit QKDebug(std::string logName, bool isShowGUI = false);
    ~QKDebug();
    QKDebug(const QKDebug&) = delete;
    QKDebug& operator=(const QKDebug&) = delete;

    // ---- the process-wide basic log ----
    static QKDebug& BasicLogObject();
    static bool IsActiveLog();

    static void Log(std::string_view log) { BasicLogObject().AddLog(log); }
    static void LogWarning(std::string_view log) { BasicLogObject().AddLogWarning(log); }
    static void LogError(std::string_view log) { BasicLogObject().AddLogError(log); }
    template <class... A> static void LogFormat(std::string_view format, const A&... logs) {
        if (IsActiveLog()) BasicLogObject().AddLog(Format(format, logs...));
    }
    template <class... A> static void LogWarningFormat(std::string_view format, const A&... logs) {
        if (IsActiveLog()) BasicLogObject().AddLogWarning(Format(format, logs...));
    }
    template <class... A> static void LogErrorFormat(std::string_view format, const A&... logs) {
        if (IsActiveLog()) BasicLogObject().AddLogError(Format(format, logs...));
    }
    static void LogKey(std::string_view key, std::string_view log) { BasicLogObject().AddKey(key, log); }
    // Development-time export; devices write nothing, and neither does this build.
    static void WriteLogsToFile(std::string_view path, bool isAdditive = false);

    // Also records the engine's own log lines in the basic log (keeping the previous sink), so
    // the viewer shows them. Installed by the application in debug builds.
    static void InstallEngineLogSink();

    // ---- one log ----
    void AddLog(std::string_view log);
    void AddLogWarning(std::string_view log);
    void AddLogError(std::string_view log);
    template <class... A> void AddLogFormat(std::string_view format, const A&... logs) {
        if (IsActiveLog()) AddLog(Format(format, logs...));
    }
    template <class... A> void AddLogWarningFormat(std::string_view format, const A&... logs) {
        if (IsActiveLog()) AddLogWarning(Format(format, logs...));
    }
    template <class... A> void AddLogErrorFormat(std::string_view format, const A&... logs) {
        if (IsActiveLog()) AddLogError(Format(format, logs...));
    }
    void AddKey(std::string_view key, std::string_view log);
    // The separator line of 57 hyphens.
    void AddLine();
    void Clear();

    const std::string& LogName() const { return logName_; }
    const std::deque<std::string>& Logs() const { return logs_; }
    // Key values in the order their keys were first set.
    const std::vector<std::pair<std::string, std::string>>& KeyLogs() const { return keyLogs_; }
    // Every line joined with "\n".
    std::string LogString() const;
    // "LogName: <name>\n", then the key values and the lines, each block under a rule of '='.
    std::string Output() const;

private:
    std::string logName_;
    std::deque<std::string> logs_;
    std::vector<std::pair<std::string, std::string>> keyLogs_;
};

}  // namespace QK
