// The world's conventions: left-handed, y up, +z forward, Euler z-x-y, signed angles.
#include <gtest/gtest.h>

#include <functional>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Runtime.h"

using namespace Engine;

namespace {
// Pins down the geometry the engine builds on, with small cases whose results can be worked out by
// hand: rotation order, angle signs and ranges, LookAt, curves and parenting. The last test
// compares a Transform's cached world pose with one recomputed from the local poses by the Walk
// helpers, after each of a series of changes. Hand-worked vectors are compared within a tolerance
// through ExpectNear, but the cached poses must be exactly equal. Tests that create objects need a
// live Runtime first.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, YawTurnsForwardTowardsRight) {
    struct Case { float yaw; Vector3 forward; };
    const Case cases[] = {
        {0, {0, 0, 1}}, {90, {1, 0, 0}}, {-90, {-1, 0, 0}}, {180, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        ExpectNear(Euler(0, c.yaw, 0) * Vec3::forward, c.forward);
    }
}

// The cases are chosen so that another order gives another result. With yaw before pitch, (90, 90,
// 0) would take forward to +x and leave it there; with yaw before roll, (0, 90, 90) would take
// right to -z.
TEST(Math, EulerAppliesZThenXThenY) {
    // Pitch 90 turns forward to down; a following yaw 90 leaves down as down.
    ExpectNear(Euler(90, 0, 0) * Vec3::forward, {0, -1, 0});
    ExpectNear(Euler(90, 90, 0) * Vec3::forward, {0, -1, 0});
    // Roll first: right rolls to up under z = 90, then yaw 90 leaves up alone.
    ExpectNear(Euler(0, 90, 90) * Vec3::right, {0, 1, 0});
    // Camera (40, -20, 0) looks down and ahead into +z.
    Vector3 f = Euler(40, -20, 0) * Vec3::forward;
    // The expected vector is about (-0.26, -0.64, 0.72): y is -sin 40, and the remaining cos 40 is
    // split between x and z by the yaw of -20.
    EXPECT_LT(f.y, 0.0f);
    EXPECT_GT(f.z, 0.0f);
    EXPECT_LT(f.x, 0.0f);
    // Horizontal camera (75, -90, 0) looks towards -x.
    Vector3 h = Euler(75, -90, 0) * Vec3::forward;
    // Only cos 75, about 0.26, of the length stays horizontal, and the yaw puts all of it on -x.
    EXPECT_LT(h.x, 0.0f);
    EXPECT_NEAR(h.z, 0.0f, 1e-5f);
}

TEST(Math, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{10, 20, 30}, {40, 340, 0}, {75, 270, 0}, {0, 0, 0}, {350, 10, 5}};
    for (const auto& e : cases) {
        Vector3 back = EulerAngles(Euler(e));
        // The rotations are compared, not the angles, since different angles can describe the same
        // turn. The absolute value is needed because q and -q are the same rotation, with a dot
        // product of 1 or -1.
        Quaternion a = Euler(e), b = Euler(back);
        EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << "," << e.y << "," << e.z;
    }
    // Angles come back in the positive range, so -90 reads as 270.
    ExpectNear(EulerAngles(Euler(0, -90, 0)), {0, 270, 0}, 1e-3f);
}

// A positive angle turns from forward towards right, clockwise seen from above. The diagonal
// targets have length 1.41, so the inputs need not be unit vectors.
TEST(Math, SignedAngleAboutUp) {
    struct Case { Vector3 to; float angle; };
    const Case cases[] = {
        {{1, 0, 0}, 90}, {{-1, 0, 0}, -90}, {{1, 0, 1}, 45}, {{-1, 0, 1}, -45}, {{0, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(SignedAngle(Vec3::forward, c.to, Vec3::up), c.angle, 1e-3f);
    }
}

TEST(Math, LookAtFacesTargetWithWorldUp) {
    Runtime rt;
    GameObject* go = GameObject::Create("taxi");
    go->transform()->SetPosition({0, 0.8f, 0});
    // The target is at the object's own height, so the turn is pure yaw: equal offsets in x and z
    // give 45 degrees and up stays world up.
    go->transform()->LookAt({10, 0.8f, 10});
    ExpectNear(go->transform()->forward(), Normalized(Vector3{1, 0, 1}));
    ExpectNear(go->transform()->up(), Vec3::up);
    EXPECT_NEAR(go->transform()->eulerAngles().y, 45.0f, 1e-3f);
    // Right is forward turned 90 degrees clockwise seen from above.
    ExpectNear(go->transform()->right(), Normalized(Vector3{1, 0, -1}));
}

// The arguments are time, value, time, value: 1 at time 10 rising to 3 at time 30. Halfway, at 20,
// gives 2, and times outside the range hold the nearer end's value.
TEST(Math, CurveIsClampedAndInterpolates) {
    Curve c = Curve::Linear(10, 1, 30, 3);
    EXPECT_FLOAT_EQ(c.Evaluate(0), 1);
    EXPECT_FLOAT_EQ(c.Evaluate(40), 3);
    EXPECT_NEAR(c.Evaluate(20), 2, 1e-5f);
}

TEST(Transform, ParentingKeepsOrDropsWorldPose) {
    Runtime rt;
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->SetPosition({10, 0, 0});
    parent->transform()->SetRotation(Euler(0, 90, 0));
    GameObject* child = GameObject::Create("child");
    child->transform()->SetPosition({10, 0, 5});
    child->transform()->SetParent(parent->transform(), true);
    ExpectNear(child->transform()->position(), {10, 0, 5});
    // The child lies 5 along world +z from the parent. Undoing the parent's yaw of 90 turns that
    // offset to local -x.
    ExpectNear(child->transform()->localPosition(), {-5, 0, 0});
    child->transform()->SetParent(nullptr, true);
    ExpectNear(child->transform()->position(), {10, 0, 5});
    // Detached, the child's local position equals its world position (10, 0, 5). Keeping those
    // numbers under the parent moves it to (15, 0, -10) in the world.
    child->transform()->SetParent(parent->transform(), false);
    ExpectNear(child->transform()->position(), parent->transform()->TransformPoint({10, 0, 5}));
    EXPECT_EQ(parent->transform()->Find("child"), child->transform());
    EXPECT_EQ(child->transform()->Path(), "parent/child");
}

namespace {
// World values walked from the local poses each time, as the transform computed them before it
// kept a cache: the cached values must match them bit for bit.
Vector3 WalkPoint(const Transform* t, Vector3 p) {
    // Scale, then rotation, then translation, from the given transform up to the root. A null
    // start returns the point unchanged, which suits an object without a parent.
    for (; t; t = t->parent()) p = t->localRotation() * (t->localScale() * p) + t->localPosition();
    return p;
}
// The product is built from the root down. Float rounding depends on the grouping, so a different
// one could break the exact comparison.
Quaternion WalkRotation(const Transform* t) {
    return t->parent() ? WalkRotation(t->parent()) * t->localRotation() : t->localRotation();
}
// Scales multiply component by component and ignore the rotations between levels.
Vector3 WalkScale(const Transform* t) {
    return t->parent() ? WalkScale(t->parent()) * t->localScale() : t->localScale();
}
}  // namespace

TEST(Transform, CachedWorldPoseFollowsEveryChangeAboveIt) {
    Runtime rt;
    GameObject* root = GameObject::Create("root");
    GameObject* mid = GameObject::Create("mid");
    GameObject* leaf = GameObject::Create("leaf");
    GameObject* other = GameObject::Create("other");
    mid->transform()->SetParent(root->transform(), false);
    leaf->transform()->SetParent(mid->transform(), false);
    other->transform()->SetLocalPosition({-3, 2, 1});
    other->transform()->SetLocalRotation(Euler(10, 20, 30));
    leaf->transform()->SetLocalPosition({0.3f, 0.1f, 2});
    leaf->transform()->SetLocalRotation(Euler(5, -40, 0));
    mid->transform()->SetLocalScale({2, 1, 0.5f});

    struct Step {
        const char* what;
        std::function<void()> change;
        bool write = true;  // false: a new parent
    };
    // The steps build on one another: "other moves" reaches leaf only because the step before it
    // put mid under other. Reordering them changes what is tested.
    const Step steps[] = {
        {"root moves", [&] { root->transform()->SetLocalPosition({1.1f, 0, 7.3f}); }},
        {"root turns", [&] { root->transform()->SetLocalRotation(Euler(0, 33.3f, 0)); }},
        {"mid scales", [&] { mid->transform()->SetLocalScale({1.5f, 0.7f, 3}); }},
        {"mid turns", [&] { mid->transform()->Rotate({12, 0, 4}); }},
        {"leaf moves", [&] { leaf->transform()->SetPosition({4, 5, 6}); }},
        {"mid to other, world kept", [&] { mid->transform()->SetParent(other->transform(), true); }, false},
        {"other moves", [&] { other->transform()->SetLocalPosition({9, 9, 9}); }},
        {"mid to root, local kept", [&] { mid->transform()->SetParent(root->transform(), false); }, false},
        {"mid becomes a root", [&] { mid->transform()->SetParent(nullptr, false); }, false},
        {"mid under other again", [&] { mid->transform()->SetParent(other->transform(), false); }, false},
        {"other turns", [&] { other->transform()->SetRotation(Euler(0, -70, 15)); }},
    };
    // Version has to change on leaf even when the write was made to an ancestor, as when root
    // moves.
    uint64_t lastVersion = leaf->transform()->Version();
    for (const Step& s : steps) {
        // Reading first fills the caches the change must then drop.
        (void)leaf->transform()->position();
        (void)leaf->transform()->rotation();
        (void)leaf->transform()->lossyScale();
        s.change();
        const Transform* t = leaf->transform();
        SCOPED_TRACE(s.what);
        EXPECT_EQ(t->position(), WalkPoint(t->parent(), t->localPosition()));
        EXPECT_EQ(t->rotation(), WalkRotation(t));
        EXPECT_EQ(t->lossyScale(), WalkScale(t));
        // The middle of the chain keeps a world pose of its own, so it is checked as well as the
        // leaf.
        EXPECT_EQ(mid->transform()->position(), WalkPoint(mid->transform()->parent(), mid->transform()->localPosition()));
        // A new parent may happen to sum to the old Version; the physics also watches the hierarchy.
        if (s.write) EXPECT_NE(t->Version(), lastVersion);
        lastVersion = t->Version();
    }
}
