/*
 * Reads the look table and its settings from JSON and answers lookups by skin id. Lookups scan the
 * rows in order, so the first of two rows with the same id wins. Textures are loaded on first
 * request and kept by address.
 */
#include "Game/Taxi/TaxiViewSetting.h"

#include "Framework/Core/CompositeFormat.h"
#include <optional>

#include "Engine/Core/Log.h"

namespace Mirth::Game {

void ReadJson(Engine::JsonReader& r, TaxiViewSetting& out) {
    r.Field("passengerContainerPosY", out.passengerContainerPosY);
    r.Field("colliderSettings", out.colliderSettings);
}

namespace {
void ReadJson(Engine::JsonReader& r, TaxiViewMaster::Param& out) {
    r.Field("Id", out.id);
    r.Field("view", out.view);
    std::optional<std::string> texture;
    r.Optional("texture", texture);
    out.texture = texture.value_or("");
    // A setting is either an address string, loaded as an asset, or an inline object. Without the
    // member, or when the load fails, the row keeps its default-constructed setting, so the
    // pointer isn't null.
    auto setting = r.Member("setting");
    if (!setting) return;
    if (setting->json().is_string()) {
        std::string address = setting->json().get<std::string>();
        std::string error;
        auto loaded = Engine::Assets::Load<TaxiViewSetting>(address, &error);
        if (!loaded) {
            setting->Fail(error);
            return;
        }
        out.setting = loaded;
    } else {
        out.setting = std::make_shared<TaxiViewSetting>();
        ReadJson(*setting, *out.setting);
    }
}
}  // namespace

void ReadJson(Engine::JsonReader& r, TaxiViewMaster& out) {
    if (!r.Array("param", out.param, [](Engine::JsonReader& e, TaxiViewMaster::Param& p) { ReadJson(e, p); })) return;
    if (out.param.empty()) r.FailAt("param", "the look table needs at least one row (the fallback)");
}

const TaxiViewMaster::Param* TaxiViewMaster::GetParam(int skinId) const {
    for (const auto& p : param)
        if (p.id == skinId) return &p;
    if (param.empty()) return nullptr;
    Engine::Log::Warning(QK::Format("想定していないskinIDが渡されました = {0}", skinId));
    return &param.front();
}

// Unlike GetParam there is no fallback: with rows 1 and 2, id 7 gives row 1 from GetParam but an
// empty address here.
std::string TaxiViewMaster::GetSkinView(int skinId) const {
    for (const auto& p : param)
        if (p.id == skinId) return p.view;
    return {};
}

Engine::TexturePtr TaxiViewMaster::GetSkinTexture(int skinId) const {
    const Param* p = GetParam(skinId);
    // A row without a texture of its own wears the first row's.
    if (p && p->texture.empty() && !param.empty()) p = &param.front();
    if (!p || p->texture.empty()) return nullptr;
    std::string error;
    static const std::vector<std::string> extensions{".png"};
    auto path = Engine::Assets::Resolve(p->texture, &error, &extensions);
    if (!path) {
        Engine::Log::Warning("TaxiViewMaster: texture of skin " + std::to_string(skinId) + ": " + error);
        return nullptr;
    }
    // Searches by address, so two skins that name the same texture share one object. A failed load
    // is not stored, and the next call tries again.
    for (const auto& [address, texture] : loaded_)
        if (address == p->texture) return texture;
    Engine::TexturePtr texture = Engine::Texture::LoadFile(path->string());
    if (texture) loaded_.emplace_back(p->texture, texture);
    return texture;
}

}  // namespace Mirth::Game
