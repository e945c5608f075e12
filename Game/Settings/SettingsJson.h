// Reading helpers shared by the settings assets: a member that either embeds an asset or names
// another asset's address, and range checks that report at the member's JSON path.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Assets/Assets.h"

namespace Mirth::Game::SettingsJson {

// `name` holds an object (read in place) or a text address (loaded, and cached, by address).
template <class T>
void AssetRef(Engine::JsonReader& r, std::string_view name, std::shared_ptr<T>& out) {
    if (!r.Has(name)) {
        r.FailAt(name, "missing required field");
        return;
    }
    auto member = r.Member(name);
    if (!member) return;
    if (member->json().is_string()) {
        const std::string address = member->json().template get<std::string>();
        std::string error;
        auto loaded = Engine::Assets::Load<T>(address, &error);
        if (!loaded) {
            member->Fail("referenced asset \"" + address + "\" did not load: " + error);
            return;
        }
        out = std::move(loaded);
        return;
    }
    auto value = std::make_shared<T>();
    if (member->Read(*value)) out = std::move(value);
}

// Records "<member>: <message>" when a value read without a type error breaks a rule of the data.
inline void Require(Engine::JsonReader& r, bool holds, std::string_view member, std::string_view message) {
    if (!holds) r.FailAt(member, message);
}

// The same for element `index` of the array member `array` (member empty: the element itself).
inline void RequireAt(Engine::JsonReader& r, bool holds, std::string_view array, std::size_t index,
                      std::string_view member, std::string_view message) {
    if (holds) return;
    auto a = r.Member(array);
    if (!a) return;
    auto e = a->Element(index);
    if (!e) return;
    if (member.empty())
        e->Fail(message);
    else
        e->FailAt(member, message);
}

}  // namespace Mirth::Game::SettingsJson
