/*
 * Converts between Euler degrees, axis-angle and look directions, measures angles, blends colours
 * and evaluates Hermite curves. Euler and EulerAngles form a pair: both depend on the order y * x
 * * z, so a change to one needs the same change in the other. Angles are degrees at the interface
 * and radians inside.
 */
#include "Engine/Core/Math.h"

namespace Engine {

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    return glm::angleAxis(degrees * Deg2Rad, Normalized(axis));
}

Quaternion Euler(float x, float y, float z) {
    return AngleAxis(y, Vec3::up) * AngleAxis(x, Vec3::right) * AngleAxis(z, Vec3::forward);
}

static float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its input, so -90 stays -90 and becomes 270 here.
    if (d < 0.0f) d += 360.0f;
    // A tiny negative such as -1e-9 rounds to exactly 360 after the addition; this brings it back
    // to 0.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

Vector3 EulerAngles(const Quaternion& q) {
    // R = Ry * Rx * Rz; m[col][row] in glm.
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    float sinX = -m[2][1];  // row 1, column 2
    // Rounding can push the value just past 1, where asin returns NaN.
    sinX = Clamp(sinX, -1.0f, 1.0f);
    float x = std::asin(sinX);
    float y, z;
    // Near x = 90 or -90 degrees cos(x) approaches 0, and both atan2 calls would divide noise by
    // noise.
    if (std::fabs(sinX) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {Wrap360(x * Rad2Deg), Wrap360(y * Rad2Deg), Wrap360(z * Rad2Deg)};
}

Vector3 Normalized(const Vector3& v) {
    float len = glm::length(v);
    if (len < 1e-8f) return Vec3::zero;
    return v / len;
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 z = Normalized(forward);
    if (glm::length(z) < 1e-8f) return IdentityRotation();
    Vector3 x = glm::cross(up, z);
    if (glm::length(x) < 1e-6f) {
        // forward parallel to up: pick any perpendicular right vector.
        x = glm::cross(std::fabs(z.x) < 0.9f ? Vec3::right : Vec3::forward, z);
        x = glm::cross(z, glm::cross(x, z));
    }
    x = Normalized(x);
    Vector3 y = glm::cross(z, x);
    glm::mat3 m(x, y, z);
    return glm::normalize(glm::quat_cast(m));
}

float Angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denom < 1e-15f) return 0.0f;
    float c = Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * Rad2Deg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    float angle = Angle(from, to);
    Vector3 c = glm::cross(from, to);
    float s = glm::dot(axis, c);
    // Parallel and opposite vectors have a zero cross product, so 0 and 180 come out positive.
    return s < 0.0f ? -angle : angle;
}

Color LerpColor(const Color& a, const Color& b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float Curve::Evaluate(float t) const {
    if (keys.empty()) return 0.0f;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Needs keys in ascending time: the first segment ending at or after t is used.
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const CurveKey& k0 = keys[i];
        const CurveKey& k1 = keys[i + 1];
        if (t > k1.time) continue;
        float dt = k1.time - k0.time;
        if (dt <= 0.0f) return k1.value;
        float s = (t - k0.time) / dt;
        float s2 = s * s, s3 = s2 * s;
        float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
        float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
        // Tangents are slopes per unit of time, so dt scales them to the segment. Keys (0, 0) and
        // (2, 10) with slopes 5 at t = 1 give s = 0.5 and 0 + 1.25 + 5 - 1.25 = 5.
        return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
    }
    return keys.back().value;
}

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
    float slope = (t1 != t0) ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve{{{t0, v0, slope, slope}, {t1, v1, slope, slope}}};
}

}  // namespace Engine
