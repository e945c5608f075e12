// Configuration assets fetched by name from the built-in resources (Assets/Resources/<name>.json)
// and the two keeping policies the framework uses: cached until dropped, or fetched every time.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Log.h"

namespace QK {

// Reads Resources/<name>.json into T through its ReadJson. Nothing when the file is missing or
// fails to read; a read failure names the resource and the JSON path in the engine log.
template <class T>
std::shared_ptr<const T> FetchConfig(std::string_view name) {
    auto value = Engine::Assets::LoadBuiltin<T>(name);
    if (!value) return nullptr;
    return std::make_shared<const T>(std::move(*value));
}

// Cached configuration: fetched on first use and kept. A failed fetch is remembered too (logged
// once), so a missing or broken asset costs one read, not one per log line; Drop() forgets
// either (the asset is fetched again on next use); Override() puts a copy in place of the asset.
template <class T>
class CachedConfig {
public:
    static std::shared_ptr<const T> Find() {
        State& s = state();
        if (s.overridden) return s.value;
        if (!s.value && !s.failed) {
            s.failed = true;  // set first: the log line below may ask for this config again
            s.value = FetchConfig<T>(T::ConfigName);
            if (s.value) {
                s.failed = false;
            } else {
                Engine::Log::Error(std::string("configuration asset \"") + T::ConfigName +
                                   "\" could not be fetched from the built-in resources");
            }
        }
        return s.value;
    }
    static void Drop() {
        State& s = state();
        s.value.reset();
        s.overridden = false;
        s.failed = false;
    }
    // A null config goes back to the asset.
    static void Override(std::shared_ptr<const T> config) {
        State& s = state();
        s.overridden = config != nullptr;
        s.value = std::move(config);
        s.failed = false;
    }

private:
    struct State {
        std::shared_ptr<const T> value;
        bool overridden = false;
        bool failed = false;
    };
    static State& state() {
        static State s;
        return s;
    }
};

// Uncached configuration: every access reads the asset again.
template <class T>
struct UncachedConfig {
    static std::shared_ptr<const T> Find() { return FetchConfig<T>(T::ConfigName); }
};

}  // namespace QK
