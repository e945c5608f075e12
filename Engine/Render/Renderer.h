// Renderers: the base (material with instance-on-write, shared material assignment) and the mesh
// renderer with its MeshFilter. Writing through material() clones the shared material once, so the
// change reaches this renderer only; SetSharedMaterial() assigns one material to many.
#pragma once
#include <memory>

#include "Engine/Core/Component.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Mesh.h"

namespace Engine {

class Renderer : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;

    // This renderer's own material: the shared one is cloned on the first call and the copy
    // replaces it (later calls return the same copy).
    Material* material();
    // The assigned material without cloning; may be shared with other renderers.
    const MaterialPtr& sharedMaterial() const { return material_; }
    void SetSharedMaterial(MaterialPtr m);
    // Assigns m as this renderer's material (no copy; m stays shared with whoever else holds it).
    void SetMaterial(MaterialPtr m) { SetSharedMaterial(std::move(m)); }
    bool hasInstancedMaterial() const { return instanced_; }

    // Skip drawing without disabling the component (its state stays readable).
    bool forceHidden() const { return hidden_; }
    void SetForceHidden(bool v) { hidden_ = v; }

    // The material to draw with (a grey default when none is set).
    const Material& DrawMaterial() const;
    static const MaterialPtr& DefaultMaterial();

    // Mesh drawn by this renderer; null for renderers that build their own geometry.
    virtual Mesh* DrawMesh() const { return nullptr; }

private:
    MaterialPtr material_;
    bool instanced_ = false;
    bool hidden_ = false;
};

class MeshFilter : public Component {
public:
    const char* TypeName() const override { return "MeshFilter"; }
    const MeshPtr& mesh() const { return mesh_; }
    void SetMesh(MeshPtr m) { mesh_ = std::move(m); }
    void SetPrimitive(PrimitiveType type) { mesh_ = Mesh::Primitive(type); }

private:
    MeshPtr mesh_;
};

class MeshRenderer : public Renderer {
public:
    const char* TypeName() const override { return "MeshRenderer"; }
    Mesh* DrawMesh() const override;
};

// Convenience for code and demos: an object with a MeshFilter of a primitive and a MeshRenderer
// with the given material (its own material of that colour when null).
GameObject* CreatePrimitive(PrimitiveType type, MaterialPtr material = nullptr, Transform* parent = nullptr);

}  // namespace Engine
