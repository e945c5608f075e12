// The analytics events the game screens send ("ContinueScene", "ResultScene", ...): each goes to
// the analytics wrapper (VesperManager) and to a sink that tests may install.
#pragma once
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace Mirth::Game {

struct GameUiAnalyticsEvent {
    std::string name;
    // Parameter name and value (text or integer).
    std::vector<std::pair<std::string, std::variant<std::string, int>>> parameters;
};

namespace GameUiAnalytics {
using Sink = std::function<void(const GameUiAnalyticsEvent&)>;
// Replaces the sink (an empty one leaves only the log line).
void SetSink(Sink sink);
void Send(const GameUiAnalyticsEvent& event);
void Send(const std::string& name, const std::string& key, const std::string& value);
void Send(const std::string& name, const std::string& key, int value);
}  // namespace GameUiAnalytics

}  // namespace Mirth::Game
