#include "Game/UI/GameUiAnalytics.h"

#include "Engine/Core/Log.h"

namespace Mirth::Game::GameUiAnalytics {

namespace {
Sink& CurrentSink() {
    static Sink sink;
    return sink;
}
}  // namespace

void SetSink(Sink sink) { CurrentSink() = std::move(sink); }

void Send(const GameUiAnalyticsEvent& event) {
    std::string line = "analytics (not sent, no analytics service here): " + event.name;
    for (const auto& [key, value] : event.parameters) {
        line += " " + key + "=";
        if (const auto* text = std::get_if<std::string>(&value)) {
            line += *text;
        } else {
            line += std::to_string(std::get<int>(value));
        }
    }
    Engine::Log::Info(line);
    if (CurrentSink()) CurrentSink()(event);
}

void Send(const std::string& name, const std::string& key, const std::string& value) {
    Send(GameUiAnalyticsEvent{name, {{key, value}}});
}

void Send(const std::string& name, const std::string& key, int value) {
    Send(GameUiAnalyticsEvent{name, {{key, value}}});
}

}  // namespace Mirth::Game::GameUiAnalytics
