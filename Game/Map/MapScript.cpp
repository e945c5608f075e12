/*
 * Builds a grid of panels under one parent and edits it through a cursor. GenerateMap fills the
 * panels table, CursorReset rebuilds it from the parent's children when it is empty, and Move,
 * ChangeMaterial and Rotate then work from the cell the cursor indices name. The edits are passed
 * on to the MapPanelScript of that panel. The table holds plain pointers to the parent's children,
 * so it must be cleared whenever those are destroyed.
 */
#include "Game/Map/MapScript.h"

#include "Engine/Core/Log.h"
#include "Engine/Render/RenderTemplates.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/Texture.h"

namespace Mirth::Game {

void ReadJson(Engine::JsonReader& r, MapPanels& out) {
    std::vector<Engine::MaterialPtr> materials;
    r.Array("materials", materials, [](Engine::JsonReader& e, Engine::MaterialPtr& m) { m = Engine::ReadMaterial(e); });
    out.materials = std::move(materials);
}

// ---- MapPanelScript ----

void MapPanelScript::Awake() {
    // Without this test, -1 would reach the range check and log a warning for a panel that simply
    // keeps its own material.
    if (materialIndex >= 0) ChangeMaterialIndex(materialIndex);
}

void MapPanelScript::ChangeMaterial(RoadType type) { ChangeMaterialIndex(static_cast<int>(type)); }

void MapPanelScript::ChangeMaterialIndex(int index) {
    if (!panels || index < 0 || static_cast<std::size_t>(index) >= panels->materials.size()) {
        Engine::Log::Warning("MapPanelScript: no road material " + std::to_string(index));
        return;
    }
    if (!model) return;
    if (auto* renderer = model->gameObject()->GetComponent<Engine::Renderer>()) {
        renderer->SetSharedMaterial(panels->materials[static_cast<std::size_t>(index)]);
        // Updated only once a renderer has taken the material, so a refused change keeps the old
        // index.
        materialIndex = index;
    }
}

void MapPanelScript::Rotate() {
    if (!model) return;
    model->SetLocalRotation(model->localRotation() * Engine::AngleAxis(90.0f, Engine::Vec3::forward));
}

void MapPanelScript::ReadFields(Engine::TemplateFieldReader& r) {
    r.Asset("panels", panels, false);
    r.Ref("model", model);
    r.Optional("material", materialIndex);
}

// ---- MapScript ----

void MapScript::GenerateMap() {
    Reset();
    if (!parent || !panelTemplate) {
        Engine::Log::Warning("MapScript.GenerateMap: parent or panelTemplate is not set");
        return;
    }
    // A negative length becomes 0 here, because the cast to size_t would turn it into a huge
    // count.
    panels.assign(static_cast<std::size_t>(std::max(tateLength, 0)), {});
    for (int i = 0; i < tateLength; ++i) {
        auto& row = panels[static_cast<std::size_t>(i)];
        row.reserve(static_cast<std::size_t>(std::max(yokoLength, 0)));
        for (int j = 0; j < yokoLength; ++j) {
            Engine::GameObject* panel = Engine::Templates::Instantiate(panelTemplate.tpl, parent);
            if (!panel) {
                // The null entry holds the place, so later panels in the row keep their column
                // index.
                row.push_back(nullptr);
                continue;
            }
            // The halving is integer division: 21 columns run from x = -30 to 30, while 70 rows
            // run from z = 105 down to -102, so an even count is not centred on 0.
            const float x = -static_cast<float>(yokoLength / 2) * 3.0f + 3.0f * static_cast<float>(j);
            const float z = static_cast<float>(tateLength / 2) * 3.0f - 3.0f * static_cast<float>(i);
            panel->transform()->SetPosition({x, 0.0f, z});
            panel->SetName("Panel_" + std::to_string(i) + "_" + std::to_string(j));
            row.push_back(panel);
        }
    }
}

void MapScript::Reset() {
    // Cleared even when parent is null; otherwise the table could keep pointers to destroyed
    // panels.
    panels.clear();
    if (!parent) return;
    // Copy first: destroying a child changes the list.
    std::vector<Engine::Transform*> children = parent->children();
    for (auto* child : children) Engine::DestroyImmediate(child->gameObject());
}

void MapScript::CursorReset() {
    // Children are cut into rows by their order alone: with 21 columns, child 43 becomes row 2,
    // column 1. The columns must therefore still have the number the grid was built with.
    if (panels.empty() && parent) {
        const auto& children = parent->children();
        // At least 1, since k % perRow would otherwise divide by zero.
        const std::size_t perRow = static_cast<std::size_t>(std::max(yokoLength, 1));
        for (std::size_t k = 0; k < children.size(); ++k) {
            if (k % perRow == 0) panels.emplace_back();
            panels.back().push_back(children[k]->gameObject());
        }
    }
    cursorTate = tateLength / 2;
    cursorYoko = yokoLength / 2;
    Engine::GameObject* panel = CursorPanel();
    if (!panel) {
        Engine::Log::Warning("MapScript.CursorReset: the grid has no panel at row " + std::to_string(cursorTate) +
                             ", column " + std::to_string(cursorYoko));
        return;
    }
    if (cursor) cursor->transform()->SetPosition(panel->transform()->position());
}

void MapScript::Move(Direction dir) {
    // Works on copies, so a refused move leaves the cursor cell as it was.
    int tate = cursorTate;
    int yoko = cursorYoko;
    switch (dir) {
        case Direction::Right: ++yoko; break;
        case Direction::Left: --yoko; break;
        case Direction::Up: ++tate; break;
        case Direction::Down: --tate; break;
    }
    if (tate < 0 || tate >= tateLength || yoko < 0 || yoko >= yokoLength) return;
    // The table can be smaller than the configured size, for example when it was rebuilt from
    // fewer children or is still empty.
    if (tate >= static_cast<int>(panels.size()) || yoko >= static_cast<int>(panels[static_cast<std::size_t>(tate)].size()))
        return;
    Engine::GameObject* panel = panels[static_cast<std::size_t>(tate)][static_cast<std::size_t>(yoko)];
    if (!panel) return;
    cursorTate = tate;
    cursorYoko = yoko;
    if (cursor) {
        const Engine::Vector3 p = panel->transform()->position();
        cursor->transform()->SetPosition({p.x, 5.0f, p.z});
    }
}

// Checks against the table and not the configured lengths, because the cursor indices can be read
// from a template while the table is empty.
Engine::GameObject* MapScript::CursorPanel() const {
    if (cursorTate < 0 || cursorTate >= static_cast<int>(panels.size())) return nullptr;
    const auto& row = panels[static_cast<std::size_t>(cursorTate)];
    if (cursorYoko < 0 || cursorYoko >= static_cast<int>(row.size())) return nullptr;
    return row[static_cast<std::size_t>(cursorYoko)];
}

void MapScript::ChangeMaterial(RoadType type) {
    if (auto* panel = CursorPanel()) {
        if (auto* script = panel->GetComponent<MapPanelScript>()) script->ChangeMaterial(type);
    }
}

void MapScript::Rotate() {
    if (auto* panel = CursorPanel()) {
        if (auto* script = panel->GetComponent<MapPanelScript>()) script->Rotate();
    }
}

// The table itself is not read, so a grid loaded with its panels needs CursorReset before the
// cursor can move or edit.
void MapScript::ReadFields(Engine::TemplateFieldReader& r) {
    r.Template("panelTemplate", panelTemplate, false);
    r.OptionalRef("parent", parent);
    r.OptionalRef("cursor", cursor);
    r.Asset("mapPanels", mapPanels, false);
    r.Optional("tateLength", tateLength);
    r.Optional("yokoLength", yokoLength);
    r.Optional("cursorTate", cursorTate);
    r.Optional("cursorYoko", cursorYoko);
}

}  // namespace Mirth::Game
