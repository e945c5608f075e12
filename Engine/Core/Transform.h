// Position, rotation and scale of a GameObject relative to its parent, and the hierarchy.
#pragma once
#include <string_view>
#include <vector>

#include "Engine/Core/Math.h"

namespace Engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject* owner) : owner_(owner) {}

    GameObject* gameObject() const { return owner_; }

    // Local pose.
    const Vector3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) { localPosition_ = p; Touch(); }
    const Quaternion& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) { localRotation_ = glm::normalize(q); Touch(); }
    Vector3 localEulerAngles() const { return EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Euler(e)); }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s) { localScale_ = s; Touch(); }

    // World pose.
    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Euler(e)); }
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vec3::forward; }
    Vector3 right() const { return rotation() * Vec3::right; }
    Vector3 up() const { return rotation() * Vec3::up; }

    // Turns so forward points at target, with up as close to worldUp as possible.
    void LookAt(const Vector3& target, const Vector3& worldUp = Vec3::up);
    void Translate(const Vector3& worldDelta) { SetPosition(position() + worldDelta); }
    void Rotate(const Vector3& eulerDegrees);  // about local axes

    Matrix4 localToWorldMatrix() const;
    Matrix4 worldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // keepWorld: the world pose stays, the local pose is recomputed for the new parent.
    void SetParent(Transform* parent, bool keepWorld = true);
    size_t childCount() const { return children_.size(); }
    Transform* GetChild(size_t i) const { return children_.at(i); }
    const std::vector<Transform*>& children() const { return children_; }
    size_t GetSiblingIndex() const;
    void SetAsLastSibling();
    void SetAsFirstSibling();
    void SetSiblingIndex(size_t index);
    // Finds a descendant by a path of names separated by '/', e.g. "Body/Wheel".
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    Transform* root();
    // Path of names from the root, e.g. "Canvas/Header/PauseButton".
    std::string Path() const;

    // Counts every write to this transform or any ancestor; physics uses it to detect teleports.
    uint64_t Version() const;

private:
    friend class GameObject;
    friend class Runtime;
    void Touch() {
        ++version_;
        if (cached_) DropWorldCache();
    }
    // Forgets the cached world values of this transform and its subtree. A transform holds a
    // cache only while its parent holds at least the cached Version, so a subtree whose root
    // holds nothing holds nothing below either.
    void DropWorldCache();
    void DetachFromParent();

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 localScale_{1.0f};
    uint64_t version_ = 0;

    // World values as last computed, each bit of cached_ telling which one is current.
    enum : uint8_t { CachedVersion = 1, CachedPosition = 2, CachedRotation = 4, CachedScale = 8 };
    mutable uint8_t cached_ = 0;
    mutable uint64_t worldVersion_ = 0;
    mutable Vector3 worldPosition_{0.0f};
    mutable Quaternion worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable Vector3 worldScale_{1.0f};
};

}  // namespace Engine
