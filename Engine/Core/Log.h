// Engine log: one sink for every layer. Lines go to stderr unless a sink is installed
// (tests capture lines; the framework logger records them in memory). The sink and the minimum
// level are per process, shared by every runtime (Engine/Core/Services.h).
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

namespace Log {
using Sink = std::function<void(const LogLine&)>;

void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);

// Replaces the sink and returns the previous one. An empty sink restores stderr.
Sink SetSink(Sink sink);
// Lines below this level are dropped before reaching the sink (default: Info).
void SetMinimumLevel(LogLevel level);
}  // namespace Log

// Programmer errors: routed to a hook so tests can observe them instead of aborting.
using AssertHook = std::function<void(const char* expr, const char* file, int line)>;
AssertHook SetAssertHook(AssertHook hook);
void AssertFailed(const char* expr, const char* file, int line);

}  // namespace Engine

#define ENGINE_ASSERT(expr) \
    ((expr) ? (void)0 : ::Engine::AssertFailed(#expr, __FILE__, __LINE__))
