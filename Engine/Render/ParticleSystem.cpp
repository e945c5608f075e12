/*
 * Runs particle emitters on the CPU, from play state to the position, colour and size of each
 * particle. Update and Simulate both feed time to Advance, which cuts it into short calls of Step;
 * Step ages and moves the living particles, then works out how many new ones are due and creates
 * them through EmitOne. Playing, paused and finished flags decide which part of that runs, and the
 * public control methods change them for one system or a whole family. Particles are stored in the
 * chosen simulation space, and the query methods convert on demand.
 */
#include "Engine/Render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/RenderWorld.h"

namespace Engine {

void ParticleSystem::OnEnable() {
    RenderWorld::Add(RenderWorld::Current().particles, this);
    // The first activation plays in Start, so fields set right after AddComponent count.
    if (started_ && playOnAwake) Play(false);
}

void ParticleSystem::Start() {
    started_ = true;
    // The playing_ test also covers a system that was played and then paused before Start: calling
    // Play on it would resume it.
    if (playOnAwake && !playing_) Play(false);
}

void ParticleSystem::OnDisable() {
    RenderWorld::Remove(RenderWorld::Current().particles, this);
    // Clearing the flags as well as the particles lets the next OnEnable begin a fresh cycle.
    Stop(false, ParticleStopBehavior::StopEmittingAndClear);
}

void ParticleSystem::Update() {
    float dt = useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    if (dt > 0) Advance(dt);
}

// Callers loop over this list without adding the system itself, so the list from the game object
// has to include it.
std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) {
    if (!withChildren) return {this};
    return gameObject()->GetComponentsInChildren<ParticleSystem>(true);
}

void ParticleSystem::Play(bool withChildren) {
    for (ParticleSystem* ps : Family(withChildren)) {
        // A paused system resumes where it was, with its time, delay and carry untouched.
        if (ps->paused_) {
            ps->paused_ = false;
            ps->playing_ = true;
            continue;
        }
        // Playing a running system again changes nothing. Only a stopped one is rewound, and
        // particles left from before stay alive.
        if (ps->playing_) continue;
        ps->playing_ = true;
        ps->time_ = 0.0f;
        ps->delayLeft_ = ps->startDelay;
        ps->emitCarry_ = 0.0f;
        ps->finishedCycle_ = false;
    }
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    for (ParticleSystem* ps : Family(withChildren)) {
        ps->playing_ = false;
        ps->paused_ = false;
        // Without clearing, the remaining particles live out their time, because Step moves them
        // before it looks at playing_.
        if (behavior == ParticleStopBehavior::StopEmittingAndClear) ps->particles_.clear();
    }
}

void ParticleSystem::Pause(bool withChildren) {
    for (ParticleSystem* ps : Family(withChildren)) {
        // playing_ stays set while paused, which is how Play later tells a resume from a new
        // start.
        if (ps->playing_) ps->paused_ = true;
    }
}

void ParticleSystem::Clear(bool withChildren) {
    for (ParticleSystem* ps : Family(withChildren)) ps->particles_.clear();
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
    for (ParticleSystem* ps : Family(withChildren)) {
        if (restart) {
            ps->particles_.clear();
            // Both flags must be reset first, or Play would take its resume or already-playing
            // branch and not rewind. It is called without children because the loop already visits
            // them.
            ps->playing_ = false;
            ps->paused_ = false;
            ps->Play(false);
        }
        if (t > 0) ps->Advance(t);
    }
}

bool ParticleSystem::isEmitting() const {
    // Also true during the start delay, when nothing is created yet.
    return playing_ && !paused_ && (looping || !finishedCycle_);
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    if (playing_ || !particles_.empty()) return true;
    if (!withChildren) return false;
    for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) {
        if (ps != this && (ps->playing_ || !ps->particles_.empty())) return true;
    }
    return false;
}

void ParticleSystem::Advance(float dt) {
    if (paused_) return;
    // Long jumps (Simulate) go in short steps so bursts, emission and motion stay in order.
    const float maxStep = 1.0f / 30.0f;
    // A dt of 0.08 runs as steps of about 0.033, 0.033 and 0.013.
    while (dt > 0) {
        float h = std::min(dt, maxStep);
        Step(h);
        dt -= h;
    }
}

void ParticleSystem::Step(float dt) {
    // Age and move what exists first, so a particle born this step starts at age 0.
    Vector3 gravity = Vector3(0, -9.81f, 0) * gravityModifier;
    // Local particles move in the object's axes, so world-down has to be turned into them or
    // gravity would tilt with the object.
    if (simulationSpace == ParticleSpace::Local && gravityModifier != 0.0f)
        gravity = transform()->InverseTransformDirection(gravity);
    // Survivors are packed to the front in place, keeping their order, and the tail is cut off
    // afterwards.
    size_t w = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity += gravity * dt;
        // The extra velocity shifts the position only and is never added to p.velocity, so it does
        // not build up from step to step.
        p.position += (p.velocity + velocityOverLifetime) * dt;
        particles_[w++] = p;
    }
    particles_.resize(w);

    if (!playing_) return;
    float emitTime = dt;
    // Time left over after the delay still counts for emission: a delay of 0.02 in a 0.03 step
    // leaves 0.01.
    if (delayLeft_ > 0) {
        float used = std::min(delayLeft_, emitTime);
        delayLeft_ -= used;
        emitTime -= used;
        if (emitTime <= 0) return;
    }
    // The floor keeps the divisions and fmod below defined when duration is zero.
    float dur = std::max(duration, 1e-3f);
    float t0 = time_;
    float t1 = time_ + emitTime;
    if (!looping && !finishedCycle_) {
        // Only the part of the step inside the duration emits. With a duration of 5, a step from
        // 4.98 to 5.01 counts as 0.02 seconds.
        float active = std::min(t1, dur) - t0;
        if (active > 0) {
            emitCarry_ += rateOverTime * active;
        }
    } else if (looping) {
        emitCarry_ += rateOverTime * emitTime;
    }
    if (looping || !finishedCycle_) {
        for (const ParticleBurst& b : bursts) {
            // Bursts fire once per cycle when the cycle time passes theirs.
            float bt = b.time;
            // The loop runs on into the next cycle when a step crosses the end. With a duration of
            // 5 and a burst at 0.01, a step from 4.99 to 5.02 fires it at 5.01; the time then
            // wraps to 0.02, so it does not fire twice.
            for (float cycle = std::floor(t0 / dur) * dur; cycle <= t1; cycle += dur) {
                float at = cycle + bt;
                if (at >= t0 && at < t1 && (looping || at <= dur)) {
                    for (int k = 0; k < b.count; ++k) EmitOne();
                }
                if (!looping) break;
            }
        }
        // The fraction is carried over, so low rates still emit: a rate of 10 adds about 0.33 per
        // 1/30 second step, or one particle every third step or so.
        int n = static_cast<int>(emitCarry_);
        emitCarry_ -= static_cast<float>(n);
        for (int k = 0; k < n; ++k) EmitOne();
    }
    time_ = t1;
    if (looping) {
        if (time_ >= dur) time_ = std::fmod(time_, dur);
    } else if (time_ >= dur) {
        time_ = dur;
        finishedCycle_ = true;
    }
    // A finished non-looping system stops once its last particle has died.
    if (!looping && finishedCycle_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Emit(int count) {
    // Works on a stopped system too, as playing_ is not consulted; the new particles still age and
    // die in Step.
    for (int k = 0; k < count; ++k) EmitOne();
}

void ParticleSystem::EmitOne() {
    // At the limit the particle is dropped, not postponed, since Step has already taken it off the
    // carry.
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    RandomStream& rnd = CosmeticRandom::Stream();
    // Equal bounds take no number from the random stream.
    auto pick = [&](const MinMax& m) { return m.min == m.max ? m.min : rnd.Range(m.min, m.max); };
    Particle p;
    // The minimum keeps age / lifetime valid for the colour and size queries.
    p.lifetime = std::max(pick(startLifetime), 1e-3f);
    p.startSize = pick(startSize);
    p.startColor = LerpColor(startColor, startColor2, startColor == startColor2 ? 0.0f : rnd.Value());
    float speed = pick(startSpeed);
    Vector3 dir(0, 0, 1), pos(0.0f);
    switch (shape) {
        case ParticleShape::Point: break;
        case ParticleShape::Sphere: {
            // An even z and an even angle give directions spread evenly over the sphere. The cube
            // root fills the volume evenly: a draw of 0.125 lands at half the radius.
            float z = rnd.Range(-1.0f, 1.0f), a = rnd.Range(0.0f, 2.0f * static_cast<float>(M_PI));
            float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
            dir = Vector3(r * std::cos(a), r * std::sin(a), z);
            pos = dir * shapeRadius * std::cbrt(rnd.Value());
            break;
        }
        case ParticleShape::Cone: {
            float a = rnd.Range(0.0f, 2.0f * static_cast<float>(M_PI));
            // One spread value sets both tilt and offset, so particles at the rim lean out most. A
            // draw of 0.25 gives 0.5: half the radius and, at 25 degrees, a tilt of 12.5.
            float spread = std::sqrt(rnd.Value());
            float tilt = shapeAngle * Deg2Rad * spread;
            dir = Vector3(std::sin(tilt) * std::cos(a), std::sin(tilt) * std::sin(a), std::cos(tilt));
            pos = Vector3(std::cos(a), std::sin(a), 0.0f) * shapeRadius * spread;
            break;
        }
        case ParticleShape::Box:
            pos = Vector3(rnd.Range(-0.5f, 0.5f) * shapeBoxSize.x, rnd.Range(-0.5f, 0.5f) * shapeBoxSize.y,
                          rnd.Range(-0.5f, 0.5f) * shapeBoxSize.z);
            break;
    }
    p.velocity = dir * speed;
    p.position = pos;
    // World particles are converted once at birth and then no longer follow the object.
    if (simulationSpace == ParticleSpace::World) {
        const Transform* t = transform();
        p.position = t->TransformPoint(pos);
        p.velocity = t->TransformDirection(p.velocity);
    }
    particles_.push_back(p);
}

Color ParticleSystem::ParticleColor(const Particle& p) const {
    if (!colorOverLifetime) return p.startColor;
    // The end colour is a product: a start alpha of 0.8 and an end alpha of 0.5 fade towards 0.4,
    // passing 0.6 at half life.
    Color end(p.startColor.r * endColor.r, p.startColor.g * endColor.g, p.startColor.b * endColor.b,
              p.startColor.a * endColor.a);
    return LerpColor(p.startColor, end, p.age / p.lifetime);
}

float ParticleSystem::ParticleSize(const Particle& p) const {
    if (sizeOverLifetime.keys.empty()) return p.startSize;
    return p.startSize * sizeOverLifetime.Evaluate(p.age / p.lifetime);
}

Vector3 ParticleSystem::ParticleWorldPosition(const Particle& p) const {
    return simulationSpace == ParticleSpace::World ? p.position : transform()->TransformPoint(p.position);
}

}  // namespace Engine
