// The C-library spelling of floating-point numbers (the web build's, where the standard library
// has no floating-point to_chars/from_chars) cross-checked against the standard functions here.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "Engine/Core/CharConv.h"

using namespace Engine;

namespace {

// Checks CharConvDetail's ToChars and FromChars using std::to_chars and std::from_chars as the
// reference, so expected results are computed rather than written out. Standard and Fallback spell
// one value by the two routes for the tests to compare as text. Parsing is compared by error,
// consumed length and value, and the last test covers a buffer that is too small.
template <class T>
std::string Standard(T v) {
    char buf[128];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The value is widened to double, so the flag must say it began as a float: 0.1f widened is
// 0.10000000149011612, yet its shortest float text is 0.1.
template <class T>
std::string Fallback(T v) {
    char buf[128];
    auto r = CharConvDetail::ToChars(buf, buf + sizeof buf, static_cast<double>(v), std::is_same_v<T, float>);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

}  // namespace

TEST(CharConv, ShortestTextMatchesTheStandardLibrary) {
    const double table[] = {0.0, -0.0, 1.0, -1.5, 0.1, 0.2, 1.0 / 3.0, 30, 100000, 123456, 1e20, 1e21, 1e-5,
                            0.0001, 0.001, 5e-324, 1.7976931348623157e308, 2.5e-7, 1234.5678, 9007199254740993.0,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double v : table) {
        EXPECT_EQ(Fallback(v), Standard(v)) << v;
        EXPECT_EQ(Fallback(static_cast<float>(v)), Standard(static_cast<float>(v))) << v;
    }
    // Bit patterns across the whole range, both types.
    std::mt19937_64 rng(7);
    // The generator's fixed seed repeats the same patterns on every run, so a reported failure can
    // be reproduced.
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Takes bits 17 to 48 of the same draw as the float's pattern.
        uint32_t fbits = static_cast<uint32_t>(bits >> 17);
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        if (!std::isnan(d)) {
            ASSERT_EQ(Fallback(d), Standard(d)) << bits;
        }
        if (!std::isnan(f)) {
            ASSERT_EQ(Fallback(f), Standard(f)) << fbits;
        }
    }
}

TEST(CharConv, ParsingAcceptsWhatTheStandardLibraryAccepts) {
    // Text, then what std::from_chars makes of it: consumed length and error.
    const char* table[] = {"1.5", "-2", "0", "-0", ".5", "5.", "1e3", "1e", "1e+", "1.5abc", "+1", " 1", "-", "",
                           "0x10", "-0x1p3", "inf", "-inf", "infinity", "nan", "NaN", "1e999", "-1e999", "1e-999",
                           "abc", "--1", "3.4028235e38", "1e39"};
    for (const char* text : table) {
        const char* end = text + std::strlen(text);
        double want = -7, got = -7;
        auto w = std::from_chars(text, end, want);
        auto g = CharConvDetail::FromChars(text, end, got);
        EXPECT_EQ(g.ec, w.ec) << '"' << text << '"';
        EXPECT_EQ(g.ptr - text, w.ptr - text) << '"' << text << '"';
        // Values are compared only after a successful parse, and NaN is left out because it never
        // equals itself; its error and length are still checked above.
        if (w.ec == std::errc() && !std::isnan(want)) {
            EXPECT_EQ(got, want) << '"' << text << '"';
        }
        // Float needs its own pass because its range is narrower: 1e39 parses as a double but is
        // out of range here.
        float wantF = -7, gotF = -7;
        auto wf = std::from_chars(text, end, wantF);
        auto gf = CharConvDetail::FromChars(text, end, gotF);
        EXPECT_EQ(gf.ec, wf.ec) << "float \"" << text << '"';
        EXPECT_EQ(gf.ptr - text, wf.ptr - text) << "float \"" << text << '"';
        if (wf.ec == std::errc() && !std::isnan(wantF)) {
            EXPECT_EQ(gotF, wantF) << "float \"" << text << '"';
        }
    }
}

TEST(CharConv, ShortBufferIsReported) {
    char buf[3];
    // The text 1234.5 needs six characters and the buffer holds three, so the end pointer comes
    // back with the error.
    auto r = CharConvDetail::ToChars(buf, buf + sizeof buf, 1234.5, false);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buf + sizeof buf);
}
