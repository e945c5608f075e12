/*
 * Builds oriented boxes from a pose and tests pairs of them for overlap with the separating-axis
 * method. A box is a centre, three world-space axes and a half extent along each; the tests rely
 * on those axes being unit length and perpendicular, so the rotation must be normalised. Nothing
 * is shared between calls.
 */
#include "Engine/Physics/Obb.h"

#include <cmath>

namespace Engine::PhysicsDetail {

Obb Obb::FromPose(const Vector3& center, const Quaternion& rotation, const Vector3& half) {
    Obb o;
    o.center = center;
    o.axis[0] = rotation * Vector3(1, 0, 0);
    o.axis[1] = rotation * Vector3(0, 1, 0);
    o.axis[2] = rotation * Vector3(0, 0, 1);
    o.half = half;
    return o;
}

// Sums what each axis adds to the world extents: half (2, 1, 1) turned 45 degrees about z reaches
// 2 * 0.707 + 1 * 0.707, about 2.12, along x.
Vector3 Obb::AabbHalf() const {
    Vector3 r{0.0f};
    for (int i = 0; i < 3; ++i) r += glm::abs(axis[i]) * half[i];
    return r;
}

bool Overlaps(const Obb& a, const Obb& b) {
    // Rotation of b expressed in a's frame; the epsilon keeps near-parallel edge axes from
    // producing a false separation out of rounding noise.
    constexpr float eps = 1e-6f;
    float R[3][3], AbsR[3][3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(a.axis[i], b.axis[j]);
            AbsR[i][j] = std::fabs(R[i][j]) + eps;
        }
    }
    Vector3 d = b.center - a.center;
    float t[3] = {glm::dot(d, a.axis[0]), glm::dot(d, a.axis[1]), glm::dot(d, a.axis[2])};
    const Vector3& ea = a.half;
    const Vector3& eb = b.half;

#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        float ra = ea[i];
        float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        // The comparison is strict, so boxes that just touch count as overlapping.
        if (std::fabs(t[i]) > ra + rb) return false;
    }
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
        float rb = eb[j];
        // t is in a's frame, so column j of R projects it onto b's axis j.
        float proj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::fabs(proj) > ra + rb) return false;
    }
    // Cross products of edge directions a_i x b_j. Unrolled, the indices are constants.
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            float proj = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (std::fabs(proj) > ra + rb) return false;
        }
    }
    // None of the 15 candidate axes (3 + 3 + 9) separates the boxes, which proves overlap.
    return true;
}

}  // namespace Engine::PhysicsDetail
