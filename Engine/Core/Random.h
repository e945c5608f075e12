// Seeded random streams. Gameplay draws come from one stream consumed in a fixed order;
// cosmetic draws (particles, visual jitter) from another so they never shift gameplay.
#pragma once
#include <cstdint>

namespace Engine {

class RandomStream {
public:
    explicit RandomStream(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    // Uniform in [0, 1], both ends possible.
    float Value();
    // Uniform in [a, b], both ends possible.
    float Range(float a, float b) { return a + (b - a) * Value(); }
    // Uniform integer in [a, b], both ends included.
    int RangeInclusive(int a, int b);
    // Uniform integer in [a, b), as index draws want; a when b <= a.
    int RangeExclusive(int a, int b);
    uint64_t State() const { return s_[0] ^ (s_[1] << 1) ^ (s_[2] << 2) ^ (s_[3] << 3); }

private:
    uint64_t s_[4];
};

// The gameplay stream of the current runtime.
class Random {
public:
    static float Value();
    static float Range(float a, float b);
    static int RangeInclusive(int a, int b);
    static int RangeExclusive(int a, int b);
    static RandomStream& Stream();
};

// The cosmetic stream of the current runtime.
class CosmeticRandom {
public:
    static float Value();
    static float Range(float a, float b);
    static RandomStream& Stream();
};

}  // namespace Engine
