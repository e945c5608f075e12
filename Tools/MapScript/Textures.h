// The map's small textures (road markings, pavement, facades, shop signs by day and by night),
// drawn in code so they can be made again exactly: `taxi-mapscript textures <folder>`.
#pragma once
#include <string>
#include <vector>

namespace Mirth::Tools {

struct ShopSign {
    std::string name;     // file stem: Sign<Name>Noon.png / Sign<Name>Evening.png
    std::string text;     // upper-case letters, digits and spaces
    unsigned boardRgb;    // board colour by day
    unsigned neonRgb;     // letter colour at night
};

// The signs the city uses (the generator places one per entry).
const std::vector<ShopSign>& ShopSigns();

// Writes every texture into folder; false (with a message on stderr) when a file cannot be written.
bool WriteMapTextures(const std::string& folder);

}  // namespace Mirth::Tools
