// A trail behind a moving object: while emitting, the object's world position is recorded each
// frame (a new point once it has moved minVertexDistance) and points older than `time` seconds
// fade out. Drawn as a camera-facing strip; the points are kept headless too.
#pragma once
#include <deque>

#include "Engine/Render/Renderer.h"

namespace Engine {

class TrailRenderer : public Renderer {
public:
    const char* TypeName() const override { return "TrailRenderer"; }
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    bool emitting() const { return emitting_; }
    void SetEmitting(bool v) { emitting_ = v; }
    float time() const { return time_; }
    void SetTime(float seconds) { time_ = seconds; }
    float startWidth() const { return startWidth_; }
    void SetStartWidth(float w) { startWidth_ = w; }
    float endWidth() const { return endWidth_; }
    void SetEndWidth(float w) { endWidth_ = w; }
    float widthMultiplier() const { return widthMultiplier_; }
    void SetWidthMultiplier(float m) { widthMultiplier_ = m; }
    const Color& startColor() const { return startColor_; }
    void SetStartColor(const Color& c) { startColor_ = c; }
    const Color& endColor() const { return endColor_; }
    void SetEndColor(const Color& c) { endColor_ = c; }
    float minVertexDistance() const { return minVertexDistance_; }
    void SetMinVertexDistance(float d) { minVertexDistance_ = d; }

    struct Point {
        Vector3 position;
        float time;  // scaled game time when recorded
    };
    const std::deque<Point>& points() const { return points_; }
    int positionCount() const { return static_cast<int>(points_.size()); }
    Vector3 GetPosition(int i) const { return points_.at(static_cast<size_t>(i)).position; }
    void Clear() { points_.clear(); }

private:
    bool emitting_ = true;
    float time_ = 5.0f;
    float startWidth_ = 1.0f;
    float endWidth_ = 0.0f;
    float widthMultiplier_ = 1.0f;
    Color startColor_ = Color::White();
    Color endColor_ = Color(1, 1, 1, 0);
    float minVertexDistance_ = 0.1f;
    std::deque<Point> points_;
};

}  // namespace Engine
