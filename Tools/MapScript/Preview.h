// `taxi-mapscript preview`: a picture of a map through the game camera, drawn offscreen.
#pragma once
#include <string>

namespace Mirth::Tools {

struct PreviewOptions {
    std::string map = "Templates/Map/City";
    std::string out = "city.png";
    std::string layout = "Diagonal";  // Vertical, Horizontal or Diagonal
    bool night = false;
    float taxiZ = 40.0f;  // where the stand-in taxi has driven to (up the loop from the start)
    int width = 750, height = 1334;
};

int Preview(const PreviewOptions& options);

}  // namespace Mirth::Tools
