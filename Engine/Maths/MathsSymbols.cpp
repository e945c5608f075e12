// The C library's float function names, answered by Engine::Maths. Every program links this file
// whole (cmake/DeterministicMaths.cmake), so its definitions take the place of the C library's for
// all callers in the process: our code, the standard library's float overloads and the prebuilt
// Bullet libraries, whose calls bind to the program's own symbols before libm's.
// Deliberately includes no C headers: their declarations would clash with these definitions.
#include "Engine/Maths/Maths.h"

namespace M = Engine::Maths;

extern "C" {
float sinf(float x) { return M::Sin(x); }
float cosf(float x) { return M::Cos(x); }
void sincosf(float x, float* s, float* c) { M::SinCos(x, s, c); }
float tanf(float x) { return M::Tan(x); }
float asinf(float x) { return M::Asin(x); }
float acosf(float x) { return M::Acos(x); }
float atanf(float x) { return M::Atan(x); }
float atan2f(float y, float x) { return M::Atan2(y, x); }
float expf(float x) { return M::Exp(x); }
float exp2f(float x) { return M::Exp2(x); }
float logf(float x) { return M::Log(x); }
float log2f(float x) { return M::Log2(x); }
float log10f(float x) { return M::Log10(x); }
float powf(float x, float y) { return M::Pow(x, y); }
float cbrtf(float x) { return M::Cbrt(x); }
float hypotf(float x, float y) { return M::Hypot(x, y); }
}
