// The grid tool maps are laid out with: a grid of floor panels 3 units apart, a cursor over one
// panel, and per-panel road material and rotation. Used by Tools/MapScript; no part of the run
// calls it.
#pragma once
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Component.h"
#include "Engine/Render/Material.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Game {

enum class RoadType : std::int32_t { Plain = 0, Dotted = 1, Stripe = 2, Line = 3 };

// Road materials indexed by RoadType (ground kinds may follow). JSON: { "materials": [ material,
// ... ] } with materials as Engine/Render/RenderTemplates.h reads them.
struct MapPanels : Engine::DataAsset {
    std::vector<Engine::MaterialPtr> materials;
    const std::vector<Engine::MaterialPtr>& Materials() const { return materials; }
};
void ReadJson(Engine::JsonReader& r, MapPanels& out);

// On a panel: turns its model and swaps its road material.
class MapPanelScript : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.MapPanelScript";
    const char* TypeName() const override { return TypeFullName; }

    std::shared_ptr<MapPanels> panels;
    Engine::Transform* model = nullptr;
    // Index into panels.materials last applied (-1: the model's own material). Saved maps keep it
    // as "material" and apply it on Awake; indices past RoadType::Line are ground kinds (pavement,
    // grass) of the material list.
    int materialIndex = -1;

    void Awake() override;
    // The model's renderer material becomes panels.materials[type] (shared, not copied).
    void ChangeMaterial(RoadType type);
    void ChangeMaterialIndex(int index);
    // Turns the model by 90 degrees about its local z axis.
    void Rotate();

    void ReadFields(Engine::TemplateFieldReader& r);
};

class MapScript : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.MapScript";
    const char* TypeName() const override { return TypeFullName; }

    enum class Direction : std::int32_t { Right = 0, Left = 1, Up = 2, Down = 3 };

    Engine::TemplateRef panelTemplate;
    Engine::Transform* parent = nullptr;
    Engine::GameObject* cursor = nullptr;
    std::shared_ptr<MapPanels> mapPanels;
    int tateLength = 70;  // rows
    int yokoLength = 21;  // columns
    std::vector<std::vector<Engine::GameObject*>> panels;  // rows of columns; empty = absent
    int cursorTate = 0;
    int cursorYoko = 0;

    // Reset(); then tateLength rows of yokoLength panels under parent: row i, column j at
    // x = -(yokoLength / 2) * 3 + 3j, y = 0, z = (tateLength / 2) * 3 - 3i.
    void GenerateMap();
    // Destroys every child of parent at once (and forgets the grid, which named them).
    void Reset();
    // Rebuilds the grid from parent's children when it is absent, then puts the cursor on the
    // middle panel (row tateLength / 2, column yokoLength / 2).
    void CursorReset();
    // Right/Left: column +1/-1; Up/Down: row +1/-1. A move off the grid does nothing at all;
    // otherwise the cursor stands over the new panel at y = 5.
    void Move(Direction dir);
    void ChangeMaterial(RoadType type);
    void Rotate();

    // The panel under the cursor (null when the grid does not hold the cursor cell).
    Engine::GameObject* CursorPanel() const;

    void ReadFields(Engine::TemplateFieldReader& r);
};

}  // namespace Mirth::Game

namespace Engine {
template <>
struct JsonEnumNames<Mirth::Game::RoadType> {
    static constexpr std::pair<std::string_view, Mirth::Game::RoadType> names[] = {
        {"Plain", Mirth::Game::RoadType::Plain},
        {"Dotted", Mirth::Game::RoadType::Dotted},
        {"Stripe", Mirth::Game::RoadType::Stripe},
        {"Line", Mirth::Game::RoadType::Line},
    };
};
}  // namespace Engine
