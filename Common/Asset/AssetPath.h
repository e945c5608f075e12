// Addresses of the game's addressable assets: "Sound/SE/<name>", "Sound/BGM/<name>",
// "DataAsset/Common/<name>", "DataAsset/Game/<name>".
#pragma once
#include <string>
#include <string_view>

namespace Mirth::Common::Asset {

// Builds addresses by putting a fixed folder prefix before the given name, so SE("jump") returns
// "Sound/SE/jump". The name is copied unchanged: an empty one gives the bare prefix "Sound/SE/",
// and a slash inside it adds a level.
struct AssetPath {
    struct Sound {
        static std::string SE(std::string_view assetName) { return "Sound/SE/" + std::string(assetName); }
        static std::string BGM(std::string_view assetName) { return "Sound/BGM/" + std::string(assetName); }
    };
    struct DataAsset {
        static std::string Common(std::string_view assetName) { return "DataAsset/Common/" + std::string(assetName); }
        static std::string Game(std::string_view assetName) { return "DataAsset/Game/" + std::string(assetName); }
    };
};

}  // namespace Mirth::Common::Asset
