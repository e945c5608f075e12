/*
 * Builds triangle geometry on the CPU and keeps its bounds and version in step with it. Each
 * primitive builder fills local vertex and index lists and hands them to SetGeometry, which drops
 * unusable triangles, fixes the winding, recomputes the bounds and raises the version. Builders
 * therefore need correct normals but not a consistent index order. The GPU names live in the
 * mesh's public gpu state and are given back when the mesh is destroyed.
 */
#include "Engine/Render/Mesh.h"

#include <cmath>

#include "Engine/Render/GLContext.h"

namespace Engine {

// The generation travels with the names so that names from a dead context are not mistaken for
// live ones. A mesh that was never uploaded passes zeros.
Mesh::~Mesh() { Render::GL::ReleaseMesh(gpu.vao, gpu.vbo, gpu.ibo, gpu.generation); }

void Mesh::SetGeometry(std::vector<Vertex> vertices, std::vector<uint32_t> indices) {
    vertices_ = std::move(vertices);
    indices_.clear();
    indices_.reserve(indices.size());
    // Writing the test as i + 2 < size avoids unsigned underflow on an empty list and ignores an
    // incomplete last triangle: 8 indices give two triangles and the last two are dropped.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle with an index out of range is skipped whole. The check must come before the
        // vertex reads below, and it uses the new vertices, which were moved in first.
        if (a >= vertices_.size() || b >= vertices_.size() || c >= vertices_.size()) continue;
        const Vector3& pa = vertices_[a].position;
        Vector3 face = glm::cross(vertices_[b].position - pa, vertices_[c].position - pa);
        // The sum of the three normals is enough because only the sign of the dot product matters.
        // A degenerate triangle, or normals that cancel out, gives 0 and keeps its order.
        Vector3 n = vertices_[a].normal + vertices_[b].normal + vertices_[c].normal;
        // Front faces are the ones whose cross product points outwards (clockwise on screen).
        if (glm::dot(face, n) < 0) std::swap(b, c);
        indices_.push_back(a);
        indices_.push_back(b);
        indices_.push_back(c);
    }
    if (vertices_.empty()) {
        bounds_ = {};
    } else {
        // The box covers every vertex, including those that no triangle uses. For x from -1 to 3
        // the centre is 1 and the extent 2.
        Vector3 lo = vertices_[0].position, hi = lo;
        for (const Vertex& v : vertices_) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        bounds_.center = (lo + hi) * 0.5f;
        bounds_.extents = (hi - lo) * 0.5f;
    }
    // Raised on every call, even for empty geometry, so a copy tagged with an older version can be
    // recognised as stale.
    ++version_;
}

namespace {
// Appends four vertices of its own for each quad, so neighbouring faces share none and keep hard
// edges. The index order makes the face point along dv x du: with du = +x and dv = +y that is -z,
// the normal CreateBox passes for its front.
void AddQuad(std::vector<Vertex>& v, std::vector<uint32_t>& idx, const Vector3& origin, const Vector3& du,
             const Vector3& dv, const Vector3& normal) {
    uint32_t base = static_cast<uint32_t>(v.size());
    v.push_back({origin, normal, {0, 0}});
    v.push_back({origin + dv, normal, {0, 1}});
    v.push_back({origin + du + dv, normal, {1, 1}});
    v.push_back({origin + du, normal, {1, 0}});
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}
}  // namespace

std::shared_ptr<Mesh> Mesh::CreateBox(const Vector3& size) {
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    Vector3 h = size * 0.5f;
    // Each face: origin at its bottom-left seen from outside, u to the right, v up.
    AddQuad(v, idx, {-h.x, -h.y, -h.z}, {size.x, 0, 0}, {0, size.y, 0}, {0, 0, -1});  // front (-z)
    AddQuad(v, idx, {h.x, -h.y, h.z}, {-size.x, 0, 0}, {0, size.y, 0}, {0, 0, 1});    // back (+z)
    AddQuad(v, idx, {h.x, -h.y, -h.z}, {0, 0, size.z}, {0, size.y, 0}, {1, 0, 0});    // right
    AddQuad(v, idx, {-h.x, -h.y, h.z}, {0, 0, -size.z}, {0, size.y, 0}, {-1, 0, 0});  // left
    AddQuad(v, idx, {-h.x, h.y, -h.z}, {size.x, 0, 0}, {0, 0, size.z}, {0, 1, 0});    // top
    AddQuad(v, idx, {-h.x, -h.y, h.z}, {size.x, 0, 0}, {0, 0, -size.z}, {0, -1, 0});  // bottom
    auto m = std::make_shared<Mesh>("Cube");
    m->SetGeometry(std::move(v), std::move(idx));
    return m;
}

// Rings run from the top pole down. Each has slices + 1 vertices, because the last repeats the
// first position with u = 1 and so closes the texture seam. The defaults give 11 rings of 17, or
// 187 vertices.
std::shared_ptr<Mesh> Mesh::CreateSphere(float radius, int slices, int stacks) {
    slices = std::max(slices, 3);
    stacks = std::max(stacks, 2);
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    for (int i = 0; i <= stacks; ++i) {
        float phi = static_cast<float>(M_PI) * i / stacks;  // 0 at the top
        for (int j = 0; j <= slices; ++j) {
            float th = 2.0f * static_cast<float>(M_PI) * j / slices;
            Vector3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            v.push_back({n * radius, n, {static_cast<float>(j) / slices, 1.0f - static_cast<float>(i) / stacks}});
        }
    }
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            // b lies directly below a, one ring further on: with 16 slices, i = 1 and j = 2 give a
            // = 19 and b = 36. This order faces inwards, and SetGeometry turns it by the normals.
            uint32_t a = i * (slices + 1) + j, b = a + slices + 1;
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    auto m = std::make_shared<Mesh>("Sphere");
    m->SetGeometry(std::move(v), std::move(idx));
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateCylinder(float radius, float height, int slices) {
    slices = std::max(slices, 3);
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    float hy = height * 0.5f;
    for (int j = 0; j <= slices; ++j) {
        float th = 2.0f * static_cast<float>(M_PI) * j / slices;
        Vector3 n(std::cos(th), 0, std::sin(th));
        float u = static_cast<float>(j) / slices;
        v.push_back({Vector3(n.x * radius, -hy, n.z * radius), n, {u, 0}});
        v.push_back({Vector3(n.x * radius, hy, n.z * radius), n, {u, 1}});
    }
    for (int j = 0; j < slices; ++j) {
        // Bottom and top vertices alternate, so column j starts at 2 * j and the next column at a
        // + 2.
        uint32_t a = 2 * j;
        idx.insert(idx.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
    }
    // The caps get their own vertices because their normals point along y while those of the side
    // point outwards. Both fans use the same index order, which suits the bottom; SetGeometry
    // turns the top one.
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap ? hy : -hy;
        Vector3 n(0, cap ? 1.0f : -1.0f, 0);
        uint32_t centre = static_cast<uint32_t>(v.size());
        v.push_back({Vector3(0, y, 0), n, {0.5f, 0.5f}});
        for (int j = 0; j <= slices; ++j) {
            float th = 2.0f * static_cast<float>(M_PI) * j / slices;
            v.push_back({Vector3(std::cos(th) * radius, y, std::sin(th) * radius), n,
                         {0.5f + 0.5f * std::cos(th), 0.5f + 0.5f * std::sin(th)}});
        }
        for (int j = 0; j < slices; ++j) idx.insert(idx.end(), {centre, centre + 1 + j, centre + 2 + j});
    }
    auto m = std::make_shared<Mesh>("Cylinder");
    m->SetGeometry(std::move(v), std::move(idx));
    return m;
}

std::shared_ptr<Mesh> Mesh::CreatePlane(float size) {
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    float h = size * 0.5f;
    AddQuad(v, idx, {-h, 0, -h}, {size, 0, 0}, {0, 0, size}, {0, 1, 0});
    auto m = std::make_shared<Mesh>("Plane");
    m->SetGeometry(std::move(v), std::move(idx));
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateQuad(float size) {
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    float h = size * 0.5f;
    AddQuad(v, idx, {-h, -h, 0}, {size, 0, 0}, {0, size, 0}, {0, 0, -1});
    auto m = std::make_shared<Mesh>("Quad");
    m->SetGeometry(std::move(v), std::move(idx));
    return m;
}

// The first call builds all five shapes, whichever type is asked for, and later calls return the
// same objects. Calling SetGeometry on one would change it for everyone who holds it.
const std::shared_ptr<Mesh>& Mesh::Primitive(PrimitiveType type) {
    static const std::shared_ptr<Mesh> cube = CreateBox();
    static const std::shared_ptr<Mesh> sphere = CreateSphere();
    static const std::shared_ptr<Mesh> cylinder = CreateCylinder();
    static const std::shared_ptr<Mesh> plane = CreatePlane();
    static const std::shared_ptr<Mesh> quad = CreateQuad();
    switch (type) {
        case PrimitiveType::Cube: return cube;
        case PrimitiveType::Sphere: return sphere;
        case PrimitiveType::Cylinder: return cylinder;
        case PrimitiveType::Plane: return plane;
        case PrimitiveType::Quad: return quad;
    }
    return cube;
}

}  // namespace Engine
