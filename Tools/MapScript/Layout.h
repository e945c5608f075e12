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
    std::vector<std::string> grid;  // rows from the far end down
    // z of the far row (row 0); unset: where MapScript puts it, (rows div 2) x 3.
    bool hasGridTop = false;
    float gridTop = 0.0f;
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

// The most rows a grid may have (the grid runs 3 units a row along z).
constexpr int MaxGridRows = 160;

// z of the grid's far row.
float GridTop(const Layout& layout);

// Parses the text; false with messages ("City.txt:12: ...") in errors. The grid has `cols`
// columns and from 2 to MaxGridRows rows.
bool ParseLayout(const std::string& text, const std::string& name, int cols, Layout& out,
                 std::vector<std::string>& errors);

}  // namespace Mirth::Tools
