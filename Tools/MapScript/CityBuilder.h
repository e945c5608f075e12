// Builds a map template from a layout: the panel grid through MapScript (GenerateMap, the cursor,
// ChangeMaterial, Rotate), the objects the run looks for, and the scenery (buildings, signs,
// lamps, trees, lit windows) placed from the blocks of the grid with a seeded generator.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Tools/MapScript/Layout.h"

namespace Mirth::Tools {

// The template JSON of the map named `name`; false with messages in errors.
bool BuildCity(const Layout& layout, const std::string& name, nlohmann::ordered_json& out,
               std::vector<std::string>& errors);

// Writes a template with one object node per line (readable diffs, modest size).
std::string DumpTemplate(const nlohmann::ordered_json& tpl);

}  // namespace Mirth::Tools
