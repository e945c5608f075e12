/*
 * Implements the seeded generator and the static helpers that reach the current runtime's two
 * streams, so a runtime must be current when those are called. SplitMix spreads one seed over the
 * four state words, and NextU32 advances them. The other draws take one NextU32 each, except an
 * empty RangeExclusive, which takes none; adding a draw therefore shifts the results after it.
 */
#include "Engine/Core/Random.h"

#include "Engine/Core/Runtime.h"

namespace Engine {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void RandomStream::Seed(uint64_t seed) {
    uint64_t x = seed;
    for (auto& s : s_) s = SplitMix(x);
}

uint32_t RandomStream::NextU32() {
    // xoshiro256**
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return static_cast<uint32_t>(result >> 32);
}

float RandomStream::Value() {
    constexpr uint32_t kMax = (1u << 24) - 1u;
    // Dividing by 2^24 - 1, the largest 24-bit value, is what lets exactly 1 come out.
    return static_cast<float>(NextU32() >> 8) / static_cast<float>(kMax);
}

int RandomStream::RangeInclusive(int a, int b) {
    if (b < a) std::swap(a, b);
    // Widened first because b - a may not fit in an int; -2 to 3 gives a span of 6.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a) + 1;
    return a + static_cast<int>(NextU32() % span);
}

int RandomStream::RangeExclusive(int a, int b) {
    if (b <= a) return a;
    return RangeInclusive(a, b - 1);
}

RandomStream& Random::Stream() { return Runtime::Current()->random(); }
float Random::Value() { return Stream().Value(); }
float Random::Range(float a, float b) { return Stream().Range(a, b); }
int Random::RangeInclusive(int a, int b) { return Stream().RangeInclusive(a, b); }
int Random::RangeExclusive(int a, int b) { return Stream().RangeExclusive(a, b); }

RandomStream& CosmeticRandom::Stream() { return Runtime::Current()->cosmeticRandom(); }
float CosmeticRandom::Value() { return Stream().Value(); }
float CosmeticRandom::Range(float a, float b) { return Stream().Range(a, b); }

}  // namespace Engine
