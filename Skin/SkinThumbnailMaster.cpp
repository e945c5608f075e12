/*
 * Turns thumbnail addresses into loaded sprites while the JSON is read, so Find only searches
 * memory and the first entry wins for a duplicate id.
 */
#include "Skin/SkinThumbnailMaster.h"

namespace Mirth::Skin {

Engine::UI::SpritePtr SkinThumbnailMaster::Find(std::int32_t skinId) const {
    for (const auto& p : thumbnailParam)
        if (p.skinId == skinId) return p.thumbnail;
    return nullptr;
}

void ReadJson(Engine::JsonReader& r, SkinThumbnailMaster& out) {
    r.Array("thumbnailParam", out.thumbnailParam, [](Engine::JsonReader& e, SkinThumbnailMaster::Param& p) {
        e.Field("skinId", p.skinId);
        std::string address;
        // Without an address there is nothing to load, and the thumbnail stays null.
        if (!e.Field("thumbnail", address)) return;
        std::string error;
        auto sprite = Engine::Assets::Load<Engine::UI::Sprite>(address, &error);
        if (!sprite) {
            e.FailAt("thumbnail", error);
            return;
        }
        p.thumbnail = sprite;
    });
}

}  // namespace Mirth::Skin
