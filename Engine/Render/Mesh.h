// Triangle meshes on the CPU (positions, normals, uvs, indices) with primitive builders in the
// engine's usual sizes: unit box, sphere of diameter 1, cylinder 2 high and 1 wide, 10 x 10 plane
// facing +y, unit quad facing -z. The GL backend uploads a mesh on first draw.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Math.h"

namespace Engine {

struct Vertex {
    Vector3 position{0.0f};
    Vector3 normal{0.0f, 1.0f, 0.0f};
    Vector2 uv{0.0f};
};

struct Bounds {
    Vector3 center{0.0f};
    Vector3 extents{0.0f};  // half size
};

enum class PrimitiveType { Cube, Sphere, Cylinder, Plane, Quad };

class Mesh {
public:
    explicit Mesh(std::string name = "Mesh") : name_(std::move(name)) {}
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // A shared, never-modified primitive.
    static const std::shared_ptr<Mesh>& Primitive(PrimitiveType type);
    static std::shared_ptr<Mesh> CreateBox(const Vector3& size = Vec3::one);
    static std::shared_ptr<Mesh> CreateSphere(float radius = 0.5f, int slices = 16, int stacks = 10);
    static std::shared_ptr<Mesh> CreateCylinder(float radius = 0.5f, float height = 2.0f, int slices = 16);
    static std::shared_ptr<Mesh> CreatePlane(float size = 10.0f);
    static std::shared_ptr<Mesh> CreateQuad(float size = 1.0f);

    const std::string& name() const { return name_; }
    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const Bounds& bounds() const { return bounds_; }
    // Replaces the geometry; triangles are turned so each faces along its vertices' normals
    // (what the renderer's back-face culling expects).
    void SetGeometry(std::vector<Vertex> vertices, std::vector<uint32_t> indices);
    uint32_t version() const { return version_; }

    // Backend use.
    struct GpuState {
        uint32_t vao = 0, vbo = 0, ibo = 0;
        uint32_t generation = 0;
        uint32_t version = 0;
    };
    GpuState gpu;

private:
    std::string name_;
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    Bounds bounds_;
    uint32_t version_ = 1;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace Engine
