// A small raster plotting layer for the designer tools: an RGBA image with blended shapes, lines,
// arrows and text (stb_truetype), written as PNG (stb_image_write). Coordinates are pixels with the
// origin at the top left; colours carry alpha and blend over what is drawn.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Mirth::Tools::Plot {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

struct Point {
    float x = 0.0f, y = 0.0f;
};

enum class Align { Left, Center, Right };

// A TrueType font read once; its glyphs are rasterised at any size.
class Font {
public:
    // Null with *error set when the file cannot be read or is not a font.
    static std::shared_ptr<Font> Load(const std::filesystem::path& path, std::string* error = nullptr);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

private:
    Font() = default;
    friend class Image;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Image {
public:
    Image(int width, int height, Color background = {255, 255, 255, 255});

    int Width() const { return width_; }
    int Height() const { return height_; }
    Color At(int x, int y) const;

    void FillRect(float x0, float y0, float x1, float y1, Color c);
    void StrokeRect(float x0, float y0, float x1, float y1, float width, Color c);
    // A line with round ends; antialiased at its border.
    void Line(Point a, Point b, float width, Color c);
    // Dashes of `dash` pixels with gaps of `gap` pixels.
    void DashedLine(Point a, Point b, float width, float dash, float gap, Color c);
    void FillCircle(Point centre, float radius, Color c);
    void StrokeCircle(Point centre, float radius, float width, Color c);
    // A filled convex polygon (triangles, arrow heads).
    void FillPolygon(const std::vector<Point>& points, Color c);
    // An arrow head at `tip` pointing along from -> tip.
    void ArrowHead(Point from, Point tip, float length, float width, Color c);
    // Text with its baseline at y; returns the width drawn. Without a font nothing is drawn.
    float Text(const Font* font, std::string_view utf8, float x, float y, float pixelHeight, Color c,
               Align align = Align::Left);
    float TextWidth(const Font* font, std::string_view utf8, float pixelHeight) const;

    // Copies `source` with its top left at (x, y), clipped to this image (no blending).
    void Paste(const Image& source, int x, int y);

    // False with *error set when the file cannot be written.
    bool SavePng(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
    void Blend(int x, int y, Color c, float coverage);

    int width_, height_;
    std::vector<std::uint8_t> px_;
};

}  // namespace Mirth::Tools::Plot
