// Draws the canvases after the 3D scene: every enabled canvas by sort order, its graphics in
// hierarchy order, into a draw list that goes to Render2D (font atlases become R8 textures).
#pragma once
#include <unordered_map>

#include "Engine/Core/Runtime.h"
#include "Engine/UI/DrawList.h"

namespace Engine::UI {

class UIRenderer : public Service {
public:
    // Phase::Render order of the UI pass: after the 3D scene, before Render2D draws its queue.
    static constexpr int HookOrder = 900;

    explicit UIRenderer(Runtime& runtime);
    ~UIRenderer() override;

    // Builds the draw list of all canvases as they stand now (no renderer needed).
    static void BuildDrawList(DrawList& out);
    // The list built by the last Render pass.
    const DrawList& lastDrawList() const { return list_; }
    // Off: the Render pass builds and submits nothing (headless bots save the work).
    bool enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }

    void Render();

private:
    Runtime& runtime_;
    Runtime::HookId hook_ = 0;
    DrawList list_;
    bool enabled_ = true;
    struct AtlasTexture {
        TexturePtr texture;
        uint64_t version = 0;
    };
    std::unordered_map<uint64_t, AtlasTexture> atlases_;  // by atlas id
};

}  // namespace Engine::UI
