// The engine's own elementary functions: the same bits on every IEEE-754 platform.
// C libraries disagree in the last bit of sinf, cosf, powf and friends, and one differing bit in a
// body's rotation makes a whole run diverge. These functions use only IEEE +, -, *, /, sqrt and
// integer operations (no long double, no fused multiply-add, no library calls), so wherever they
// are compiled with -ffp-contract=off they return identical results. Each works in double
// precision and rounds once to float: results are within 1 ulp of the true value and almost
// always the correctly rounded one, so constants a compiler folds at build time agree too.
//
// MathsSymbols.cpp defines the C names (sinf, cosf, sincosf, powf, ...) with these bodies, and
// every program links it whole, so Bullet and the standard library's float overloads call them.
// Depends on nothing.
//
// Special values follow C99 Annex F: ±0 keep their sign where the function is odd, infinities
// and NaN give the standard results, a NaN argument comes back quieted (same payload) and an
// invalid operation (sin of infinity, log of a negative number) gives the default quiet NaN.
#pragma once

namespace Engine::Maths {

float Sin(float x);
float Cos(float x);
// Both at once, bit-identical to Sin(x) and Cos(x).
void SinCos(float x, float* sinOut, float* cosOut);
float Tan(float x);
float Asin(float x);
float Acos(float x);
float Atan(float x);
float Atan2(float y, float x);
float Exp(float x);
float Exp2(float x);
float Log(float x);
float Log2(float x);
float Log10(float x);
float Pow(float x, float y);
float Cbrt(float x);
float Hypot(float x, float y);

}  // namespace Engine::Maths
