/*
 * Offers a few run settings as entries of the debug options panel. OnStartup hands the entries
 * over in debug mode, and from then on the panel calls back into the one shared SROptions object.
 * Its getters and setters go straight to TaxiSettings or GameSceneCommonInfo, so no setting is
 * stored here. Each setter writes the value first and sends the property's name afterwards, so
 * that a subscriber who reads the property back does so after the change.
 */
#include "Game/Debug/SROptions.h"

#include "Framework/Core/BasicConfig.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Taxi/TaxiSettings.h"

namespace {

using Mirth::Game::DebugOption;
using Mirth::Game::GameSceneCommonInfo;

GameSceneCommonInfo& Info() { return *GameSceneCommonInfo::Instance(); }
// Looked up on every call rather than kept. The reference is const, yet the setters below work
// through it, because PlayerSettings() and RuleSettings() hand out objects that can be changed.
const Mirth::Game::GameSettings& Settings() { return Mirth::Game::TaxiSettings::Current(); }

}  // namespace

SROptions& SROptions::Current() {
    static SROptions current;
    return current;
}

void SROptions::OnStartup() {
    if (!QK::BasicConfig::Instance().IsDebugMode()) return;
    // A second call replaces the container of this name instead of adding the entries twice.
    Mirth::Game::DebugOptionsPanel::AddOptionContainer("SROptions", Current().Options());
}

// Only raises the flag; opening the window is up to whoever watches it, and no property name is
// sent.
void SROptions::ShowDebugButtons() { Info().isOpenDebugWindow.SetValue(true); }

bool SROptions::ShowDebugTimer() const { return Info().isShowDebugTimerText.Value(); }
void SROptions::SetShowDebugTimer(bool show) {
    Info().isShowDebugTimerText.SetValue(show);
    // The text sent here has to match the option's name in Options(), so that a listener can look
    // the entry up with DebugOptionsPanel::Find.
    OnPropertyChanged("ShowDebugTimer");
}

// Despite the name this is a time in seconds, not a speed.
float SROptions::MoveSpeed() const { return Settings().PlayerSettings().SlowMoveTime(); }
void SROptions::SetMoveSpeed(float value) {
    Settings().PlayerSettings().SetSlowMoveTime(value);
    OnPropertyChanged("MoveSpeed");
}

bool SROptions::IsTimeLimit() const { return Info().IsTimeLimit; }
void SROptions::SetIsTimeLimit(bool value) {
    // Takes the value given: a repeated "on" from the panel must not turn the limit off.
    Info().IsTimeLimit = value;
    OnPropertyChanged("IsTimeLimit");
}

float SROptions::LimitTime() const { return Settings().RuleSettings().PenaltyLimitTime(); }
void SROptions::SetLimitTime(float value) {
    Settings().RuleSettings().SetPenaltyLimitTime(value);
    OnPropertyChanged("LimitTime");
}

float SROptions::PenaltyInterval() const { return Settings().RuleSettings().PenaltyInterval(); }
void SROptions::SetPenaltyInterval(float value) {
    Settings().RuleSettings().SetPenaltyInterval(value);
    OnPropertyChanged("PenaltyInterval");
}

// The callbacks capture this, so the object must outlive the returned entries; Current() does,
// being a static. Entries are listed with equal categories side by side, which gives the panel one
// heading each for Debug, Taxi and Delivery.
std::vector<DebugOption> SROptions::Options() {
    std::vector<DebugOption> out;
    // The three helpers fill only the callbacks that belong to their kind and leave the others
    // empty; the panel picks by kind.
    auto action = [&](std::string name, std::string label, std::string category, std::function<void()> fn) {
        DebugOption o;
        o.kind = DebugOption::Kind::Action;
        o.name = std::move(name);
        o.label = std::move(label);
        o.category = std::move(category);
        o.invoke = std::move(fn);
        out.push_back(std::move(o));
    };
    auto toggle = [&](std::string name, std::string label, std::string category, std::function<bool()> get,
                      std::function<void(bool)> set) {
        DebugOption o;
        o.kind = DebugOption::Kind::Bool;
        o.name = std::move(name);
        o.label = std::move(label);
        o.category = std::move(category);
        o.getBool = std::move(get);
        o.setBool = std::move(set);
        out.push_back(std::move(o));
    };
    auto number = [&](std::string name, std::string label, std::string category, float min, float max,
                      std::function<float()> get, std::function<void(float)> set) {
        DebugOption o;
        o.kind = DebugOption::Kind::Float;
        o.name = std::move(name);
        o.label = std::move(label);
        o.category = std::move(category);
        o.min = min;
        o.max = max;
        o.getFloat = std::move(get);
        o.setFloat = std::move(set);
        out.push_back(std::move(o));
    };
    action("ShowDebugButtons", "Open the debug window", "Debug", [this] { ShowDebugButtons(); });
    toggle("ShowDebugTimer", "Show the rest timer", "Debug", [this] { return ShowDebugTimer(); },
           [this](bool v) { SetShowDebugTimer(v); });
    number("MoveSpeed", "Slow move time (s)", "Taxi", 0.0f, 10.0f, [this] { return MoveSpeed(); },
           [this](float v) { SetMoveSpeed(v); });
    toggle("IsTimeLimit", "Delivery time limit", "Delivery", [this] { return IsTimeLimit(); },
           [this](bool v) { SetIsTimeLimit(v); });
    number("LimitTime", "Limit time (s)", "Delivery", 1.0f, 120.0f, [this] { return LimitTime(); },
           [this](float v) { SetLimitTime(v); });
    // The range starts at 0.1, so dragging the slider cannot bring the interval down to zero.
    number("PenaltyInterval", "Penalty interval (s)", "Delivery", 0.1f, 10.0f, [this] { return PenaltyInterval(); },
           [this](float v) { SetPenaltyInterval(v); });
    return out;
}
