// The game's scenes; each member's name is the name of the scene it loads.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace Mirth::Common::SceneManage {

enum class SceneName { Boot = 0, Title = 1, Game = 2, Result = 3 };

inline const char* ToString(SceneName name) {
    switch (name) {
        case SceneName::Boot: return "Boot";
        case SceneName::Title: return "Title";
        case SceneName::Game: return "Game";
        case SceneName::Result: return "Result";
    }
    return "Boot";
}

// The member of that name; none for any other text.
inline std::optional<SceneName> ParseSceneName(std::string_view text) {
    for (SceneName n : {SceneName::Boot, SceneName::Title, SceneName::Game, SceneName::Result}) {
        if (text == ToString(n)) return n;
    }
    return std::nullopt;
}

}  // namespace Mirth::Common::SceneManage
