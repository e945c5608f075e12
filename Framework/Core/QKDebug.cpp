/*
 * Collects log lines and key values in memory per object and renders them as text. The Add methods
 * drop their input while debug mode is off, whereas Clear and the output methods work regardless.
 * An object built for display registers with the LogViewer and withdraws on destruction.
 * InstallEngineLogSink puts a sink in front of the engine's current one, which passes each line on
 * first and then records it in the basic log.
 */
#include "Framework/Core/QKDebug.h"

#include <memory>

#include "Engine/Core/Log.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/LogViewer.h"

namespace QK {
namespace {
constexpr const char* kRule = "=========================================================";  // 57 '='
constexpr const char* kLine = "---------------------------------------------------------";  // 57 '-'

std::string Wrap(const char* colour, std::string_view log) {
    std::string out = "<color=";
    out += colour;
    out += '>';
    out += log;
    out += "</color>";
    return out;
}
}  // namespace

QKDebug::QKDebug(std::string logName, bool isShowGUI) : logName_(std::move(logName)) {
    // Debug mode is tested here once: a log built while it is off is not added to the viewer if
    // the mode is switched on later.
    if (IsActiveLog() && isShowGUI) {
        if (LogViewer* viewer = LogViewer::EnsureInstance()) viewer->Add(this);
    }
}

QKDebug::~QKDebug() {
    // Uses Instance rather than EnsureInstance, and the viewer holds a raw pointer to this log, so
    // the removal must happen before the object is gone.
    if (LogViewer* viewer = LogViewer::Instance()) viewer->Remove(this);
}

QKDebug& QKDebug::BasicLogObject() {
    // Created on first use and kept for the process (never destroyed, so late loggers are safe).
    static QKDebug* basic = new QKDebug(BasicLogName, true);
    return *basic;
}

bool QKDebug::IsActiveLog() { return BasicConfig::Instance().IsDebugMode(); }

void QKDebug::WriteLogsToFile(std::string_view, bool) {}

void QKDebug::InstallEngineLogSink() {
    // The old sink is known only after SetSink returns, when the lambda already exists. The shared
    // pointer lets the lambda see the value assigned afterwards.
    auto previous = std::make_shared<Engine::Log::Sink>();
    *previous = Engine::Log::SetSink([previous](const Engine::LogLine& line) {
        if (*previous) {
            (*previous)(line);
        } else {
            // The default console output, as it was before the sink was installed.
            Engine::Log::Sink none;
            // This sink is taken out while Write runs, otherwise the line would come straight back
            // here and recurse. It is put back right after.
            auto mine = Engine::Log::SetSink(none);
            Engine::Log::Write(line.level, line.text);
            Engine::Log::SetSink(mine);
        }
        // Reading the configuration may log; guard against feeding those lines back in.
        static bool inside = false;
        // A line logged while another is being recorded has already been passed on above; it is
        // only left out of the basic log.
        if (inside) return;
        inside = true;
        switch (line.level) {
            case Engine::LogLevel::Info: BasicLogObject().AddLog(line.text); break;
            case Engine::LogLevel::Warning: BasicLogObject().AddLogWarning(line.text); break;
            case Engine::LogLevel::Error: BasicLogObject().AddLogError(line.text); break;
        }
        inside = false;
    });
}

void QKDebug::AddLog(std::string_view log) {
    if (!IsActiveLog()) return;
    logs_.emplace_back(log);
}

void QKDebug::AddLogWarning(std::string_view log) {
    if (!IsActiveLog()) return;
    logs_.push_back(Wrap("yellow", log));
}

void QKDebug::AddLogError(std::string_view log) {
    if (!IsActiveLog()) return;
    logs_.push_back(Wrap("red", log));
}

void QKDebug::AddKey(std::string_view key, std::string_view log) {
    if (!IsActiveLog()) return;
    // A linear search over a vector keeps the keys in first-set order; setting a key again
    // replaces its value in place.
    for (auto& [k, v] : keyLogs_) {
        if (k == key) {
            v = std::string(log);
            return;
        }
    }
    keyLogs_.emplace_back(std::string(key), std::string(log));
}

void QKDebug::AddLine() {
    if (!IsActiveLog()) return;
    logs_.emplace_back(kLine);
}

void QKDebug::Clear() {
    logs_.clear();
    keyLogs_.clear();
}

std::string QKDebug::LogString() const {
    std::string out;
    for (std::size_t i = 0; i < logs_.size(); ++i) {
        if (i) out += '\n';
        out += logs_[i];
    }
    return out;
}

std::string QKDebug::Output() const {
    std::string out = "LogName: " + logName_ + "\n";
    if (!keyLogs_.empty()) {
        out += kRule;
        out += '\n';
        for (const auto& [k, v] : keyLogs_) out += k + ": " + v + "\n";
    }
    if (!logs_.empty()) {
        out += kRule;
        out += '\n';
        out += LogString();
    }
    return out;
}

}  // namespace QK
