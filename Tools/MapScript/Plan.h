// `taxi-mapscript plan`: a map drawn from above for designers — the floor panels and building
// footprints, the check-point loop numbered in driving order with its direction, the rest routes,
// the cross-traffic lanes with their direction and lights, the boarding and drop-off areas, the wind
// zones, the camera's edges and turning point, a legend and a scale bar. +z is up, +x to the right.
#pragma once
#include <optional>
#include <string>

#include "Tools/Plot/Plot.h"

namespace Engine {
class GameObject;
}

namespace Mirth::Tools {

struct PlanOptions {
    std::string map = "Templates/Map/City";
    std::string out = "plan.png";
    float pixelsPerUnit = 6.0f;
};

// The colours of the plan's marks (the legend shows them).
namespace PlanColors {
inline constexpr Plot::Color CheckPoint{220, 40, 40, 255};
inline constexpr Plot::Color Loop{220, 40, 40, 255};
inline constexpr Plot::Color GotoRest{240, 140, 0, 255};
inline constexpr Plot::Color ReturnRest{0, 150, 160, 255};
inline constexpr Plot::Color Lane{40, 90, 220, 255};
inline constexpr Plot::Color Light{20, 170, 60, 255};
inline constexpr Plot::Color Boarding{250, 200, 0, 110};
inline constexpr Plot::Color DropOff{170, 60, 200, 110};
inline constexpr Plot::Color Wind{80, 200, 255, 90};
inline constexpr Plot::Color CameraEdge{120, 40, 160, 255};
}  // namespace PlanColors

// World x/z to pixels of the picture.
struct PlanProjection {
    float minX = 0.0f, maxZ = 0.0f, scale = 1.0f, left = 0.0f, top = 0.0f;
    Plot::Point ToPixel(float x, float z) const { return {left + (x - minX) * scale, top + (maxZ - z) * scale}; }
};

struct PlanPicture {
    Plot::Image image;
    PlanProjection projection;
};

// Draws an instantiated map; nullopt with *error when it has no map data.
std::optional<PlanPicture> RenderPlan(Engine::GameObject* map, const PlanOptions& options, std::string* error);

// Loads the map template, draws it and writes the PNG; the exit code of the command.
int Plan(const PlanOptions& options);

}  // namespace Mirth::Tools
