// Elementary float functions evaluated in double precision with range reduction and truncated
// Taylor series, rounded once to float. Only IEEE-754 basic operations and integer arithmetic.
#include "Engine/Maths/Maths.h"

#include <cstdint>
#include <cstring>

#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "Engine/Maths needs float and double arithmetic without excess precision (SSE2, wasm, NEON)"
#endif

namespace Engine::Maths {
namespace {

uint32_t Bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
float FloatFromBits(uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}
uint64_t Bits(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
double DoubleFromBits(uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

bool IsNaN(float x) { return (Bits(x) & 0x7fffffffu) > 0x7f800000u; }
bool IsInf(float x) { return (Bits(x) & 0x7fffffffu) == 0x7f800000u; }
bool SignBit(float x) { return (Bits(x) >> 31) != 0; }
float Abs(float x) { return FloatFromBits(Bits(x) & 0x7fffffffu); }
// The NaN argument with its quiet bit set: the same bits on every platform, unlike x + x.
float Quiet(float x) { return FloatFromBits(Bits(x) | 0x00400000u); }
float Invalid() { return FloatFromBits(0x7fc00000u); }
float Infinity() { return FloatFromBits(0x7f800000u); }

double Sqrt(double x) { return __builtin_sqrt(x); }  // correctly rounded by IEEE-754

// Nearest integer, halves away from zero; |t| < 2^62.
double RoundToInteger(double t) {
    return static_cast<double>(static_cast<int64_t>(t >= 0.0 ? t + 0.5 : t - 0.5));
}
// v * 2^n for |n| <= 1022 (the float range needs far less).
double ScaleByPowerOfTwo(double v, int n) {
    return v * DoubleFromBits(static_cast<uint64_t>(n + 1023) << 52);
}

constexpr double Pi = 0x1.921fb54442d18p+1;
constexpr double PiOver2 = 0x1.921fb54442d18p+0;
constexpr double PiOver4 = 0x1.921fb54442d18p-1;
constexpr double ThreePiOver4 = 0x1.2d97c7f3321d2p+1;
constexpr double PiOver6 = 0x1.0c152382d7366p-1;
constexpr double Sqrt3 = 0x1.bb67ae8584caap+0;
constexpr double TanPiOver12 = 0x1.126145e9ecd56p-2;  // 2 - sqrt(3)
constexpr double Sqrt2 = 0x1.6a09e667f3bcdp+0;
constexpr double Ln2 = 0x1.62e42fefa39efp-1;
constexpr double Log2E = 0x1.71547652b82fep+0;
constexpr double Log10Of2 = 0x1.34413509f79ffp-2;
constexpr double Log10E = 0x1.bcb7b1526e50ep-2;
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;

// pi/2 in three parts: the first two have 33 significant bits, so n * part is exact for n < 2^20.
constexpr double PiOver2Part1 = 0x1.921fb54400000p+0;
constexpr double PiOver2Part2 = 0x1.0b4611a600000p-34;
constexpr double PiOver2Part3 = 0x1.3198a2e037073p-69;
// ln 2 in two parts: n * part 1 is exact for |n| < 2^12.
constexpr double Ln2Part1 = 0x1.62e42fefa2000p-1;
constexpr double Ln2Part2 = 0x1.9ef35793c7673p-41;

// The binary digits of 2/pi after the point, behind one word of zeros (the digits before it).
constexpr uint32_t TwoOverPiBits[] = {0x00000000, 0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0,
                                      0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561, 0xb7246e3a,
                                      0x424dd2e0};

// sin r and cos r for |r| <= pi/4 + a little: Taylor series to r^15 and r^16 (the next terms are
// below 2^-53 relative).
double SinKernel(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 6 +
        z * (1.0 / 120 +
             z * (-1.0 / 5040 +
                  z * (1.0 / 362880 +
                       z * (-1.0 / 39916800 + z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0))))));
    return r + r * z * p;
}
double CosKernel(double r) {
    const double z = r * r;
    return 1.0 +
           z * (-0.5 +
                z * (1.0 / 24 +
                     z * (-1.0 / 720 +
                          z * (1.0 / 40320 +
                               z * (-1.0 / 3628800 +
                                    z * (1.0 / 479001600.0 +
                                         z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0))))))));
}

struct Reduced {
    double r;       // |x| - quadrant * pi/2, about within ±pi/4
    int quadrant;   // modulo 4
};

// |x| = quadrant * pi/2 + r for finite x >= 0.
Reduced ReduceQuarterTurns(float ax) {
    const double x = ax;
    if (x <= PiOver4) return {x, 0};
    if (ax < 0x1p20f) {
        // Cody and Waite: the first two products are exact and the differences lose nothing.
        const double n = RoundToInteger(x * TwoOverPi);
        const double r = ((x - n * PiOver2Part1) - n * PiOver2Part2) - n * PiOver2Part3;
        return {r, static_cast<int>(static_cast<int64_t>(n) & 3)};
    }
    // Payne and Hanek: x = m * 2^e with a 24-bit integer m. Digits of 2/pi worth 4 or more after
    // multiplying by x add whole turns and are skipped; 96 digits from there give x * 2/pi mod 4
    // with 94 bits after the point.
    const uint32_t bits = Bits(ax);
    const int e = static_cast<int>(bits >> 23) - 150;
    const uint64_t m = (bits & 0x7fffffu) | 0x800000u;
    const int first = e + 30;  // index of digit e - 1 in TwoOverPiBits (digit 1 is bit 32)
    const int word = first >> 5;
    const int shift = first & 31;
    auto window = [&](int k) {
        const uint64_t pair = (static_cast<uint64_t>(TwoOverPiBits[word + k]) << 32) | TwoOverPiBits[word + k + 1];
        return static_cast<uint32_t>(pair >> (32 - shift));
    };
    const uint64_t p0 = m * window(2);
    const uint64_t p1 = m * window(1) + (p0 >> 32);
    const uint64_t p2 = m * window(0) + (p1 >> 32);
    const uint32_t lo = static_cast<uint32_t>(p0), mid = static_cast<uint32_t>(p1), hi = static_cast<uint32_t>(p2);
    // The 94 fraction bits: the top 64 in f, the last 30 in rest. A fraction of a half or more
    // counts as the next quadrant minus the remainder.
    const uint64_t f = (static_cast<uint64_t>(hi & 0x3fffffffu) << 34) | (static_cast<uint64_t>(mid) << 2) | (lo >> 30);
    const uint32_t rest = lo & 0x3fffffffu;
    const int quadrant = static_cast<int>((hi >> 30) + (f >> 63)) & 3;
    const double fraction = static_cast<double>(static_cast<int64_t>(f)) + static_cast<double>(rest) * 0x1p-30;
    return {fraction * 0x1.921fb54442d18p-64, quadrant};  // times pi/2 / 2^64
}

// sin and cos of a finite x in double before the final rounding.
void SinCosDouble(float x, double* s, double* c) {
    const Reduced red = ReduceQuarterTurns(Abs(x));
    const double sr = SinKernel(red.r), cr = CosKernel(red.r);
    switch (red.quadrant) {
        case 0: *s = sr, *c = cr; break;
        case 1: *s = cr, *c = -sr; break;
        case 2: *s = -sr, *c = -cr; break;
        default: *s = -cr, *c = sr; break;
    }
    if (SignBit(x)) *s = -*s;
}

// One of sin and cos of a finite x, from the same kernels as SinCosDouble.
double SinOrCosDouble(float x, bool wantCos) {
    const Reduced red = ReduceQuarterTurns(Abs(x));
    const int quadrant = (red.quadrant + (wantCos ? 1 : 0)) & 3;  // cos x = sin(x + pi/2) for x >= 0
    const double v = (quadrant & 1) ? CosKernel(red.r) : SinKernel(red.r);
    const double signedV = quadrant >= 2 ? -v : v;
    return !wantCos && SignBit(x) ? -signedV : signedV;
}

// atan v for |v| <= tan(pi/12): Taylor series to v^29 (the next term is below 2^-60 relative).
constexpr double AtanSeries[] = {-1.0 / 3,  1.0 / 5,  -1.0 / 7,  1.0 / 9,  -1.0 / 11, 1.0 / 13, -1.0 / 15,
                                 1.0 / 17,  -1.0 / 19, 1.0 / 21, -1.0 / 23, 1.0 / 25, -1.0 / 27, 1.0 / 29};
double AtanKernel(double v) {
    const double z = v * v;
    double p = AtanSeries[13];
    for (int k = 12; k >= 0; --k) p = AtanSeries[k] + z * p;
    return v + v * z * p;
}

// atan t for t >= 0 (including +inf): atan t = pi/2 - atan(1/t) above 1, and
// atan t = pi/6 + atan((t*sqrt3 - 1) / (t + sqrt3)) above tan(pi/12).
double AtanPositive(double t) {
    const bool inverted = t > 1.0;
    if (inverted) t = 1.0 / t;
    const double a = t > TanPiOver12 ? PiOver6 + AtanKernel((t * Sqrt3 - 1.0) / (t + Sqrt3)) : AtanKernel(t);
    return inverted ? PiOver2 - a : a;
}

// e^r for |r| <= ln2/2 + a little: Taylor series to r^13 (1/k! for k = 1..13).
constexpr double ExpSeries[] = {1.0,
                                1.0 / 2,
                                1.0 / 6,
                                1.0 / 24,
                                1.0 / 120,
                                1.0 / 720,
                                1.0 / 5040,
                                1.0 / 40320,
                                1.0 / 362880,
                                1.0 / 3628800,
                                1.0 / 39916800,
                                1.0 / 479001600,
                                1.0 / 6227020800.0};
double ExpKernel(double r) {
    double p = ExpSeries[12];
    for (int k = 11; k >= 0; --k) p = ExpSeries[k] + r * p;
    return 1.0 + r * p;
}

// 2^t for |t| <= 200.
double Exp2Double(double t) {
    const double n = RoundToInteger(t);
    return ScaleByPowerOfTwo(ExpKernel((t - n) * Ln2), static_cast<int>(n));
}

// 1/3, 1/5, ..., 1/23: the odd series of atanh.
constexpr double LogSeries[] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11, 1.0 / 13,
                                1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23};

// v = 2^k * m with m in [sqrt(1/2), sqrt(2)); returns k and sets ln m, for finite v > 0 that is
// normal as a double (every positive float is).
int LogParts(double v, double* lnM) {
    const uint64_t bits = Bits(v);
    int k = static_cast<int>(bits >> 52) - 1023;
    double m = DoubleFromBits((bits & 0xfffffffffffffull) | 0x3ff0000000000000ull);
    if (m > Sqrt2) {
        m *= 0.5;
        k += 1;
    }
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172: series to s^23.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double p = LogSeries[10];
    for (int j = 9; j >= 0; --j) p = LogSeries[j] + z * p;
    *lnM = 2.0 * s + 2.0 * s * z * p;
    return k;
}

double Log2Double(double v) {
    double lnM;
    const int k = LogParts(v, &lnM);
    return static_cast<double>(k) + lnM * Log2E;
}

// 0 for a non-integer, 1 for an odd integer, 2 for an even integer (finite, non-zero y).
int IntegerClass(float y) {
    const uint32_t bits = Bits(y) & 0x7fffffffu;
    const int exponent = static_cast<int>(bits >> 23) - 127;
    if (exponent < 0) return 0;
    if (exponent >= 24) return 2;
    const uint32_t m = (bits & 0x7fffffu) | 0x800000u;
    const int fractionBits = 23 - exponent;
    if (fractionBits > 0 && (m & ((1u << fractionBits) - 1u)) != 0) return 0;
    return ((m >> fractionBits) & 1u) ? 1 : 2;
}

// Domain checks shared by the logarithms; true when `out` holds the answer.
bool LogSpecial(float x, float* out) {
    if (IsNaN(x)) return *out = Quiet(x), true;
    if (x == 0.0f) return *out = -Infinity(), true;
    if (x < 0.0f) return *out = Invalid(), true;
    if (IsInf(x)) return *out = x, true;
    return false;
}

}  // namespace

void SinCos(float x, float* sinOut, float* cosOut) {
    if (IsNaN(x)) {
        *sinOut = *cosOut = Quiet(x);
        return;
    }
    if (IsInf(x)) {
        *sinOut = *cosOut = Invalid();
        return;
    }
    double s, c;
    SinCosDouble(x, &s, &c);
    *sinOut = static_cast<float>(s);
    *cosOut = static_cast<float>(c);
}

float Sin(float x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsInf(x)) return Invalid();
    return static_cast<float>(SinOrCosDouble(x, false));
}

float Cos(float x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsInf(x)) return Invalid();
    return static_cast<float>(SinOrCosDouble(x, true));
}

float Tan(float x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsInf(x)) return Invalid();
    const Reduced red = ReduceQuarterTurns(Abs(x));
    const double sr = SinKernel(red.r), cr = CosKernel(red.r);
    const double t = (red.quadrant & 1) ? -cr / sr : sr / cr;
    return static_cast<float>(SignBit(x) ? -t : t);
}

float Atan(float x) {
    if (IsNaN(x)) return Quiet(x);
    const double a = AtanPositive(static_cast<double>(Abs(x)));
    return static_cast<float>(SignBit(x) ? -a : a);
}

float Atan2(float y, float x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsNaN(y)) return Quiet(y);
    const double ay = Abs(y), ax = Abs(x);
    double a;
    if (IsInf(x) && IsInf(y)) {
        a = SignBit(x) ? ThreePiOver4 : PiOver4;
    } else if (IsInf(x) || y == 0.0f) {
        a = SignBit(x) ? Pi : 0.0;  // atan2(±0, ±0) too
    } else if (IsInf(y) || x == 0.0f) {
        a = PiOver2;
    } else {
        a = AtanPositive(ay / ax);
        if (SignBit(x)) a = Pi - a;
    }
    return static_cast<float>(SignBit(y) ? -a : a);
}

float Asin(float x) {
    if (IsNaN(x)) return Quiet(x);
    const double a = Abs(x);
    if (a > 1.0) return Invalid();
    // asin a = atan(a / sqrt(1 - a^2)); (1 - a)(1 + a) keeps the digits near a = 1.
    const double r = AtanPositive(a / Sqrt((1.0 - a) * (1.0 + a)));
    return static_cast<float>(SignBit(x) ? -r : r);
}

float Acos(float x) {
    if (IsNaN(x)) return Quiet(x);
    const double a = Abs(x);
    if (a > 1.0) return Invalid();
    const double r = AtanPositive(Sqrt((1.0 - a) * (1.0 + a)) / a);  // a = 0 gives +inf: pi/2
    return static_cast<float>(x < 0.0f ? Pi - r : r);
}

float Exp(float x) {
    if (IsNaN(x)) return Quiet(x);
    if (x > 100.0f) return Infinity();
    if (x < -110.0f) return 0.0f;
    // x = n ln2 + r with |r| <= ln2/2; both parts of n ln2 subtract without loss.
    const double xd = x;
    const double n = RoundToInteger(xd * Log2E);
    const double r = (xd - n * Ln2Part1) - n * Ln2Part2;
    return static_cast<float>(ScaleByPowerOfTwo(ExpKernel(r), static_cast<int>(n)));
}

float Exp2(float x) {
    if (IsNaN(x)) return Quiet(x);
    if (x >= 128.0f) return Infinity();
    if (x < -151.0f) return 0.0f;
    return static_cast<float>(Exp2Double(x));
}

float Log(float x) {
    float special;
    if (LogSpecial(x, &special)) return special;
    double lnM;
    const int k = LogParts(x, &lnM);
    return static_cast<float>(static_cast<double>(k) * Ln2 + lnM);
}

float Log2(float x) {
    float special;
    if (LogSpecial(x, &special)) return special;
    return static_cast<float>(Log2Double(x));
}

float Log10(float x) {
    float special;
    if (LogSpecial(x, &special)) return special;
    double lnM;
    const int k = LogParts(x, &lnM);
    return static_cast<float>(static_cast<double>(k) * Log10Of2 + lnM * Log10E);
}

float Pow(float x, float y) {
    if (y == 0.0f || x == 1.0f) return 1.0f;  // even for a NaN on the other side
    if (IsNaN(x)) return Quiet(x);
    if (IsNaN(y)) return Quiet(y);
    const int yClass = IsInf(y) ? 2 : IntegerClass(y);
    const bool oddPower = yClass == 1;
    if (x == 0.0f) {
        const bool negative = SignBit(x) && oddPower;
        const float magnitude = y < 0.0f ? Infinity() : 0.0f;
        return negative ? -magnitude : magnitude;
    }
    if (IsInf(y)) {
        const float ax = Abs(x);
        if (ax == 1.0f) return 1.0f;
        return (ax > 1.0f) == (y > 0.0f) ? Infinity() : 0.0f;
    }
    if (IsInf(x)) {
        const float magnitude = y > 0.0f ? Infinity() : 0.0f;
        return SignBit(x) && oddPower ? -magnitude : magnitude;
    }
    if (x < 0.0f && yClass == 0) return Invalid();
    // |x|^y = 2^(y log2 |x|): the logarithm carries about 2^-52 relative error, far below what
    // rounding to float can see for any finite result.
    const double t = static_cast<double>(y) * Log2Double(Abs(x));
    float r;
    if (t > 200.0) {
        r = Infinity();
    } else if (t < -200.0) {
        r = 0.0f;
    } else {
        r = static_cast<float>(Exp2Double(t));
    }
    return x < 0.0f && oddPower ? -r : r;
}

float Cbrt(float x) {
    if (IsNaN(x)) return Quiet(x);
    if (x == 0.0f || IsInf(x)) return x;
    // |x| = 2^(3q) * v with v in [1, 8); Newton's method on y^3 = v from a chord guess.
    const uint64_t bits = Bits(static_cast<double>(Abs(x)));
    const int k = static_cast<int>(bits >> 52) - 1023;
    const int q = k >= 0 ? k / 3 : -((2 - k) / 3);
    const double m = DoubleFromBits((bits & 0xfffffffffffffull) | 0x3ff0000000000000ull);
    const double v = ScaleByPowerOfTwo(m, k - 3 * q);
    double y = 1.0 + (v - 1.0) / 7.0;
    for (int i = 0; i < 6; ++i) y = y - (y - v / (y * y)) / 3.0;
    const double r = ScaleByPowerOfTwo(y, q);
    return static_cast<float>(SignBit(x) ? -r : r);
}

float Hypot(float x, float y) {
    if (IsInf(x) || IsInf(y)) return Infinity();
    if (IsNaN(x)) return Quiet(x);
    if (IsNaN(y)) return Quiet(y);
    const double xd = x, yd = y;
    return static_cast<float>(Sqrt(xd * xd + yd * yd));  // the squares are exact in double
}

}  // namespace Engine::Maths
