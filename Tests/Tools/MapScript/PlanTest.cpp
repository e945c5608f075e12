// The map drawn from above: the shipped city's check points land on their projected pixels in the
// loop's colour, and the command writes a picture or refuses bad options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Tools/MapScript/Plan.h"

namespace {
namespace fs = std::filesystem;
using namespace Mirth;

TEST(MapPlan, TheCitysCheckPointsSitAtTheirProjectedPixels) {
    Engine::Runtime runtime;
    Game::RegisterMapComponents();
    Game::RegisterTrafficComponents();
    std::string error;
    Engine::GameObject* map = Engine::Templates::Instantiate("Templates/Map/City", nullptr, &error);
    ASSERT_NE(map, nullptr) << error;
    Tools::PlanOptions options;
    auto plan = Tools::RenderPlan(map, options, &error);
    ASSERT_TRUE(plan) << error;
    // Check points 0, 1 and 4 of the city as its layout places them.
    struct Known {
        float x, z;
    } points[] = {{11.25f, 9.75f}, {11.25f, 50.0f}, {-11.25f, 140.25f}};
    for (const Known& k : points) {
        SCOPED_TRACE(std::to_string(k.x) + ", " + std::to_string(k.z));
        const Tools::Plot::Point p = plan->projection.ToPixel(k.x, k.z);
        // Left of the number inside the marker.
        EXPECT_EQ(plan->image.At(int(p.x) - 7, int(p.y)), Tools::PlanColors::CheckPoint);
        EXPECT_NE(plan->image.At(int(p.x) - 30, int(p.y) - 30), Tools::PlanColors::CheckPoint);
    }
    // +z is up: the far check point is above the near one.
    EXPECT_LT(plan->projection.ToPixel(0.0f, 100.0f).y, plan->projection.ToPixel(0.0f, -30.0f).y);
}

TEST(MapPlan, TheCommandWritesAPictureAndRefusesBadOptions) {
    const fs::path out = fs::temp_directory_path() / ("plan-test-" + std::to_string(::getpid()) + ".png");
    const std::string tool = std::string("'") + TAXI_MAPSCRIPT_BIN + "'";
    ASSERT_EQ(std::system((tool + " plan --out '" + out.string() + "' >/dev/null").c_str()), 0);
    EXPECT_GT(fs::file_size(out), 10000u);
    fs::remove(out);
    EXPECT_NE(std::system((tool + " plan >/dev/null 2>&1").c_str()), 0) << "--out is required";
    EXPECT_NE(std::system((tool + " plan --out x.png --scale 0 >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((tool + " plan Templates/Map/NoSuchMap --out x.png >/dev/null 2>&1").c_str()), 0);
    EXPECT_FALSE(fs::exists("x.png"));
}

}  // namespace
