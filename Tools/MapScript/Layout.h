// The readable description of a map (Assets/Maps/<Name>.txt): the panel grid as characters and
// the objects the run looks for, with line-numbered errors.
#pragma once
#include <string>
#include <vector>

namespace Mirth::Tools {

struct XZ {
    float x = 0.0f, z = 0.0f;
};

struct Box {
    XZ at;
    float sx = 1.0f, sz = 1.0f;
};

struct LaneLine {
    float z = 0.0f;
    bool west = true;  // travels -x
};

struct Layout {
    std::vector<std::string> grid;  // rows from the far end (z = 105) down
    unsigned seed = 1;
    std::vector<XZ> checkPoints;
    XZ turnPoint;
    XZ upperEdge, lowerEdge;
    std::vector<XZ> gotoGS, returnGS;
    XZ spawn, getOff;
    Box boarding, stopArea, dropOff, tutorial;
    std::vector<Box> winds;
    std::vector<float> avenues;
    std::vector<LaneLine> lanes;
};

// Parses the text; false with messages ("City.txt:12: ...") in errors.
bool ParseLayout(const std::string& text, const std::string& name, int rows, int cols, Layout& out,
                 std::vector<std::string>& errors);

}  // namespace Mirth::Tools
