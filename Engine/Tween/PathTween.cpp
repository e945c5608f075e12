// Path tweens: an arc-length table over the waypoints (exact for linear segments, sampled at the
// path resolution for curves), so the speed along the path is constant whatever the spacing.
#include <algorithm>
#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"
#include "Engine/Tween/Tween.h"

namespace Engine {

PathTween::PathTween(Transform* target, std::vector<Vector3> points, float duration, PathOptions options,
                     bool local)
    : Tween(duration), target_(target), points_(std::move(points)), options_(options), local_(local) {
    if (options_.resolution < 1) options_.resolution = 1;
    SetLink(target ? target->gameObject() : nullptr);
    if (!target) {
        Log::Error("PathTween: no target transform");
        active_ = false;
    }
}

PathTween& PathTween::OnWaypointChange(std::function<void(int)> fn) {
    onWaypoint_ = std::move(fn);
    return *this;
}

void PathTween::Startup() {
    waypoints_.clear();
    waypoints_.push_back(local_ ? target_->localPosition() : target_->position());
    waypoints_.insert(waypoints_.end(), points_.begin(), points_.end());
    BuildTable();
}

Vector3 PathTween::CurvePoint(size_t segment, float u) const {
    const auto& w = waypoints_;
    if (options_.type == PathType::Linear) return w[segment] + (w[segment + 1] - w[segment]) * u;
    // Centripetal-free (uniform) Catmull-Rom; the ends repeat their neighbour's mirror.
    Vector3 p1 = w[segment], p2 = w[segment + 1];
    Vector3 p0 = segment > 0 ? w[segment - 1] : p1 + (p1 - p2);
    Vector3 p3 = segment + 2 < w.size() ? w[segment + 2] : p2 + (p2 - p1);
    float u2 = u * u, u3 = u2 * u;
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u3);
}

void PathTween::BuildTable() {
    sampleDistance_.clear();
    samplePoint_.clear();
    waypointDistance_.clear();
    const size_t segments = waypoints_.size() - 1;
    const int perSegment = options_.type == PathType::Linear ? 1 : options_.resolution;
    float total = 0.0f;
    samplePoint_.push_back(waypoints_[0]);
    sampleDistance_.push_back(0.0f);
    waypointDistance_.push_back(0.0f);
    for (size_t s = 0; s < segments; ++s) {
        for (int k = 1; k <= perSegment; ++k) {
            Vector3 p = CurvePoint(s, static_cast<float>(k) / static_cast<float>(perSegment));
            total += glm::length(p - samplePoint_.back());
            samplePoint_.push_back(p);
            sampleDistance_.push_back(total);
        }
        waypointDistance_.push_back(total);
    }
    totalLength_ = total;
}

Vector3 PathTween::PositionAt(float fraction) const {
    if (samplePoint_.empty()) return target_ ? (local_ ? target_->localPosition() : target_->position()) : Vector3{};
    if (totalLength_ <= 0.0f || samplePoint_.size() == 1) return samplePoint_.back();
    float d = Clamp01(fraction) * totalLength_;
    auto it = std::upper_bound(sampleDistance_.begin(), sampleDistance_.end(), d);
    if (it == sampleDistance_.end()) return samplePoint_.back();
    size_t i = static_cast<size_t>(it - sampleDistance_.begin());  // sampleDistance_[i-1] <= d < [i]
    float a = sampleDistance_[i - 1], b = sampleDistance_[i];
    float u = b > a ? (d - a) / (b - a) : 0.0f;
    return samplePoint_[i - 1] + (samplePoint_[i] - samplePoint_[i - 1]) * u;
}

float PathTween::SpeedBasedDistance() const { return totalLength_; }

void PathTween::OnLoopStart() {
    nextWaypoint_ = 0;
    // Time of each waypoint inside one loop: where the eased progress reaches its share of the
    // length. Exact for linear easing; a bisection for the others (monotonic up to their peak).
    waypointTicks_.assign(waypointDistance_.size(), 0.0);
    for (size_t i = 0; i < waypointDistance_.size(); ++i) {
        double frac = totalLength_ > 0.0f ? static_cast<double>(waypointDistance_[i]) / totalLength_ : 1.0;
        if (i + 1 == waypointDistance_.size()) frac = 1.0;
        double t = frac;
        if (ease() != Ease::Linear && frac > 0.0 && frac < 1.0) {
            double lo = 0.0, hi = 1.0;
            for (int k = 0; k < 50; ++k) {
                double mid = 0.5 * (lo + hi);
                if (EaseValue(ease(), static_cast<float>(mid)) >= frac)
                    hi = mid;
                else
                    lo = mid;
            }
            t = hi;
        }
        waypointTicks_[i] = t * DurationTicks();
    }
}

double PathTween::NextEventTicks(double) const {
    if (!onWaypoint_ || nextWaypoint_ >= waypointTicks_.size()) return 1e300;
    return waypointTicks_[nextWaypoint_];
}

void PathTween::FireEvent() {
    int index = static_cast<int>(nextWaypoint_++);
    if (auto fn = onWaypoint_) fn(index);
}

void PathTween::OnForwardLoopEnd() {
    // The waypoints at the very end (the last one, and any at the same place) are reached now.
    while (onWaypoint_ && nextWaypoint_ < waypointTicks_.size() && active_) FireEvent();
}

void PathTween::Apply(float e) {
    Vector3 p = PositionAt(e);
    if (local_)
        target_->SetLocalPosition(p);
    else
        target_->SetPosition(p);
    if (!options_.orientToPath) return;
    Vector3 ahead = PositionAt(std::min(1.0f, e + options_.lookAhead));
    Transform* parent = local_ ? target_->parent() : nullptr;
    Vector3 from = parent ? parent->TransformPoint(p) : p;
    Vector3 to = parent ? parent->TransformPoint(ahead) : ahead;
    Vector3 dir = to - from;
    // At the very end there is nothing ahead: keep the last heading.
    if (glm::length(dir) < 1e-6f) return;
    Quaternion look = LookRotation(dir, options_.up);
    Vector3 axis = Normalized(options_.forwardAxis);
    if (glm::length(axis - Vec3::forward) > 1e-6f) look = look * glm::inverse(LookRotation(axis, options_.up));
    target_->SetRotation(look);
}

}  // namespace Engine
