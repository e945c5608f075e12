// CPU particle systems drawn as camera-facing billboards. Emission, motion and lifetime run in
// every build (headless too), so game code can rely on Play / Stop / isPlaying / Simulate; random
// draws come only from the cosmetic stream. Play, Stop, Clear and Simulate take the systems in the
// object's children along by default.
#pragma once
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Render/Material.h"

namespace Engine {

struct Particle {
    Vector3 position{0.0f};  // local or world, by simulationSpace
    Vector3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
    float startSize = 1.0f;
    Color startColor = Color::White();
};

struct ParticleBurst {
    float time = 0.0f;  // seconds into each cycle
    int count = 10;
};

enum class ParticleShape { Point, Sphere, Cone, Box };
enum class ParticleSpace { Local, World };
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

// A value picked uniformly between min and max at each emission.
struct MinMax {
    float min = 1.0f, max = 1.0f;
    MinMax() = default;
    MinMax(float v) : min(v), max(v) {}  // NOLINT: a constant converts implicitly
    MinMax(float a, float b) : min(a), max(b) {}
};

class ParticleSystem : public Component {
public:
    const char* TypeName() const override { return "ParticleSystem"; }
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    // Main module.
    float duration = 5.0f;
    bool looping = true;
    bool playOnAwake = true;  // plays at Start and whenever the object becomes active again
    float startDelay = 0.0f;
    MinMax startLifetime{5.0f};
    MinMax startSpeed{5.0f};
    MinMax startSize{1.0f};
    Color startColor = Color::White();
    Color startColor2 = Color::White();  // the colour is picked between startColor and this
    float gravityModifier = 0.0f;
    int maxParticles = 1000;
    ParticleSpace simulationSpace = ParticleSpace::Local;
    bool useUnscaledTime = false;
    // Emission.
    float rateOverTime = 10.0f;
    std::vector<ParticleBurst> bursts;
    // Shape: emitted from the object's origin along its +z (cone) or in every direction (sphere).
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25.0f;  // cone half angle, degrees
    float shapeRadius = 1.0f;
    Vector3 shapeBoxSize{1.0f};
    // Over lifetime.
    Vector3 velocityOverLifetime{0.0f};  // added to every particle's velocity, in its space
    bool colorOverLifetime = false;      // fades startColor * endColor over the lifetime
    Color endColor = Color::Clear();
    Curve sizeOverLifetime;  // multiplier by normalised age; empty = 1
    // Drawing: an additive soft dot when no material is set.
    MaterialPtr material;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Advances by t seconds now; restart first rewinds to time 0 and plays. A stopped system
    // without restart only ages the particles it still has.
    void Simulate(float t, bool withChildren = true, bool restart = false);
    void Emit(int count);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_ && particles_.empty(); }
    bool isEmitting() const;
    // Playing, or particles still alive (optionally in the children too).
    bool IsAlive(bool withChildren = true) const;
    int particleCount() const { return static_cast<int>(particles_.size()); }
    float time() const { return time_; }
    const std::vector<Particle>& particles() const { return particles_; }

    // Colour and size of a particle now (over-lifetime modules applied).
    Color ParticleColor(const Particle& p) const;
    float ParticleSize(const Particle& p) const;
    // World position of a particle.
    Vector3 ParticleWorldPosition(const Particle& p) const;

private:
    std::vector<ParticleSystem*> Family(bool withChildren);
    void Advance(float dt);
    void Step(float dt);
    void EmitOne();

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0.0f;  // seconds into the current cycle (after the start delay)
    float delayLeft_ = 0.0f;
    float emitCarry_ = 0.0f;
    bool finishedCycle_ = false;  // a non-looping system has passed its duration
    bool started_ = false;
};

}  // namespace Engine
