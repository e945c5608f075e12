/*
 * Works out world poses from chains of local poses and edits the parent and child links between
 * transforms. World getters combine the parent's world value with the local one and keep the
 * result under its own bit of cached_, while world setters convert into the parent's frame and go
 * through the local setters, which raise the version and drop the caches below. That drop stops at
 * a transform with no bits set, so a getter must mark the ancestors before it stores anything
 * here. Reparenting also reports to the owner and raises the runtime's hierarchy counter.
 */
#include "Engine/Core/Transform.h"

#include <algorithm>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include <glm/gtc/matrix_transform.hpp>

namespace Engine {

// The cached world values are computed by the same operations as without the cache, so they
// hold the same bits; a write to this transform or an ancestor, or a new parent, drops them.
Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    if (!(cached_ & CachedPosition)) {
        // Called for its side effect: it sets CachedVersion here and on the ancestors.
        // TransformPoint caches nothing, so without this call a later write to the parent would
        // find no bits there and leave this position stale.
        Version();
        worldPosition_ = parent_->TransformPoint(localPosition_);
        cached_ |= CachedPosition;
    }
    return worldPosition_;
}

void Transform::SetPosition(const Vector3& p) {
    if (!parent_) {
        SetLocalPosition(p);
    } else {
        SetLocalPosition(parent_->InverseTransformPoint(p));
    }
}

Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    if (!(cached_ & CachedRotation)) {
        Version();
        worldRotation_ = parent_->rotation() * localRotation_;
        cached_ |= CachedRotation;
    }
    return worldRotation_;
}

void Transform::SetRotation(const Quaternion& q) {
    if (!parent_) {
        SetLocalRotation(q);
    } else {
        // World rotation is parent * local, so the parent's inverse goes on the left.
        SetLocalRotation(glm::inverse(parent_->rotation()) * q);
    }
}

Vector3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    if (!(cached_ & CachedScale)) {
        Version();
        // Multiplied per component, ignoring rotation: under a parent scaled (2, 1, 1), a child of
        // scale 1 turned 90 degrees about z still reports (2, 1, 1).
        worldScale_ = parent_->lossyScale() * localScale_;
        cached_ |= CachedScale;
    }
    return worldScale_;
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 dir = target - position();
    // A target at this position gives no direction, so the rotation stays as it is.
    if (glm::length(dir) < 1e-6f) return;
    SetRotation(LookRotation(dir, worldUp));
}

void Transform::Rotate(const Vector3& eulerDegrees) {
    SetLocalRotation(localRotation_ * Euler(eulerDegrees));
}

Matrix4 Transform::localToWorldMatrix() const {
    Matrix4 local = glm::translate(Matrix4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                    glm::scale(Matrix4(1.0f), localScale_);
    if (!parent_) return local;
    return parent_->localToWorldMatrix() * local;
}

Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 q = p;
    // Scale, then rotate, then move, from here up to the root. Unrotated, with scale 2 and
    // position 5, x = 1 becomes 2 * 1 + 5 = 7.
    for (const Transform* t = this; t; t = t->parent_) q = t->localRotation_ * (t->localScale_ * q) + t->localPosition_;
    return q;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    // The ancestors are undone first, root downwards, then this transform's steps in reverse: (7 -
    // 5) / 2 = 1.
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    Vector3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
    // An axis of zero scale has no inverse; its coordinate becomes 0 instead of infinity or NaN.
    auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
            safeDiv(unrotated.z, localScale_.z)};
}

void Transform::DropWorldCache() {
    cached_ = 0;
    for (Transform* child : children_) {
        if (child->cached_) child->DropWorldCache();
    }
}

void Transform::DetachFromParent() {
    // Before the early return: the runtime detaches the children of a root it destroys by hand.
    if (cached_) DropWorldCache();
    if (!parent_) return;
    // From the back: a tree is torn down last child first.
    auto& siblings = parent_->children_;
    auto it = std::find(siblings.rbegin(), siblings.rend(), this);
    // A reverse iterator's base() lies one past its element, so stepping on once first makes it
    // point at the element to erase.
    if (it != siblings.rend()) siblings.erase(std::next(it).base());
    parent_ = nullptr;
    ++owner_->runtime_->hierarchyVersion_;
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return;
    if (parent && (parent == this || parent->IsChildOf(this))) return;  // no cycles
    // Activity and world pose depend on the old parent, so they are read before detaching.
    bool wasActive = owner_->activeInHierarchy();
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    DetachFromParent();
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (cached_) DropWorldCache();
    ++owner_->runtime_->hierarchyVersion_;
    if (keepWorld) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vec3::one;
        // Under a parent scale of 0 the world scale is kept as the local one. Otherwise world 6
        // under parent 2 gives local 3.
        auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
        SetLocalScale({safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)});
    }
    // Without keepWorld no local setter has run, yet the world pose may have changed, so the
    // version is raised here.
    Touch();
    owner_->RefreshActivity();
    owner_->OnHierarchyActiveChanged(wasActive);
}

size_t Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<size_t>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(size_t index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    // Taken out first, so index counts the remaining siblings: moving A to 1 in A, B, C gives B,
    // A, C.
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    index = std::min(index, s.size());
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(index), this);
}

// The cast gives the largest size_t, which is clamped to the end.
void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<size_t>(-1)); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// Matches one level per name and takes the first child that fits, without going back to try a
// later namesake. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (Transform* child : current->children_) {
            if (child->owner_->name() == name) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Transform*>(current);
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == ancestor) return true;
    }
    return false;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

std::string Transform::Path() const {
    if (!parent_) return owner_->name();
    return parent_->Path() + "/" + owner_->name();
}

uint64_t Transform::Version() const {
    if (!(cached_ & CachedVersion)) {
        // A sum along the chain, so one write anywhere on it changes the result: own 3 plus parent
        // total 5 gives 8.
        worldVersion_ = parent_ ? version_ + parent_->Version() : version_;
        cached_ |= CachedVersion;
    }
    return worldVersion_;
}

}  // namespace Engine
