/*
 * Filters lines by severity and passes the rest to the installed sink, or to stderr when there is
 * none. The sink, the minimum level and the assert hook are function-local statics built on first
 * use, so code that logs during static initialisation finds them ready. AssertFailed follows the
 * same pattern with its own hook and does not go through Write.
 */
#include "Engine/Core/Log.h"

#include <cstdio>
#include <cstdlib>

namespace Engine {
namespace {
Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}
LogLevel& MinimumLevel() {
    static LogLevel level = LogLevel::Info;
    return level;
}
AssertHook& CurrentAssertHook() {
    static AssertHook hook;
    return hook;
}
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
}  // namespace

namespace Log {
void Write(LogLevel level, std::string_view text) {
    // Relies on the enum order: with Warning (1) as the minimum, Info (0) is dropped and Error (2)
    // passes.
    if (static_cast<int>(level) < static_cast<int>(MinimumLevel())) return;
    LogLine line{level, std::string(text)};
    if (CurrentSink()) {
        CurrentSink()(line);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.text.c_str());
}
void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }
Sink SetSink(Sink sink) {
    Sink old = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return old;
}
void SetMinimumLevel(LogLevel level) { MinimumLevel() = level; }
}  // namespace Log

AssertHook SetAssertHook(AssertHook hook) {
    AssertHook old = std::move(CurrentAssertHook());
    CurrentAssertHook() = std::move(hook);
    return old;
}

void AssertFailed(const char* expr, const char* file, int line) {
    // With a hook installed this returns, and execution continues after the failed assertion.
    if (CurrentAssertHook()) {
        CurrentAssertHook()(expr, file, line);
        return;
    }
    std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", expr, file, line);
    std::abort();
}
}  // namespace Engine
