// Engine/Maths: the exact bits it promises on every platform, its accuracy against long double,
// the special values of C99 Annex F, and that the C names (sinf, powf, ...) in this process are ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "Engine/Maths/Maths.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace M = Engine::Maths;

namespace {

// Runs the engine's float functions against recorded bits, a long double reference, the special
// cases of the C standard and the C library's symbols. Data tables name a function as text; Find
// turns the name into an entry of kFunctions, whose filled pointer tells the test whether to pass
// one argument or two. Results are mostly compared as bit patterns, because == treats the two
// zeros as equal and a NaN as unequal to itself. Random inputs come from generators with fixed
// seeds, so each run draws the same sequence.
uint32_t Bits(float x) {
    uint32_t u;
    // Copies the representation without converting the value; reading the float through an integer
    // pointer would break the aliasing rules.
    std::memcpy(&u, &x, sizeof u);
    return u;
}
// The inverse of Bits. Its address also serves the symbol test as a place known to lie inside the
// test program.
float FromBits(uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// Samples per table row or loop. The recorded hash covers this many results per function, so
// changing the count changes the hash.
constexpr int kSamples = 20000;

using One = float (*)(float);
using Two = float (*)(float, float);

// Exactly one of the two pointers is set, and the tests choose the call by checking which.
struct Function {
    const char* name;
    One one;
    Two two;
};
// The NaN test walks the whole table, so an entry added here must also hand a NaN argument back
// with its payload.
const Function kFunctions[] = {
    {"Sin", M::Sin, nullptr},   {"Cos", M::Cos, nullptr},     {"Tan", M::Tan, nullptr},
    {"Asin", M::Asin, nullptr}, {"Acos", M::Acos, nullptr},   {"Atan", M::Atan, nullptr},
    {"Exp", M::Exp, nullptr},   {"Exp2", M::Exp2, nullptr},   {"Log", M::Log, nullptr},
    {"Log2", M::Log2, nullptr}, {"Log10", M::Log10, nullptr}, {"Cbrt", M::Cbrt, nullptr},
    {"Atan2", nullptr, M::Atan2}, {"Pow", nullptr, M::Pow},   {"Hypot", nullptr, M::Hypot},
};

// Compares the text, not the pointers. An unknown name marks the test as failed but still returns
// a valid entry, so the caller can go on without a null check.
const Function& Find(const std::string& name) {
    for (const Function& f : kFunctions)
        if (name == f.name) return f;
    ADD_FAILURE() << "no function " << name;
    return kFunctions[0];
}

// Results as bit patterns, computed once and checked against 300-bit references (all but the
// near-ties at the end are the correctly rounded value). Every build on every platform must return exactly these. Inputs cover
// the small-argument, Cody-Waite and Payne-Hanek reductions, both sides of 1 for the logarithms,
// overflow, underflow to subnormals and the domains' edges.
struct KnownBits {
    // Arguments and results are stored as bits, so no decimal literal has to be converted and a
    // wrong sign of zero also counts as a difference. For functions of one argument y is 0 and is
    // not read.
    const char* function;
    uint32_t x;
    uint32_t y;  // second argument of Atan2, Pow and Hypot
    uint32_t result;
};
const KnownBits kKnownBits[] = {
    {"Sin", 0x3f000000, 0, 0x3ef57744},
    {"Sin", 0x3f800000, 0, 0x3f576aa4},
    {"Sin", 0xc0200000, 0, 0xbf193578},
    {"Sin", 0x40490fdb, 0, 0xb3bbbd2e},
    {"Sin", 0x42c80000, 0, 0xbf01a12e},
    {"Sin", 0x4640e6b6, 0, 0xbf344b08},
    {"Sin", 0x49800004, 0, 0x3f3e15d9},
    {"Sin", 0x501502f9, 0, 0xbef99a64},
    {"Sin", 0xff61b1e6, 0, 0xbf5ff9c4},
    {"Sin", 0x1e3ce508, 0, 0x1e3ce508},
    {"Sin", 0x3f490fdb, 0, 0x3f3504f3},
    {"Sin", 0x3fc90fdb, 0, 0x3f800000},
    {"Sin", 0x40c90fdb, 0, 0x343bbd2e},
    {"Sin", 0x3dcccccd, 0, 0x3dcc7577},
    {"Sin", 0x000116c2, 0, 0x000116c2},
    {"Sin", 0x3f7fffff, 0, 0x3f576aa4},
    {"Sin", 0x41200000, 0, 0xbf0b44f8},
    {"Sin", 0x42b00000, 0, 0x3d10fdd0},
    {"Sin", 0xc2c80000, 0, 0x3f01a12e},
    {"Cos", 0x3f000000, 0, 0x3f60a940},
    {"Cos", 0x3f800000, 0, 0x3f0a5140},
    {"Cos", 0xc0200000, 0, 0xbf4d17bf},
    {"Cos", 0x40490fdb, 0, 0xbf800000},
    {"Cos", 0x42c80000, 0, 0x3f5cc0ee},
    {"Cos", 0x4640e6b6, 0, 0x3f35be20},
    {"Cos", 0x49800004, 0, 0x3f2b7984},
    {"Cos", 0x501502f9, 0, 0x3f5f84c5},
    {"Cos", 0xff61b1e6, 0, 0xbef7f57c},
    {"Cos", 0x1e3ce508, 0, 0x3f800000},
    {"Cos", 0x3f490fdb, 0, 0x3f3504f3},
    {"Cos", 0x3fc90fdb, 0, 0xb33bbd2e},
    {"Cos", 0x40c90fdb, 0, 0x3f800000},
    {"Cos", 0x3dcccccd, 0, 0x3f7eb898},
    {"Cos", 0x000116c2, 0, 0x3f800000},
    {"Cos", 0x3f7fffff, 0, 0x3f0a5141},
    {"Cos", 0x41200000, 0, 0xbf56cd64},
    {"Cos", 0x42b00000, 0, 0x3f7fd6ed},
    {"Cos", 0xc2c80000, 0, 0x3f5cc0ee},
    {"Tan", 0x3f000000, 0, 0x3f0bda7b},
    {"Tan", 0x3f800000, 0, 0x3fc75923},
    {"Tan", 0xc0200000, 0, 0x3f3f3cda},
    {"Tan", 0x40490fdb, 0, 0x33bbbd2e},
    {"Tan", 0x42c80000, 0, 0xbf1653a7},
    {"Tan", 0x4640e6b6, 0, 0xbf7df549},
    {"Tan", 0x49800004, 0, 0x3f8de469},
    {"Tan", 0x501502f9, 0, 0xbf0ef000},
    {"Tan", 0xff61b1e6, 0, 0x3fe73d2d},
    {"Tan", 0x1e3ce508, 0, 0x1e3ce508},
    {"Tan", 0x3f490fdb, 0, 0x3f800000},
    {"Tan", 0x3fc90fdb, 0, 0xcbae8a4a},
    {"Tan", 0x40c90fdb, 0, 0x343bbd2e},
    {"Tan", 0x3dcccccd, 0, 0x3dcd7c44},
    {"Tan", 0x000116c2, 0, 0x000116c2},
    {"Tan", 0x3f7fffff, 0, 0x3fc75921},
    {"Tan", 0x41200000, 0, 0x3f25fafa},
    {"Tan", 0x42b00000, 0, 0x3d111516},
    {"Tan", 0xc2c80000, 0, 0x3f1653a7},
    {"Atan", 0x3f000000, 0, 0x3eed6338},
    {"Atan", 0x3f800000, 0, 0x3f490fdb},
    {"Atan", 0xc0200000, 0, 0xbf985b6c},
    {"Atan", 0x40490fdb, 0, 0x3fa19dc5},
    {"Atan", 0x42c80000, 0, 0x3fc7c82f},
    {"Atan", 0x4640e6b6, 0, 0x3fc90d33},
    {"Atan", 0x49800004, 0, 0x3fc90fd3},
    {"Atan", 0x501502f9, 0, 0x3fc90fdb},
    {"Atan", 0xff61b1e6, 0, 0xbfc90fdb},
    {"Atan", 0x1e3ce508, 0, 0x1e3ce508},
    {"Atan", 0x3f490fdb, 0, 0x3f2a7026},
    {"Atan", 0x3fc90fdb, 0, 0x3f807f4c},
    {"Atan", 0x40c90fdb, 0, 0x3fb4dc0b},
    {"Atan", 0x3dcccccd, 0, 0x3dcc1f14},
    {"Atan", 0x000116c2, 0, 0x000116c2},
    {"Atan", 0x3f7fffff, 0, 0x3f490fda},
    {"Atan", 0x41200000, 0, 0x3fbc4de9},
    {"Atan", 0x42b00000, 0, 0x3fc79b82},
    {"Atan", 0xc2c80000, 0, 0xbfc7c82f},
    {"Exp", 0x3f000000, 0, 0x3fd3094c},
    {"Exp", 0x3f800000, 0, 0x402df854},
    {"Exp", 0xc0200000, 0, 0x3da81c2e},
    {"Exp", 0x40490fdb, 0, 0x41b92025},
    {"Exp", 0x42c80000, 0, 0x7f800000},
    {"Exp", 0x4640e6b6, 0, 0x7f800000},
    {"Exp", 0x49800004, 0, 0x7f800000},
    {"Exp", 0x501502f9, 0, 0x7f800000},
    {"Exp", 0xff61b1e6, 0, 0x00000000},
    {"Exp", 0x1e3ce508, 0, 0x3f800000},
    {"Exp", 0x3f490fdb, 0, 0x400c5eb3},
    {"Exp", 0x3fc90fdb, 0, 0x4099ef6f},
    {"Exp", 0x40c90fdb, 0, 0x4405df79},
    {"Exp", 0x3dcccccd, 0, 0x3f8d763e},
    {"Exp", 0x000116c2, 0, 0x3f800000},
    {"Exp", 0x3f7fffff, 0, 0x402df854},
    {"Exp", 0x41200000, 0, 0x46ac14ee},
    {"Exp", 0x42b00000, 0, 0x7ef882b7},
    {"Exp", 0xc2c80000, 0, 0x0000001b},
    {"Exp2", 0x3f000000, 0, 0x3fb504f3},
    {"Exp2", 0x3f800000, 0, 0x40000000},
    {"Exp2", 0xc0200000, 0, 0x3e3504f3},
    {"Exp2", 0x40490fdb, 0, 0x410d331d},
    {"Exp2", 0x42c80000, 0, 0x71800000},
    {"Exp2", 0x4640e6b6, 0, 0x7f800000},
    {"Exp2", 0x49800004, 0, 0x7f800000},
    {"Exp2", 0x501502f9, 0, 0x7f800000},
    {"Exp2", 0xff61b1e6, 0, 0x00000000},
    {"Exp2", 0x1e3ce508, 0, 0x3f800000},
    {"Exp2", 0x3f490fdb, 0, 0x3fdc9de0},
    {"Exp2", 0x3fc90fdb, 0, 0x403e1fba},
    {"Exp2", 0x40c90fdb, 0, 0x429bc2af},
    {"Exp2", 0x3dcccccd, 0, 0x3f892fdf},
    {"Exp2", 0x000116c2, 0, 0x3f800000},
    {"Exp2", 0x3f7fffff, 0, 0x3fffffff},
    {"Exp2", 0x41200000, 0, 0x44800000},
    {"Exp2", 0x42b00000, 0, 0x6b800000},
    {"Exp2", 0xc2c80000, 0, 0x0d800000},
    {"Log", 0x3f000000, 0, 0xbf317218},
    {"Log", 0x3f800000, 0, 0x00000000},
    {"Log", 0xc0200000, 0, 0x7fc00000},
    {"Log", 0x40490fdb, 0, 0x3f928683},
    {"Log", 0x42c80000, 0, 0x40935d8e},
    {"Log", 0x4640e6b6, 0, 0x4116bcab},
    {"Log", 0x49800004, 0, 0x415dce9e},
    {"Log", 0x501502f9, 0, 0x41b834f1},
    {"Log", 0xff61b1e6, 0, 0x7fc00000},
    {"Log", 0x1e3ce508, 0, 0xc23834f1},
    {"Log", 0x3f490fdb, 0, 0xbe775cac},
    {"Log", 0x3fc90fdb, 0, 0x3ee735da},
    {"Log", 0x40c90fdb, 0, 0x3feb3f8e},
    {"Log", 0x3dcccccd, 0, 0xc0135d8e},
    {"Log", 0x000116c2, 0, 0xc2b834f2},
    {"Log", 0x3f7fffff, 0, 0xb3800000},
    {"Log", 0x41200000, 0, 0x40135d8e},
    {"Log", 0x42b00000, 0, 0x408f4658},
    {"Log", 0xc2c80000, 0, 0x7fc00000},
    {"Log2", 0x3f000000, 0, 0xbf800000},
    {"Log2", 0x3f800000, 0, 0x00000000},
    {"Log2", 0xc0200000, 0, 0x7fc00000},
    {"Log2", 0x40490fdb, 0, 0x3fd3643a},
    {"Log2", 0x42c80000, 0, 0x40d49a78},
    {"Log2", 0x4640e6b6, 0, 0x415977ae},
    {"Log2", 0x49800004, 0, 0x41a00000},
    {"Log2", 0x501502f9, 0, 0x4204e08b},
    {"Log2", 0xff61b1e6, 0, 0x7fc00000},
    {"Log2", 0x1e3ce508, 0, 0xc284e08b},
    {"Log2", 0x3f490fdb, 0, 0xbeb26f18},
    {"Log2", 0x3fc90fdb, 0, 0x3f26c874},
    {"Log2", 0x40c90fdb, 0, 0x4029b21d},
    {"Log2", 0x3dcccccd, 0, 0xc0549a78},
    {"Log2", 0x000116c2, 0, 0xc304e08c},
    {"Log2", 0x3f7fffff, 0, 0xb3b8aa3c},
    {"Log2", 0x41200000, 0, 0x40549a78},
    {"Log2", 0x42b00000, 0, 0x40ceb3aa},
    {"Log2", 0xc2c80000, 0, 0x7fc00000},
    {"Log10", 0x3f000000, 0, 0xbe9a209b},
    {"Log10", 0x3f800000, 0, 0x00000000},
    {"Log10", 0xc0200000, 0, 0x7fc00000},
    {"Log10", 0x40490fdb, 0, 0x3efe8a6e},
    {"Log10", 0x42c80000, 0, 0x40000000},
    {"Log10", 0x4640e6b6, 0, 0x4082edb1},
    {"Log10", 0x49800004, 0, 0x40c0a8c2},
    {"Log10", 0x501502f9, 0, 0x41200000},
    {"Log10", 0xff61b1e6, 0, 0x7fc00000},
    {"Log10", 0x1e3ce508, 0, 0xc1a00000},
    {"Log10", 0x3f490fdb, 0, 0xbdd6db1c},
    {"Log10", 0x3fc90fdb, 0, 0x3e48d3a7},
    {"Log10", 0x40c90fdb, 0, 0x3f4c5584},
    {"Log10", 0x3dcccccd, 0, 0xbf800000},
    {"Log10", 0x000116c2, 0, 0xc2200001},
    {"Log10", 0x3f7fffff, 0, 0xb2de5bd9},
    {"Log10", 0x41200000, 0, 0x3f800000},
    {"Log10", 0x42b00000, 0, 0x3ff8e4cf},
    {"Log10", 0xc2c80000, 0, 0x7fc00000},
    {"Cbrt", 0x3f000000, 0, 0x3f4b2ff5},
    {"Cbrt", 0x3f800000, 0, 0x3f800000},
    {"Cbrt", 0xc0200000, 0, 0xbfadb905},
    {"Cbrt", 0x40490fdb, 0, 0x3fbb77bf},
    {"Cbrt", 0x42c80000, 0, 0x409487e5},
    {"Cbrt", 0x4640e6b6, 0, 0x41b8e576},
    {"Cbrt", 0x49800004, 0, 0x42cb2ff7},
    {"Cbrt", 0x501502f9, 0, 0x4506a6f4},
    {"Cbrt", 0xff61b1e6, 0, 0xd4c2d4a4},
    {"Cbrt", 0x1e3ce508, 0, 0x346754a6},
    {"Cbrt", 0x3f490fdb, 0, 0x3f6c31d0},
    {"Cbrt", 0x3fc90fdb, 0, 0x3f94cb13},
    {"Cbrt", 0x40c90fdb, 0, 0x3fec31d0},
    {"Cbrt", 0x3dcccccd, 0, 0x3eeda63c},
    {"Cbrt", 0x000116c2, 0, 0x295109c8},
    {"Cbrt", 0x3f7fffff, 0, 0x3f800000},
    {"Cbrt", 0x41200000, 0, 0x4009e242},
    {"Cbrt", 0x42b00000, 0, 0x408e55b1},
    {"Cbrt", 0xc2c80000, 0, 0xc09487e5},
    {"Asin", 0x3f000000, 0, 0x3f060a92},
    {"Asin", 0xbf7ffffe, 0, 0xbfc8ffdb},
    {"Asin", 0x3a83126f, 0, 0x3a831270},
    {"Asin", 0x3f800000, 0, 0x3fc90fdb},
    {"Asin", 0xbe800000, 0, 0xbe815f4e},
    {"Asin", 0x3f3504f3, 0, 0x3f490fda},
    {"Acos", 0x3f000000, 0, 0x3f860a92},
    {"Acos", 0xbf7ffffe, 0, 0x404907db},
    {"Acos", 0x3a83126f, 0, 0x3fc8ef16},
    {"Acos", 0x3f800000, 0, 0x00000000},
    {"Acos", 0xbe800000, 0, 0x3fe967ae},
    {"Acos", 0x3f3504f3, 0, 0x3f490fdb},
    {"Atan2", 0x3f800000, 0x3f800000, 0x3f490fdb},
    {"Atan2", 0xbf800000, 0xbf800000, 0xc016cbe4},
    {"Atan2", 0x3f000000, 0xc0000000, 0x40396220},
    {"Atan2", 0x40400000, 0x3a83126f, 0x3fc904ee},
    {"Atan2", 0xc0e00000, 0x40000000, 0xbfa57088},
    {"Atan2", 0x40000000, 0x3f000000, 0x3fa9b465},
    {"Atan2", 0x41200000, 0xc0400000, 0x3fee5e4f},
    {"Atan2", 0x3f7ae148, 0x3ca3d70a, 0x3fc67336},
    {"Atan2", 0x3fc00000, 0x42c80000, 0x3c75bdd8},
    {"Atan2", 0xc0000000, 0x40400000, 0xbf168757},
    {"Atan2", 0x40f00000, 0x3eaaaaab, 0x3fc36075},
    {"Atan2", 0x0da24260, 0x0da24260, 0x3f490fdb},
    {"Atan2", 0x7149f2ca, 0x72177617, 0x3ea4bc7e},
    {"Atan2", 0x40400000, 0x40800000, 0x3f24bc7d},
    {"Pow", 0x3f800000, 0x3f800000, 0x3f800000},
    {"Pow", 0x3f000000, 0xc0000000, 0x40800000},
    {"Pow", 0x40400000, 0x3a83126f, 0x3f802405},
    {"Pow", 0x40000000, 0x3f000000, 0x3fb504f3},
    {"Pow", 0x41200000, 0xc0400000, 0x3a83126f},
    {"Pow", 0x3f7ae148, 0x3ca3d70a, 0x3f7fe586},
    {"Pow", 0x3fc00000, 0x42c80000, 0x5cb48ca8},
    {"Pow", 0xc0000000, 0x40400000, 0xc1000000},
    {"Pow", 0x40f00000, 0x3eaaaaab, 0x3ffa8d31},
    {"Pow", 0x0da24260, 0x0da24260, 0x3f800000},
    {"Pow", 0x7149f2ca, 0x72177617, 0x7f800000},
    {"Pow", 0x40400000, 0x40800000, 0x42a20000},
    {"Hypot", 0x3f800000, 0x3f800000, 0x3fb504f3},
    {"Hypot", 0xbf800000, 0xbf800000, 0x3fb504f3},
    {"Hypot", 0x3f000000, 0xc0000000, 0x4003f07b},
    {"Hypot", 0x40400000, 0x3a83126f, 0x40400001},
    {"Hypot", 0xc0e00000, 0x40000000, 0x40e8f6a9},
    {"Hypot", 0x40000000, 0x3f000000, 0x4003f07b},
    {"Hypot", 0x41200000, 0xc0400000, 0x41270b7f},
    {"Hypot", 0x3f7ae148, 0x3ca3d70a, 0x3f7aeea8},
    {"Hypot", 0x3fc00000, 0x42c80000, 0x42c805c2},
    {"Hypot", 0xc0000000, 0x40400000, 0x4066c15a},
    {"Hypot", 0x40f00000, 0x3eaaaaab, 0x40f03ca7},
    {"Hypot", 0x0da24260, 0x0da24260, 0x0de57822},
    {"Hypot", 0x7149f2ca, 0x72177617, 0x721fa77b},
    {"Hypot", 0x40400000, 0x40800000, 0x40a00000},
    // Inputs whose true result lies within a billionth of an ulp of halfway between two floats
    // (found by comparing all 2^32 floats against long double); here the double evaluation ends
    // on the far side of halfway, so these are the rounding any arithmetic difference flips first.
    {"Sin", 0x46199998, 0, 0xbeb1fa5e},
    {"Cos", 0x5f18b878, 0, 0x3f7f14bc},
    {"Acos", 0x328885a3, 0, 0x3fc90fda},
    {"Atan", 0x3d8d6b23, 0, 0x3d8d31c2},
    {"Log", 0x6f31a8ec, 0, 0x42845a88},
    {"Exp2", 0x3b429d37, 0, 0x3f804384},
    {"Log10", 0x120b93dc, 0, 0xc1dad958},
};

TEST(MathsKnownBits, EveryPlatformReturnsTheRecordedBits) {
    for (const KnownBits& k : kKnownBits) {
        const Function& f = Find(k.function);
        // The filled pointer decides the call, so y is converted and passed only to functions of
        // two arguments.
        const float got = f.one ? f.one(FromBits(k.x)) : f.two(FromBits(k.x), FromBits(k.y));
        // Compares bits but prints decimal values, which makes a failing row easier to recognise.
        EXPECT_EQ(Bits(got), k.result) << k.function << "(" << FromBits(k.x) << (f.two ? ", " : "")
                                       << (f.two ? std::to_string(FromBits(k.y)) : "") << ") = " << got;
    }
}

// Floats drawn by bit pattern with integer arithmetic only, the same stream on every platform.
class BitSampler {
public:
    // The seed fixes the whole stream, so a recorded result is tied to it.
    explicit BitSampler(uint64_t seed) : state_(seed) {}
    // A float whose magnitude's bits lie in [lo, hi], negative when `signs` and a coin says so.
    float Draw(float lo, float hi, bool signs) {
        // One draw supplies both parts: the upper 32 bits choose the magnitude and the lowest bit
        // the sign.
        const uint64_t r = Next();
        const uint32_t a = Bits(lo), b = Bits(hi);
        // Neighbouring positive floats have neighbouring bit patterns, so an even draw over the
        // patterns gives each power of two within the range the same share. The + 1 makes hi
        // reachable; for lo equal to hi the remainder is taken by 1 and gives lo. The bounds must
        // not be negative and lo must not exceed hi, or the unsigned difference wraps.
        const uint32_t magnitude = a + static_cast<uint32_t>((r >> 32) % (static_cast<uint64_t>(b - a) + 1));
        // The magnitude comes from bounds that are not negative, so its top bit is clear and can
        // take the sign.
        return FromBits(magnitude | (signs && (r & 1) ? 0x80000000u : 0u));
    }

private:
    uint64_t Next() {
        // Unsigned arithmetic wraps modulo 2^64 by definition, so the sequence is the same with
        // every compiler.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return state_;
    }
    uint64_t state_;
};

// Many more results than the table above, folded into one number (FNV-1a of the result bits):
// sampled evenly over the float patterns of each function's whole domain.
TEST(MathsKnownBits, SampledResultsHashToTheRecordedValue) {
    // The largest finite float and the smallest subnormal, whose pattern is 1. Zero, infinity and
    // NaN are therefore never drawn here; the table of special values covers them.
    constexpr float kMax = 3.4028235e38f, kTiny = 1e-45f;
    struct Domain {
        const char* function;
        float lo, hi;   // of |x|
        float ylo, yhi;  // of |y| for two arguments
    };
    // The bounds for Exp and Exp2 lie just past the points where results overflow to infinity or
    // underflow to zero, so both ends are sampled without spending most draws on them. The order
    // of the rows is part of the recorded hash.
    const Domain domains[] = {
        {"Sin", kTiny, kMax, 0, 0},   {"Cos", kTiny, kMax, 0, 0},   {"Tan", kTiny, kMax, 0, 0},
        {"Asin", kTiny, 1, 0, 0},     {"Acos", kTiny, 1, 0, 0},     {"Atan", kTiny, kMax, 0, 0},
        {"Exp", kTiny, 105, 0, 0},    {"Exp2", kTiny, 151, 0, 0},   {"Log", kTiny, kMax, 0, 0},
        {"Log2", kTiny, kMax, 0, 0},  {"Log10", kTiny, kMax, 0, 0}, {"Cbrt", kTiny, kMax, 0, 0},
        {"Atan2", kTiny, kMax, kTiny, kMax}, {"Pow", kTiny, 1e4f, kTiny, 40}, {"Hypot", kTiny, kMax, kTiny, kMax},
    };
    // One generator and one hash run through all the rows, so a change to the seed, a range, the
    // order or the count alters the final number even when no function has changed.
    BitSampler s(2024);
    uint64_t h = 1469598103934665603ull;
    for (const Domain& d : domains) {
        const Function& f = Find(d.function);
        for (int i = 0; i < kSamples; ++i) {
            // Drawn in a statement of its own, before y. Two draws inside one argument list could
            // be made in either order, and the compiler's choice would change the hash.
            const float x = s.Draw(d.lo, d.hi, true);
            const float r = f.one ? f.one(x) : f.two(x, s.Draw(d.ylo, d.yhi, true));
            const uint32_t bits = Bits(r);
            // Takes the bytes from lowest to highest by shifting, so the hash does not depend on
            // the byte order of the machine.
            for (int k = 0; k < 4; ++k) h = (h ^ ((bits >> (8 * k)) & 0xffu)) * 1099511628211ull;
        }
    }
    // A mismatch prints the new hash in hexadecimal, the form in which the constant is written.
    EXPECT_EQ(h, 0x175acc1af61623feull) << std::hex << h;
}

// A reproducible stream of floats: uniform in [lo, hi), or log-uniform for far-apart bounds.
class Sampler {
public:
    explicit Sampler(uint64_t seed) : state_(seed) {}
    // The scaling is done in double and rounded to float once, at the end.
    float Uniform(float lo, float hi) { return static_cast<float>(lo + (hi - lo) * Unit()); }
    // Draws evenly between the logarithms, so from 1e-3 to 1e3 each factor of ten gets a sixth of
    // the samples. lo must be above zero. It relies on the library's log and exp, whose last bits
    // may differ between platforms, so it suits tests that do not compare against recorded bits.
    float LogUniform(float lo, float hi) {
        const double a = std::log(static_cast<double>(lo)), b = std::log(static_cast<double>(hi));
        return static_cast<float>(std::exp(a + (b - a) * Unit()));
    }

private:
    double Unit() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits are exactly what a double can hold, so the result is exact and at most 1
        // - 2^-53, never 1.
        return static_cast<double>(state_ >> 11) * 0x1p-53;
    }
    uint64_t state_;
};

// Distance of a float result from the long double reference, in units of the float's last place.
double UlpError(float got, long double ref) {
    // 1e9 stands for a wrong kind of result and lies far beyond any limit the tests accept.
    if (std::isnan(ref)) return std::isnan(got) ? 0.0 : 1e9;
    // An infinite reference is met only by an infinity of the same sign.
    if (std::isinf(ref)) return std::isinf(got) && std::signbit(got) == std::signbit(ref) ? 0.0 : 1e9;
    // The long double may still be finite where a float has overflowed. Infinity is then right
    // only if the reference is larger than the largest float.
    if (std::isinf(got)) return std::fabs(ref) > std::numeric_limits<float>::max() ? 0.0 : 1e9;
    int e = 0;
    // frexp has no useful exponent for zero, so a zero reference is measured as if it were the
    // smallest subnormal.
    std::frexp(static_cast<double>(ref == 0 ? 1e-45L : ref), &e);
    // frexp writes the value as m * 2^e with m from 0.5 up to 1, so a float's 24 bits end at 2^(e
    // - 24). For 1.0 e is 1 and the step is 2^-23. Subnormals share the fixed step 2^-149, hence
    // the lower limit.
    const long double ulp = std::ldexp(1.0L, std::max(e - 24, -149));
    return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// One range for one function. With logScale set, lo must be above zero, and mirror is then the way
// to reach negative inputs.
struct AccuracyCase {
    const char* function;
    long double (*reference)(long double);
    float lo, hi;
    bool logScale;  // for positive ranges over many binades; negative inputs mirror when symmetric
    bool mirror;
};

// The game's ranges (angles of a few turns, rotations, easing) and the full float range.
const AccuracyCase kAccuracy[] = {
    {"Sin", sinl, -50.0f, 50.0f, false, false},
    {"Sin", sinl, 1e-8f, 3e38f, true, true},
    {"Cos", cosl, -50.0f, 50.0f, false, false},
    {"Cos", cosl, 1e-8f, 3e38f, true, true},
    {"Tan", tanl, -4.0f, 4.0f, false, false},
    {"Tan", tanl, 1e-8f, 3e38f, true, true},
    {"Asin", asinl, -1.0f, 1.0f, false, false},
    {"Acos", acosl, -1.0f, 1.0f, false, false},
    {"Atan", atanl, -10.0f, 10.0f, false, false},
    {"Atan", atanl, 1e-30f, 3e38f, true, true},
    {"Exp", expl, -103.0f, 88.7f, false, false},
    {"Exp2", exp2l, -149.0f, 127.9f, false, false},
    {"Log", logl, 0.5f, 2.0f, false, false},
    {"Log", logl, 1e-44f, 3e38f, true, false},
    {"Log2", log2l, 1e-44f, 3e38f, true, false},
    {"Log10", log10l, 1e-44f, 3e38f, true, false},
    {"Cbrt", cbrtl, -1000.0f, 1000.0f, false, false},
    {"Cbrt", cbrtl, 1e-44f, 3e38f, true, true},
};

TEST(MathsAccuracy, WithinOneUlpOfLongDoubleOverSampledRanges) {
    // Shared by all rows, so adding a row shifts the samples of those after it. That is harmless
    // here, because each result is judged against its own reference.
    Sampler s(24);
    for (const AccuracyCase& c : kAccuracy) {
        const Function& f = Find(c.function);
        double worst = 0.0;
        float worstX = 0.0f;
        for (int i = 0; i < kSamples; ++i) {
            float x = c.logScale ? s.LogUniform(c.lo, c.hi) : s.Uniform(c.lo, c.hi);
            // Negates every second sample, so half of them test the negative side.
            if (c.mirror && (i & 1)) x = -x;
            // The reference receives the same float, widened without loss, so the error measured
            // is that of the function and not of its input.
            const double e = UlpError(f.one(x), c.reference(x));
            // Keeps the input together with its error, so a failure names the value to try again.
            if (e > worst) worst = e, worstX = x;
        }
        // A correctly rounded result is at most half a unit off; a limit of one also admits the
        // float on the other side of the true value.
        EXPECT_LE(worst, 1.0) << c.function << " at " << worstX;
    }
}

TEST(MathsAccuracy, TwoArgumentFunctionsWithinOneUlp) {
    Sampler s(7);
    double worstAtan2 = 0, worstPow = 0, worstHypot = 0;
    for (int i = 0; i < kSamples; ++i) {
        // The declarators are evaluated from left to right, so y takes the first draw and x the
        // second.
        const float y = s.Uniform(-10, 10), x = s.Uniform(-10, 10);
        worstAtan2 = std::max(worstAtan2, UlpError(M::Atan2(y, x), atan2l(y, x)));
        // The extremes are 1000^12 = 1e36 and its inverse, both inside the normal range of a
        // float, so this pair measures accuracy without overflow.
        const float b = s.LogUniform(1e-3f, 1e3f), p = s.Uniform(-12, 12);
        worstPow = std::max(worstPow, UlpError(M::Pow(b, p), powl(b, p)));
        // The cast to int drops the fraction. A negative base has a real power only for a whole
        // exponent; any other would give NaN.
        const float n = static_cast<float>(static_cast<int>(s.Uniform(-20, 20)));  // negative bases
        // Here 1000^19 = 1e57 exceeds a float, so infinity is accepted where the reference is
        // larger than the largest float.
        worstPow = std::max(worstPow, UlpError(M::Pow(-b, n), powl(-b, n)));
        // The squares reach 1e60 and 1e-60, which a float cannot hold, so squaring in float would
        // fail at both ends. The negated v checks that the sign has no effect.
        const float h = s.LogUniform(1e-30f, 1e30f), v = s.LogUniform(1e-30f, 1e30f);
        worstHypot = std::max(worstHypot, UlpError(M::Hypot(h, -v), hypotl(h, v)));
    }
    EXPECT_LE(worstAtan2, 1.0);
    EXPECT_LE(worstPow, 1.0);
    EXPECT_LE(worstHypot, 1.0);
}

TEST(MathsAccuracy, SinCosGivesTheBitsOfSinAndCos) {
    Sampler s(3);
    for (int i = 0; i < kSamples; ++i) {
        // Alternates between a few turns and nearly the full range, so that both small and huge
        // angles are reduced.
        const float x = (i & 1) ? s.Uniform(-10, 10) : s.LogUniform(1e-6f, 3e38f);
        float sn = 0, cs = 0;
        M::SinCos(x, &sn, &cs);
        // Bit equality and not a tolerance: callers may replace two separate calls with SinCos
        // without changing any result.
        ASSERT_EQ(Bits(sn), Bits(M::Sin(x))) << x;
        ASSERT_EQ(Bits(cs), Bits(M::Cos(x))) << x;
    }
}

// Exact answers the physics and the game lean on: powers of two, pow(1, y) for Bullet's
// undamped bodies, integer powers, exact cubes.
TEST(MathsAccuracy, ExactCasesAreExact) {
    // Covers each power of two that a float can hold, from the smallest subnormal 2^-149 up to
    // 2^127.
    for (int n = -149; n <= 127; ++n) {
        ASSERT_EQ(M::Exp2(static_cast<float>(n)), std::ldexp(1.0f, n)) << n;
        ASSERT_EQ(M::Log2(std::ldexp(1.0f, n)), static_cast<float>(n)) << n;
    }
    EXPECT_EQ(M::Pow(1.0f, 0.02f), 1.0f);
    EXPECT_EQ(M::Pow(0.5f, 0.0f), 1.0f);
    EXPECT_EQ(M::Pow(3.0f, 4.0f), 81.0f);
    // An odd whole exponent keeps the sign of the base: 1 / (-2)^3 = -0.125.
    EXPECT_EQ(M::Pow(-2.0f, -3.0f), -0.125f);
    // Ten million lies below 2^24, so a float holds it exactly and there is no rounding to allow
    // for.
    EXPECT_EQ(M::Pow(10.0f, 7.0f), 1e7f);
    EXPECT_EQ(M::Pow(0.25f, 0.5f), 0.5f);
    // Cbrt accepts negative arguments, where Pow with an exponent of one third gives NaN.
    EXPECT_EQ(M::Cbrt(-27.0f), -3.0f);
    EXPECT_EQ(M::Cbrt(0.125f), 0.5f);
    EXPECT_EQ(M::Log10(1000.0f), 3.0f);
    EXPECT_EQ(M::Hypot(3.0f, 4.0f), 5.0f);
    EXPECT_EQ(M::Exp(0.0f), 1.0f);
    EXPECT_EQ(M::Cos(0.0f), 1.0f);
    EXPECT_EQ(M::Acos(1.0f), 0.0f);
}

// Expected results: a float, or `nan` for the default quiet NaN, or `same` for the argument's own
// bits (signed zeros and infinities passed through).
constexpr uint32_t kNaN = 0x7fc00000u;
// This pattern is itself a NaN but not the default one, so as a marker it cannot be confused with
// kNaN or with 0.
constexpr uint32_t kSame = 0xffffffffu;
constexpr float kInf = std::numeric_limits<float>::infinity();
// The digits are enough to name the floats nearest to pi and its fractions; results are compared
// with them bit for bit.
constexpr float kPi = 3.14159274f, kHalfPi = 1.57079637f, kQuarterPi = 0.785398185f;

struct Special {
    const char* function;
    float x, y;
    float expected;
    uint32_t expectedBits;  // 0: compare `expected` with its sign; kNaN / kSame as above
};
// Some rows depend on rounding. 2^-150 lies halfway between zero and the smallest subnormal, and
// the tie goes to the even side, zero. The literal 16777217.0f has no float of its own and becomes
// 16777216, an even exponent, so the power of -3 is positive infinity. The smallest subnormal
// times the square root of 2 rounds back to itself.
const Special kSpecials[] = {
    {"Sin", -0.0f, 0, 0, kSame},        {"Sin", kInf, 0, 0, kNaN},         {"Sin", -kInf, 0, 0, kNaN},
    {"Cos", -0.0f, 0, 1.0f, 0},         {"Cos", kInf, 0, 0, kNaN},         {"Tan", -0.0f, 0, 0, kSame},
    {"Tan", kInf, 0, 0, kNaN},          {"Asin", -0.0f, 0, 0, kSame},      {"Asin", 1.0000001f, 0, 0, kNaN},
    {"Asin", -1.0f, 0, -kHalfPi, 0},    {"Acos", -1.0f, 0, kPi, 0},        {"Acos", 2.0f, 0, 0, kNaN},
    {"Acos", -0.0f, 0, kHalfPi, 0},     {"Atan", -0.0f, 0, 0, kSame},      {"Atan", kInf, 0, kHalfPi, 0},
    {"Atan", -kInf, 0, -kHalfPi, 0},    {"Exp", -kInf, 0, 0.0f, 0},        {"Exp", kInf, 0, 0, kSame},
    {"Exp", 89.0f, 0, kInf, 0},         {"Exp", -104.0f, 0, 0.0f, 0},      {"Exp2", 128.0f, 0, kInf, 0},
    {"Exp2", -150.0f, 0, 0.0f, 0},      {"Exp2", -149.0f, 0, 1e-45f, 0},   {"Exp2", -kInf, 0, 0.0f, 0},
    {"Log", 0.0f, 0, -kInf, 0},         {"Log", -0.0f, 0, -kInf, 0},       {"Log", -1.0f, 0, 0, kNaN},
    {"Log", kInf, 0, 0, kSame},         {"Log", -kInf, 0, 0, kNaN},        {"Log", 1.0f, 0, 0.0f, 0},
    {"Log2", 1e-45f, 0, -149.0f, 0},    {"Log10", 0.0f, 0, -kInf, 0},      {"Cbrt", -0.0f, 0, 0, kSame},
    {"Cbrt", -kInf, 0, 0, kSame},       {"Atan2", 0.0f, 0.0f, 0.0f, 0},    {"Atan2", -0.0f, 0.0f, -0.0f, 0},
    {"Atan2", 0.0f, -0.0f, kPi, 0},     {"Atan2", -0.0f, -0.0f, -kPi, 0},  {"Atan2", 0.0f, -3.0f, kPi, 0},
    {"Atan2", -0.0f, -3.0f, -kPi, 0},   {"Atan2", 2.0f, 0.0f, kHalfPi, 0}, {"Atan2", -2.0f, -0.0f, -kHalfPi, 0},
    {"Atan2", kInf, kInf, kQuarterPi, 0}, {"Atan2", -kInf, -kInf, -2.3561945f, 0},
    {"Atan2", 5.0f, kInf, 0.0f, 0},     {"Atan2", -5.0f, -kInf, -kPi, 0},  {"Atan2", kInf, -1.0f, kHalfPi, 0},
    {"Pow", 0.0f, -1.0f, kInf, 0},      {"Pow", -0.0f, -1.0f, -kInf, 0},   {"Pow", -0.0f, -2.0f, kInf, 0},
    {"Pow", -0.0f, 3.0f, -0.0f, 0},     {"Pow", -0.0f, 0.5f, 0.0f, 0},     {"Pow", -1.0f, kInf, 1.0f, 0},
    {"Pow", 0.5f, kInf, 0.0f, 0},       {"Pow", 0.5f, -kInf, kInf, 0},     {"Pow", 2.0f, -kInf, 0.0f, 0},
    {"Pow", -kInf, 3.0f, -kInf, 0},     {"Pow", -kInf, -3.0f, -0.0f, 0},   {"Pow", -kInf, 2.0f, kInf, 0},
    {"Pow", kInf, -0.5f, 0.0f, 0},      {"Pow", -8.0f, 1.0f / 3, 0, kNaN}, {"Pow", 2.0f, 128.0f, kInf, 0},
    {"Pow", 2.0f, -150.0f, 0.0f, 0},    {"Pow", -3.0f, 16777217.0f, kInf, 0},
    {"Hypot", kInf, 1.0f, kInf, 0},     {"Hypot", -kInf, 0.0f, kInf, 0},   {"Hypot", 3e38f, 3e38f, kInf, 0},
    {"Hypot", 1e-45f, 1e-45f, 1e-45f, 0},
};

TEST(MathsSpecialValues, FollowTheCStandard) {
    for (const Special& c : kSpecials) {
        const Function& f = Find(c.function);
        const float got = f.one ? f.one(c.x) : f.two(c.x, c.y);
        const std::string what = std::string(c.function) + "(" + std::to_string(c.x) + (f.two ? ", " + std::to_string(c.y) : "") + ")";
        // The markers are tested first, because in those rows the expected field is only a filler.
        if (c.expectedBits == kNaN) {
            EXPECT_EQ(Bits(got), kNaN) << what;
        } else if (c.expectedBits == kSame) {
            EXPECT_EQ(Bits(got), Bits(c.x)) << what;
        } else {
            // Compares bits, so that -0.0 and 0.0 count as different results, as the rows for
            // Atan2 and Pow require.
            EXPECT_EQ(Bits(got), Bits(c.expected)) << what << " = " << got;
        }
    }
}

TEST(MathsSpecialValues, ANaNArgumentComesBackQuietWithItsPayload) {
    // The highest fraction bit tells the two kinds apart: 0xff800123 with 0x00400000 added is
    // 0xffc00123, the quiet NaN with the same sign and payload.
    const float signalling = FromBits(0xff800123u);  // negative, payload 0x123
    const float quiet = FromBits(0xffc00123u);
    for (const Function& f : kFunctions) {
        if (f.one) {
            EXPECT_EQ(Bits(f.one(signalling)), Bits(quiet)) << f.name;
        } else {
            // The other argument is 0.5 because it is an ordinary number for all of these
            // functions; an exponent of 0 or a base of 1 would make Pow return 1.
            EXPECT_EQ(Bits(f.two(signalling, 0.5f)), Bits(quiet)) << f.name;
            EXPECT_EQ(Bits(f.two(0.5f, signalling)), Bits(quiet)) << f.name;
        }
    }
    // Where the standard fixes a number even for a NaN on the other side.
    EXPECT_EQ(M::Pow(signalling, 0.0f), 1.0f);
    EXPECT_EQ(M::Pow(1.0f, signalling), 1.0f);
    // An infinite side makes the length infinite whatever the other side is, so here infinity wins
    // over NaN.
    EXPECT_EQ(M::Hypot(signalling, -kInf), kInf);
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Shared libraries (Bullet among them) look up sinf and friends in the global scope, where the
// program comes first: each name must find the program's own definition, not libm's.
TEST(MathsSymbols, TheProcessBindsTheCNamesToTheEngine) {
    // RTLD_NOLOAD returns a handle only if libm is already in the process, so the test compares
    // against the copy in use and does not bring one in. It still takes a reference, which dlclose
    // gives back.
    void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libm, nullptr);
    const char* names[] = {"sinf", "cosf", "sincosf", "tanf", "asinf", "acosf", "atanf", "atan2f",
                           "expf", "exp2f", "logf", "log2f", "log10f", "powf", "cbrtf", "hypotf"};
    for (const char* name : names) {
        // Searches the global scope in load order, the program first. dlsym sees only dynamic
        // symbols, so the program must export these names for the lookup to find them.
        void* global = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(global, nullptr) << name;
        // Differing from libm's address is not enough, as some other library could define the
        // name; the check of the load address below settles whose it is.
        EXPECT_NE(global, dlsym(libm, name)) << name << " still binds to libm";
        Dl_info info{};
        ASSERT_NE(dladdr(global, &info), 0) << name;
        Dl_info program{};
        // FromBits is compiled into this program, so the base address found for it is the
        // program's own.
        ASSERT_NE(dladdr(reinterpret_cast<void*>(&FromBits), &program), 0);
        EXPECT_EQ(info.dli_fbase, program.dli_fbase) << name << " is defined in " << info.dli_fname;
    }
    dlclose(libm);
    // Local pointers that hide the C functions of the same name, so the calls below go to the
    // addresses found by the lookup.
    auto sinf = reinterpret_cast<float (*)(float)>(dlsym(RTLD_DEFAULT, "sinf"));
    auto powf = reinterpret_cast<float (*)(float, float)>(dlsym(RTLD_DEFAULT, "powf"));
    // Calls through the C names and asks for the bits of the engine's functions, which shows that
    // the exported names lead to the same arithmetic.
    EXPECT_EQ(Bits(sinf(1e10f)), Bits(M::Sin(1e10f)));
    EXPECT_EQ(Bits(powf(0.98f, 0.02f)), Bits(M::Pow(0.98f, 0.02f)));
}
#endif

}  // namespace
