// The analytics wrapper: starts the analytics service, then sends events while it is ready.
// Events asked for earlier are written to the framework log and dropped. The service answers its
// start-up check on a thread of its own; the answer is moved to the main thread through the
// engine's job queue before anything else happens (with no engine running, it is handled where it
// arrives), and IsInitialized() may be read from any thread.
#pragma once
#include <functional>
#include <string>

namespace Mirth {

class VesperManager {
public:
    static bool IsInitialized();
    // Asks the service to check its dependencies; on the main thread, later: IsInitialized, the
    // standard app-open event and onInitialized, or an error log line and onError.
    static void Initialize(std::function<void()> onInitialized, std::function<void()> onError);
    static void SendBootEvent();
    static void LogEvent(const std::string& name, const std::string& parameterName, const std::string& parameterValue);
    static void LogEvent(const std::string& name, const std::string& parameterName, int parameterValue);
    static void LogEvent(const std::string& name, const std::string& parameterName, const char* parameterValue) {
        LogEvent(name, parameterName, std::string(parameterValue));
    }
    static void LogEventUnlockSkin(int skinId);
    static void LogEventChangeSkin(int skinId);

    // "Skin" and the id with at least two digits: Skin01, Skin12, Skin123.
    static std::string SkinText(int skinId);
    // Back to not initialised (tests).
    static void ResetForTests();
};

}  // namespace Mirth
