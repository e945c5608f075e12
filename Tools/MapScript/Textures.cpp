/*
 * Generates the map's textures in code and writes them as PNG files: road, pavement, grass,
 * facades and shop signs. Each picture is painted in memory through Image, with Speckle for the
 * grainy grounds and DrawText for the signs, and then passed to Write. The noise comes from a hash
 * of position and seed, so repeated runs paint the same pixels. A failed write doesn't stop the
 * rest; it only turns the final result false.
 */
#include "Tools/MapScript/Textures.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_easy_font.h>

namespace Mirth::Tools {

namespace {

// Four bytes per pixel in the order red, green, blue, alpha, rows from the top, starting as opaque
// white.
struct Image {
    int w, h;
    std::vector<std::uint8_t> px;
    Image(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_ * h_ * 4), 255) {}
    void Set(int x, int y, unsigned rgb, std::uint8_t a = 255) {
        // Points outside are dropped, so shapes and text wider than the image are clipped.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
        p[0] = (rgb >> 16) & 255;
        p[1] = (rgb >> 8) & 255;
        p[2] = rgb & 255;
        p[3] = a;
    }
    // The end coordinates are exclusive: 3 to 7 paints columns 3, 4, 5 and 6.
    void Fill(int x0, int y0, int x1, int y1, unsigned rgb) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, rgb);
    }
};

// A tiny deterministic hash for speckles (no global random state).
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Unsigned arithmetic wraps round by definition, so overflow here is intended and gives the
    // same value everywhere.
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Each channel is shifted and clamped by itself, so none can spill into its neighbour: 0xF4E3C1
// with -50 becomes 0xC2B18F.
unsigned Shade(unsigned rgb, int delta) {
    auto c = [&](int s) {
        int v = static_cast<int>((rgb >> s) & 255) + delta;
        return static_cast<unsigned>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    return (c(16) << 16) | (c(8) << 8) | c(0);
}

void Speckle(Image& img, unsigned base, int amount, std::uint32_t seed) {
    // An amount of 6 takes the hash modulo 13 and subtracts 6, giving -6 to 6. The three channels
    // share the shift, so brightness varies rather than hue.
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            img.Set(x, y, Shade(base, static_cast<int>(Hash(x, y, seed) % (2 * amount + 1)) - amount));
}

constexpr unsigned kAsphalt = 0x4A4D52;
constexpr unsigned kPaint = 0xF2F2EA;

// Text with stb_easy_font's quads, scaled by s, centred in the image.
void DrawText(Image& img, const std::string& text, unsigned rgb, int s) {
    // Static to keep 60000 bytes off the stack; calls therefore share it and must not overlap.
    static char buffer[60000];
    int quads = stb_easy_font_print(0, 0, const_cast<char*>(text.c_str()), nullptr, buffer, sizeof buffer);
    int tw = stb_easy_font_width(const_cast<char*>(text.c_str())) * s;
    int th = 7 * s;
    int ox = (img.w - tw) / 2, oy = (img.h - th) / 2;
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q) {
        const float* a = v + q * 16;  // 4 vertices of x, y, z, colour
        // A vertex is 16 bytes, or four floats, so a quad spans 16 floats. Floats 0 and 1 are its
        // first corner, 8 and 9 the opposite one, enough for an upright rectangle.
        int x0 = static_cast<int>(a[0]), y0 = static_cast<int>(a[1]);
        int x1 = static_cast<int>(a[8]), y1 = static_cast<int>(a[9]);
        img.Fill(ox + x0 * s, oy + y0 * s, ox + x1 * s, oy + y1 * s, rgb);
    }
}

bool Write(const std::string& folder, const std::string& name, const Image& img) {
    std::string path = folder + "/" + name + ".png";
    if (!stbi_write_png(path.c_str(), img.w, img.h, 4, img.px.data(), img.w * 4)) {
        std::fprintf(stderr, "taxi-mapscript: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Built on the first call and kept for the whole run, so the reference stays valid. The name goes
// into the file name, the text onto the board.
const std::vector<ShopSign>& ShopSigns() {
    static const std::vector<ShopSign> signs = {
        {"Cafe", "CAFE", 0xF4E3C1, 0xFFB347}, {"Books", "BOOKS", 0x9FD3C7, 0x7DF9FF},
        {"Ramen", "RAMEN", 0xE85D4A, 0xFF4F6D}, {"Hotel", "HOTEL", 0x3C5A99, 0xFFE066},
        {"Pizza", "PIZZA", 0xF7C548, 0xFF8C42}, {"Bank", "BANK", 0xDADFE3, 0x9BE7FF},
        {"Flower", "FLOWERS", 0xF6B5CF, 0xFF7EDB}, {"Sushi", "SUSHI", 0xFAFAFA, 0x6CFF8E},
    };
    return signs;
}

bool WriteMapTextures(const std::string& folder) {
    std::filesystem::create_directories(folder);
    // Combined with &= below, which still runs each Write after an earlier one has failed.
    bool ok = true;
    const int N = 64;

    // Road panels: the line or marks run along the texture's v axis (image rows).
    Image plain(N, N);
    Speckle(plain, kAsphalt, 6, 1);
    ok &= Write(folder, "RoadPlain", plain);

    Image dotted = plain;
    // Dashes of 8 rows with gaps of 8, four to the image. It starts with a dash and ends with a
    // gap, so the pattern continues across repeated tiles.
    for (int y = 0; y < N; ++y)
        if ((y / 8) % 2 == 0) dotted.Fill(N / 2 - 2, y, N / 2 + 2, y + 1, kPaint);
    ok &= Write(folder, "RoadDotted", dotted);

    Image line = plain;
    line.Fill(3, 0, 7, N, kPaint);
    ok &= Write(folder, "RoadLine", line);

    Image stripe = plain;
    for (int x = 0; x < N; ++x)
        if ((x / 8) % 2 == 0) stripe.Fill(x, 4, x + 1, N - 4, kPaint);
    ok &= Write(folder, "RoadStripe", stripe);

    Image pavement(N, N);
    Speckle(pavement, 0xB9B4AA, 5, 2);
    // Joints at 0 and 32 make four slabs. The far edges get none, since the next tile brings its
    // own.
    for (int i = 0; i < N; ++i) {
        pavement.Set(i, 0, 0x8F8A80);
        pavement.Set(0, i, 0x8F8A80);
        pavement.Set(i, N / 2, 0x8F8A80);
        pavement.Set(N / 2, i, 0x8F8A80);
    }
    ok &= Write(folder, "Pavement", pavement);

    Image grass(N, N);
    Speckle(grass, 0x5E9E4A, 14, 3);
    ok &= Write(folder, "Grass", grass);

    // Facades: white walls with dark windows (the material colour tints the wall), and the same
    // windows lit for the night copy.
    Image facade(32, 32), lit(32, 32);
    facade.Fill(0, 0, 32, 32, 0xFFFFFF);
    lit.Fill(0, 0, 32, 32, 0x000000);
    // Fill writes opaque pixels, so this pass clears the alpha; only the lit windows are made
    // opaque again.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) lit.Set(x, y, 0, 0);
    for (int wy = 0; wy < 2; ++wy)
        for (int wx = 0; wx < 2; ++wx) {
            int x0 = wx * 16 + 4, y0 = wy * 16 + 4;
            facade.Fill(x0, y0, x0 + 8, y0 + 9, 0x2E3A4C);
            // The hash leaves about one window in four dark, the same ones on every run.
            bool on = Hash(wx, wy, 9) % 4 != 0;
            if (on) {
                for (int y = y0; y < y0 + 9; ++y)
                    for (int x = x0; x < x0 + 8; ++x) lit.Set(x, y, 0xFFE9A8, 255);
            }
        }
    ok &= Write(folder, "Facade", facade);
    ok &= Write(folder, "FacadeLit", lit);

    // Shop signs, 128 x 32: a light board with dark letters by day, a dark board with neon
    // letters in the evening and at night.
    for (const auto& s : ShopSigns()) {
        Image noon(128, 32), evening(128, 32);
        noon.Fill(0, 0, 128, 32, s.boardRgb);
        noon.Fill(0, 0, 128, 2, Shade(s.boardRgb, -50));
        noon.Fill(0, 30, 128, 32, Shade(s.boardRgb, -50));
        // At scale 3 the letters count as 21 pixels high, which puts them 5 rows below the top of
        // the 32.
        DrawText(noon, s.text, 0x1E1E24, 3);
        evening.Fill(0, 0, 128, 32, 0x15151C);
        evening.Fill(0, 0, 128, 2, s.neonRgb);
        evening.Fill(0, 30, 128, 32, s.neonRgb);
        DrawText(evening, s.text, s.neonRgb, 3);
        ok &= Write(folder, "Sign" + s.name + "Noon", noon);
        ok &= Write(folder, "Sign" + s.name + "Evening", evening);
    }
    return ok;
}

}  // namespace Mirth::Tools
