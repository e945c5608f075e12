/*
 * Draws in software into one row-major buffer of four bytes per pixel. The basic shapes work out a
 * pixel box clipped to the image, compute how much of each pixel they cover and pass that to
 * Blend, which mixes the colour in; outlines, dashes and arrow heads are built from those shapes.
 * Text takes its coverage from glyph bitmaps rasterised from a loaded Font, while Paste bypasses
 * blending and copies pixels. Later drawing lies over earlier drawing, so call order decides what
 * stays visible, and SavePng writes the buffer as it stands.
 */
#include "Tools/Plot/Plot.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <stb_image_write.h>
#include <stb_truetype.h>

namespace Mirth::Tools::Plot {

// stbtt_fontinfo keeps a pointer into the font data instead of a copy, so bytes must live as long
// as info and must not be resized after stbtt_InitFont.
struct Font::Impl {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the font " + path.string();
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it; this member function can.
    std::shared_ptr<Font> font(new Font());
    font->impl_ = std::make_unique<Impl>();
    font->impl_->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto& bytes = font->impl_->bytes;
    // An empty file gets -1 without a look at its data, as there is no header to read. Index 0
    // picks the first font when the file is a collection.
    const int offset = bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&font->impl_->info, bytes.data(), offset)) {
        if (error) *error = path.string() + " is not a TrueType font";
        return nullptr;
    }
    return font;
}

namespace {

// Next code point of UTF-8 text; invalid bytes read as U+FFFD.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // The caller must ensure i is inside the text. At least one byte is consumed per call, so
    // loops over the text always end.
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    // The lead byte tells how many continuation bytes follow. Values from 0x80 to 0xBF are
    // continuation bytes without a lead and give -1.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // The shifted mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or
    // three extra bytes. For C3 A9, 0xC3 leaves 3, and (3 << 6) | 0x29 gives 0xE9.
    std::uint32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed, so the next call reads it as a lead
        // and a valid character after a broken one survives.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Distance from p to the segment ab.
float SegmentDistance(Point p, Point a, Point b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // t is the position of p's projection along the segment, 0 at a and 1 at b. Clamping it makes
    // points beyond an end measure to that end, which gives lines their round caps. A segment of
    // zero length uses a.
    float t = len2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
    t = Clamp01(t);
    const float qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
    return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

// Sizes below 1 are raised to 1, so the buffer is never empty. The members are declared in the
// order width_, height_, px_, which lets px_ be sized from the corrected values.
Image::Image(int width, int height, Color background)
    : width_(std::max(1, width)), height_(std::max(1, height)), px_(std::size_t(width_) * height_ * 4) {
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = background.r;
        px_[i + 1] = background.g;
        px_[i + 2] = background.b;
        px_[i + 3] = background.a;
    }
}

// Outside the image the result is transparent black, so callers may probe any coordinate.
Color Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const std::size_t i = (std::size_t(y) * width_ + x) * 4;
    return {px_[i], px_[i + 1], px_[i + 2], px_[i + 3]};
}

// Overwrites all four channels, alpha included. Target rows and columns outside this image are
// skipped one by one, so x and y may be negative.
void Image::Paste(const Image& source, int x, int y) {
    for (int sy = 0; sy < source.height_; ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= height_) continue;
        for (int sx = 0; sx < source.width_; ++sx) {
            const int tx = x + sx;
            if (tx < 0 || tx >= width_) continue;
            const std::size_t from = (std::size_t(sy) * source.width_ + sx) * 4, to = (std::size_t(ty) * width_ + tx) * 4;
            std::copy(source.px_.begin() + from, source.px_.begin() + from + 4, px_.begin() + to);
        }
    }
}

// Clips and clamps for every shape, so callers can pass a raw coverage below 0 or above 1. The
// colour's own alpha scales it: opaque black at coverage 0.5 over white gives 255 - 127.5, rounded
// to 128.
void Image::Blend(int x, int y, Color c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const float a = Clamp01(coverage) * (c.a / 255.0f);
    if (a <= 0.0f) return;
    const std::size_t i = (std::size_t(y) * width_ + x) * 4;
    px_[i] = static_cast<std::uint8_t>(std::lround(px_[i] + (c.r - px_[i]) * a));
    px_[i + 1] = static_cast<std::uint8_t>(std::lround(px_[i + 1] + (c.g - px_[i + 1]) * a));
    px_[i + 2] = static_cast<std::uint8_t>(std::lround(px_[i + 2] + (c.b - px_[i + 2]) * a));
    // Alpha moves towards 255 rather than towards c.a, so drawing can only make a pixel more
    // opaque.
    px_[i + 3] = static_cast<std::uint8_t>(std::lround(px_[i + 3] + (255 - px_[i + 3]) * a));
}

// Accepts the corners in either order. Edges between pixels are softened by the covered share in x
// times that in y: from x0 = 1.25 to x1 = 3, pixel 1 gets 0.75 and pixel 2 gets 1.
void Image::FillRect(float x0, float y0, float x1, float y1, Color c) {
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const int xa = std::max(0, int(std::floor(x0))), xb = std::min(width_ - 1, int(std::ceil(x1)) - 1);
    const int ya = std::max(0, int(std::floor(y0))), yb = std::min(height_ - 1, int(std::ceil(y1)) - 1);
    for (int y = ya; y <= yb; ++y) {
        const float cy = Clamp01(std::min(y + 1.0f, y1) - std::max(float(y), y0));
        for (int x = xa; x <= xb; ++x) {
            const float cx = Clamp01(std::min(x + 1.0f, x1) - std::max(float(x), x0));
            Blend(x, y, c, cx * cy);
        }
    }
}

// The stroke is centred on the edges, half its width falling outside the rectangle. The lines'
// round ends meet at the corners and fill them.
void Image::StrokeRect(float x0, float y0, float x1, float y1, float width, Color c) {
    Line({x0, y0}, {x1, y0}, width, c);
    Line({x1, y0}, {x1, y1}, width, c);
    Line({x1, y1}, {x0, y1}, width, c);
    Line({x0, y1}, {x0, y0}, width, c);
}

void Image::Line(Point a, Point b, float width, Color c) {
    const float r = width * 0.5f;
    // The box is grown by half the width plus one pixel, leaving room for the caps and the soft
    // border.
    const int xa = std::max(0, int(std::floor(std::min(a.x, b.x) - r - 1)));
    const int xb = std::min(width_ - 1, int(std::ceil(std::max(a.x, b.x) + r + 1)));
    const int ya = std::max(0, int(std::floor(std::min(a.y, b.y) - r - 1)));
    const int yb = std::min(height_ - 1, int(std::ceil(std::max(a.y, b.y) + r + 1)));
    for (int y = ya; y <= yb; ++y) {
        for (int x = xa; x <= xb; ++x) {
            const float d = SegmentDistance({x + 0.5f, y + 0.5f}, a, b);
            // Coverage falls from 1 to 0 across one pixel centred on the border. With width 2, r
            // is 1: a pixel centre 0.5 away is full, 1.0 away is half and 1.5 away is empty.
            Blend(x, y, c, r + 0.5f - d);
        }
    }
}

void Image::DashedLine(Point a, Point b, float width, float dash, float gap, Color c) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A zero length would divide by zero below, and without a positive dash the loop might not
    // advance.
    if (len <= 0.0f || dash <= 0.0f) return;
    for (float s = 0.0f; s < len; s += dash + gap) {
        // The last dash is cut at b: length 9 with dash 4 and gap 2 gives 0 to 4 and 6 to 9.
        // Line's round caps reach half the width past each end, so gaps look shorter by the width.
        const float e = std::min(len, s + dash);
        Line({a.x + dx * s / len, a.y + dy * s / len}, {a.x + dx * e / len, a.y + dy * e / len}, width, c);
    }
}

void Image::FillCircle(Point centre, float radius, Color c) {
    const int xa = std::max(0, int(std::floor(centre.x - radius - 1)));
    const int xb = std::min(width_ - 1, int(std::ceil(centre.x + radius + 1)));
    const int ya = std::max(0, int(std::floor(centre.y - radius - 1)));
    const int yb = std::min(height_ - 1, int(std::ceil(centre.y + radius + 1)));
    for (int y = ya; y <= yb; ++y) {
        for (int x = xa; x <= xb; ++x) {
            // Measured from the pixel's centre, hence the added 0.5, with the same one-pixel soft
            // border as Line.
            const float d = std::hypot(x + 0.5f - centre.x, y + 0.5f - centre.y);
            Blend(x, y, c, radius + 0.5f - d);
        }
    }
}

void Image::StrokeCircle(Point centre, float radius, float width, Color c) {
    const float outer = radius + width * 0.5f;
    const int xa = std::max(0, int(std::floor(centre.x - outer - 1)));
    const int xb = std::min(width_ - 1, int(std::ceil(centre.x + outer + 1)));
    const int ya = std::max(0, int(std::floor(centre.y - outer - 1)));
    const int yb = std::min(height_ - 1, int(std::ceil(centre.y + outer + 1)));
    for (int y = ya; y <= yb; ++y) {
        for (int x = xa; x <= xb; ++x) {
            // The distance to the ring itself, equal on its inner and outer side, so both borders
            // are softened alike.
            const float d = std::fabs(std::hypot(x + 0.5f - centre.x, y + 0.5f - centre.y) - radius);
            Blend(x, y, c, width * 0.5f + 0.5f - d);
        }
    }
}

void Image::FillPolygon(const std::vector<Point>& points, Color c) {
    if (points.size() < 3) return;
    float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // 4x4 samples per pixel for the coverage of the polygon's edges.
    const int xa = std::max(0, int(std::floor(minX))), xb = std::min(width_ - 1, int(std::ceil(maxX)));
    const int ya = std::max(0, int(std::floor(minY))), yb = std::min(height_ - 1, int(std::ceil(maxY)));
    auto inside = [&](float px, float py) {
        bool in = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            // Counts the edges crossed by a ray towards larger x; an odd number means inside.
            // Comparing with > on both ends counts a shared vertex consistently and skips
            // horizontal edges, so the division never meets a zero height.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
    };
    for (int y = ya; y <= yb; ++y) {
        for (int x = xa; x <= xb; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f);
            // Each of the 16 samples weighs one sixteenth, so a pixel with 8 hits is blended at
            // half strength.
            if (hits) Blend(x, y, c, hits / 16.0f);
        }
    }
}

// Only the direction is taken from `from`; no shaft is drawn. From (0, 0) to tip (10, 0) with
// length 4 and width 6, the base lies at (6, 0) and its corners at (6, 3) and (6, -3).
void Image::ArrowHead(Point from, Point tip, float length, float width, Color c) {
    const float dx = tip.x - from.x, dy = tip.y - from.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0.0f) return;
    const float ux = dx / len, uy = dy / len;
    const Point base{tip.x - ux * length, tip.y - uy * length};
    FillPolygon({tip, {base.x - uy * width * 0.5f, base.y + ux * width * 0.5f},
                 {base.x + uy * width * 0.5f, base.y - ux * width * 0.5f}},
                c);
}

// Adds up the scaled advances without kerning. Text moves its pen by the same rule, so the two
// must change together or centred and right-aligned text will shift.
float Image::TextWidth(const Font* font, std::string_view utf8, float pixelHeight) const {
    if (!font) return 0.0f;
    const stbtt_fontinfo& info = font->impl_->info;
    const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    float w = 0.0f;
    for (std::size_t i = 0; i < utf8.size();) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, int(NextCodePoint(utf8, i)), &advance, &bearing);
        w += advance * scale;
    }
    return w;
}

float Image::Text(const Font* font, std::string_view utf8, float x, float y, float pixelHeight, Color c, Align align) {
    if (!font) return 0.0f;
    const float width = TextWidth(font, utf8, pixelHeight);
    if (align == Align::Center) x -= width * 0.5f;
    if (align == Align::Right) x -= width;
    const stbtt_fontinfo& info = font->impl_->info;
    const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    float pen = x;
    for (std::size_t i = 0; i < utf8.size();) {
        const int cp = int(NextCodePoint(utf8, i));
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, cp, &advance, &bearing);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        // The pen's fraction goes into the rasteriser and its whole part into ox: at 10.3 the
        // glyph is shaped with a 0.3 shift and placed from pixel 10. This keeps spacing even at
        // small sizes, while the baseline snaps to a whole pixel.
        unsigned char* bitmap = stbtt_GetCodepointBitmapSubpixel(&info, scale, scale, pen - std::floor(pen), 0.0f, cp,
                                                                 &w, &h, &xoff, &yoff);
        // Glyphs without an outline, such as a space, have no bitmap to draw but still move the
        // pen.
        if (bitmap) {
            // xoff and yoff lead from the pen on the baseline to the bitmap's top left; yoff is
            // negative for parts above the baseline because y grows downwards.
            const int ox = int(std::floor(pen)) + xoff, oy = int(std::lround(y)) + yoff;
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col) Blend(ox + col, oy + row, c, bitmap[row * w + col] / 255.0f);
            stbtt_FreeBitmap(bitmap, nullptr);
        }
        pen += advance * scale;
    }
    return width;
}

bool Image::SavePng(const std::filesystem::path& path, std::string* error) const {
    // Rows are stored without padding, so the stride is exactly four bytes times the width.
    // stbi_write_png returns 0 on failure.
    if (!stbi_write_png(path.c_str(), width_, height_, 4, px_.data(), width_ * 4)) {
        if (error) *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace Mirth::Tools::Plot
