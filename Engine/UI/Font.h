// TrueType fonts through stb_truetype: metrics and measurement (headless, no rasterising),
// text layout with wrapping (Latin words and Japanese line-break rules), and a glyph atlas
// rasterised on demand for drawing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"

namespace Engine::UI {

class Font;

// One alpha-only bitmap holding the glyphs drawn so far, packed in shelves.
class GlyphAtlas {
public:
    struct Entry {
        Rect uv;         // texture space, origin bottom-left
        Vector2 offset;  // bottom-left of the bitmap from the pen on the baseline, pixels, y up
        Vector2 size;    // pixels
    };
    explicit GlyphAtlas(const Font& font, int size = 1024);

    // The glyph at an integer pixel size, rasterised on first use. Null for glyphs without ink.
    const Entry* Get(uint32_t codepoint, int pixelSize);
    int width() const { return size_; }
    int height() const { return size_; }
    // Rows top-down (row 0 is the top), like Engine::Texture data.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Grows with every change of the pixels; the renderer re-uploads when it moves.
    uint64_t version() const { return version_; }
    // Grows when the atlas was emptied for room: uvs handed out before are stale.
    uint64_t generation() const { return generation_; }
    // Unique over the process (addresses can be reused once a font is freed).
    uint64_t id() const { return id_; }
    // Resets of all atlases so far; a draw list built across a reset is built again.
    static uint64_t TotalResets();

private:
    void Reset();
    const Font& font_;
    int size_;
    std::vector<uint8_t> pixels_;
    std::unordered_map<uint64_t, Entry> entries_;
    std::unordered_map<uint64_t, bool> empty_;
    int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
    uint64_t version_ = 1;
    uint64_t generation_ = 0;
    uint64_t id_ = 0;
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Loads a .ttf file; null (with a logged reason) when it is missing or not a font.
    static std::shared_ptr<Font> Load(const std::string& path);
    // Parses font bytes; null (with a logged reason) when they are not a font.
    static std::shared_ptr<Font> FromBytes(std::vector<uint8_t> bytes, std::string name);
    // The game's font (Fonts/VL-PGothic-Regular.ttf under the assets root), loaded once per
    // runtime (Engine/Core/Services.h). Null when the file is missing.
    static std::shared_ptr<Font> Default();
    // Assets::Root() as text.
    static std::string AssetsFolder();

    const std::string& name() const { return name_; }
    // Pixels per font unit for an em size (the font size of a Text).
    float Scale(float size) const;
    float Ascent(float size) const;
    float Descent(float size) const;  // negative, below the baseline
    float LineHeight(float size) const;
    float Advance(uint32_t codepoint, float size) const;
    float Kern(uint32_t left, uint32_t right, float size) const;
    bool HasGlyph(uint32_t codepoint) const;
    // Width of one line (no wrapping; a '\n' ends the measurement of the first line).
    float MeasureLine(std::string_view utf8, float size) const;

    GlyphAtlas& atlas() { return *atlas_; }

private:
    friend class GlyphAtlas;
    Font() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string name_;
    std::unique_ptr<GlyphAtlas> atlas_;
};
using FontPtr = std::shared_ptr<Font>;

// ---- layout ----

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};
enum class HorizontalWrapMode { Wrap, Overflow };

struct TextLayoutSettings {
    float fontSize = 14.0f;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode wrap = HorizontalWrapMode::Wrap;
    Rect box{0, 0, 100, 100};  // the element's local rect
};

struct LaidGlyph {
    uint32_t codepoint = 0;
    Vector2 pen;  // pen on the baseline, element units
    int line = 0;
};
struct TextLine {
    size_t firstGlyph = 0, glyphCount = 0;
    float width = 0.0f;
};
struct TextLayout {
    std::vector<LaidGlyph> glyphs;  // visible glyphs only (no spaces or line feeds)
    std::vector<TextLine> lines;
    float width = 0.0f;   // widest line
    float height = 0.0f;  // all lines
};

std::u32string DecodeUtf8(std::string_view utf8);  // bad bytes become U+FFFD
TextLayout LayoutText(const Font& font, std::string_view utf8, const TextLayoutSettings& settings);

}  // namespace Engine::UI
