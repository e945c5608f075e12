/*
 * Sends a screen event to VesperManager one parameter at a time, then hands the whole event to the
 * installed sink; the short Send forms wrap a single parameter and take the same path.
 */
#include "Game/UI/GameUiAnalytics.h"

#include "Common/Ads/VesperManager.h"

namespace Mirth::Game::GameUiAnalytics {

namespace {
Sink& CurrentSink() {
    static Sink sink;
    return sink;
}
}  // namespace

void SetSink(Sink sink) { CurrentSink() = std::move(sink); }

void Send(const GameUiAnalyticsEvent& event) {
    // An event with two parameters makes two LogEvent calls under one name, but a single sink
    // call.
    for (const auto& [key, value] : event.parameters) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            VesperManager::LogEvent(event.name, key, *text);
        } else {
            VesperManager::LogEvent(event.name, key, std::get<int>(value));
        }
    }
    if (CurrentSink()) CurrentSink()(event);
}

void Send(const std::string& name, const std::string& key, const std::string& value) {
    Send(GameUiAnalyticsEvent{name, {{key, value}}});
}

void Send(const std::string& name, const std::string& key, int value) {
    Send(GameUiAnalyticsEvent{name, {{key, value}}});
}

}  // namespace Mirth::Game::GameUiAnalytics
