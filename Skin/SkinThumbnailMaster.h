// The shop's thumbnails: one sprite per skin id.
#pragma once
#include <cstdint>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Assets/JsonReader.h"
#include "Engine/UI/Graphic.h"

namespace Mirth::Skin {

// JSON: { "thumbnailParam": [ { "skinId": 1, "thumbnail": "Textures/Skin/Thumb01" }, ... ] }
class SkinThumbnailMaster : public Engine::DataAsset {
public:
    struct Param {
        std::int32_t skinId = 0;
        Engine::UI::SpritePtr thumbnail;
    };
    const std::vector<Param>& ThumbnailParam() const { return thumbnailParam; }
    // The sprite of the first entry with that id, or null.
    Engine::UI::SpritePtr Find(std::int32_t skinId) const;

    std::vector<Param> thumbnailParam;
};

// A thumbnail that does not load fails the table with its path.
void ReadJson(Engine::JsonReader& r, SkinThumbnailMaster& out);

}  // namespace Mirth::Skin
