/*
 * Loads fonts, measures and lays out text, and packs glyph bitmaps into an atlas. FromBytes checks
 * the file's tables before stb_truetype parses them, then keeps the metrics in font units, which
 * the measuring methods multiply by Scale for the wanted size. LayoutText decodes UTF-8, breaks it
 * into lines with those measurements and gives baseline positions without touching the atlas.
 * GlyphAtlas rasterises a character at a pixel size when it is first asked for, and starts over
 * when it is full.
 */
#include "Engine/UI/Font.h"

#include <stb_truetype.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Services.h"

namespace Engine::UI {

// The parsed font and its lookup caches. Const measuring calls fill the caches without a lock, so
// one font must not be used from two threads at once.
struct Font::Impl {
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
    float emScale = 1.0f;  // font units to pixels for an em of 1 pixel
    int glyphCount = 0;    // from maxp; the metrics checked at load cover this many
    mutable std::unordered_map<uint32_t, int> glyphIndex;
    mutable std::unordered_map<uint32_t, int> advance;

    // Glyph 0 is the font's missing-glyph shape. It is cached like the others, so an absent
    // character is searched for once, and HasGlyph tests for it.
    int Glyph(uint32_t cp) const {
        auto it = glyphIndex.find(cp);
        if (it != glyphIndex.end()) return it->second;
        int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        if (g < 0 || g >= glyphCount) g = 0;  // a damaged cmap: outside the font's glyphs
        glyphIndex.emplace(cp, g);
        return g;
    }
    // Kept in unscaled font units, so one entry serves all sizes.
    int Advance(uint32_t cp) const {
        auto it = advance.find(cp);
        if (it != advance.end()) return it->second;
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, Glyph(cp), &adv, &lsb);
        advance.emplace(cp, adv);
        return adv;
    }
};

// Defined here because Impl is complete only in this file, which deleting it requires.
Font::~Font() = default;

namespace {
bool LooksLikeFont(const std::vector<uint8_t>& b) {
    if (b.size() < 12) return false;
    uint32_t tag = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return tag == 0x00010000u || tag == 0x74727565u /*true*/ || tag == 0x4F54544Fu /*OTTO*/ ||
           tag == 0x74746366u /*ttcf*/;
}
// Neither reader checks bounds; callers first make sure that the two or four bytes exist.
uint32_t Be16(const std::vector<uint8_t>& b, size_t at) { return (uint32_t(b[at]) << 8) | b[at + 1]; }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }

// stb_truetype trusts every offset in the file, so a damaged or cut-off font would have it read
// past the buffer. Checked here: the table directory, the extent of every table, the sizes of the
// tables it reads while loading and measuring, the cmap subtables' extents, the kern pairs and
// the glyph offsets (loca) inside glyf. Outlines, cmap contents and GPOS are not walked.
bool CheckTables(const std::vector<uint8_t>& b, size_t start, std::string& why) {
    // Sizes and sums are 64-bit because file offsets are 32-bit: an offset of 0xFFFFFFFF plus a
    // length of 2 would wrap to 1 and pass as in range.
    const uint64_t n = b.size();
    if (start + 12 > n) return why = "the table directory is cut off", false;
    const uint64_t count = Be16(b, start + 4);
    // The directory is a 12-byte header and 16 bytes per table, so ten tables need 172 bytes after
    // start.
    if (start + 12 + 16 * count > n) return why = "the table directory is cut off", false;
    struct Table { uint64_t offset = 0, length = 0; bool present = false; };
    // Takes the first record with the tag. Table offsets count from the beginning of the file, not
    // from start, which matters inside a collection.
    auto find = [&](const char* tag) {
        Table t;
        for (uint64_t i = 0; i < count; ++i) {
            size_t e = static_cast<size_t>(start + 12 + 16 * i);
            if (std::memcmp(&b[e], tag, 4) == 0) return Table{Be32(b, e + 8), Be32(b, e + 12), true};
        }
        return t;
    };
    // All table extents are checked before any table is read, so the checks below need only
    // compare against a table's own length.
    for (uint64_t i = 0; i < count; ++i) {
        size_t e = static_cast<size_t>(start + 12 + 16 * i);
        if (uint64_t(Be32(b, e + 8)) + Be32(b, e + 12) > n) {
            why = "table '" + std::string(reinterpret_cast<const char*>(&b[e]), 4) + "' runs past the end of the file";
            return false;
        }
    }
    Table cmap = find("cmap"), head = find("head"), hhea = find("hhea"), hmtx = find("hmtx"), maxp = find("maxp");
    Table glyf = find("glyf"), loca = find("loca");
    // The terms run in this order so that the subtable count is read only once its bytes are known
    // to exist. Each record takes 8 bytes after a 4-byte header: three subtables need 28.
    if (!cmap.present || cmap.length < 4 || cmap.length < 4 + 8 * uint64_t(Be16(b, cmap.offset + 2)))
        return why = "the cmap table is missing or short", false;
    for (uint64_t i = 0, subtables = Be16(b, cmap.offset + 2); i < subtables; ++i) {
        const uint64_t sub = Be32(b, cmap.offset + 4 + 8 * i + 4);  // from the start of cmap
        if (sub + 4 > cmap.length) return why = "a cmap subtable lies outside the cmap table", false;
        const uint32_t format = Be16(b, cmap.offset + sub);
        // Formats 8 and up give a 32-bit length (14 right after the format, the others after a
        // reserved field).
        uint64_t length = Be16(b, cmap.offset + sub + 2);
        if (format >= 8) {
            if (sub + 8 > cmap.length) return why = "a cmap subtable lies outside the cmap table", false;
            length = Be32(b, cmap.offset + sub + (format == 14 ? 2 : 4));
        }
        if (sub + length > cmap.length) return why = "a cmap subtable lies outside the cmap table", false;
    }
    if (!head.present || head.length < 54) return why = "the head table is missing or short", false;
    if (!hhea.present || hhea.length < 36) return why = "the hhea table is missing or short", false;
    if (!maxp.present || maxp.length < 6) return why = "the maxp table is missing or short", false;
    const uint64_t glyphs = Be16(b, maxp.offset + 4);
    const uint64_t longMetrics = Be16(b, hhea.offset + 34);
    // The first longMetrics glyphs have 4 bytes each, the rest a 2-byte bearing: 100 glyphs with
    // 60 long entries need 240 + 80 = 320 bytes. Zero long entries are refused because the
    // remaining glyphs take their advance from the last one.
    if (!hmtx.present || longMetrics == 0 ||
        hmtx.length < 4 * longMetrics + (glyphs > longMetrics ? 2 * (glyphs - longMetrics) : 0))
        return why = "the hmtx table is missing or short", false;
    if (Table kern = find("kern"); kern.present) {
        // stb reads the pairs of the first subtable when it is horizontal kerning (coverage 1).
        if (kern.length < 4) return why = "the kern table is short", false;
        if (Be16(b, kern.offset + 2) >= 1) {
            if (kern.length < 18) return why = "the kern table is short", false;
            // The pairs start 18 bytes into the table and take 6 bytes each, so 100 pairs need
            // 618.
            if (Be16(b, kern.offset + 8) == 1 && 18 + 6 * uint64_t(Be16(b, kern.offset + 10)) > kern.length)
                return why = "the kern table is short", false;
        }
    }
    // Fonts with another outline format have no glyf table, and then loca is not needed.
    if (glyf.present) {
        const uint32_t format = Be16(b, head.offset + 50);
        const uint64_t entry = format == 0 ? 2 : 4;
        if (format > 1 || !loca.present || loca.length < (glyphs + 1) * entry)
            return why = "the loca table is missing or short", false;
        // There is one more entry than there are glyphs, because a glyph ends where the next
        // begins. An offset equal to the table length is valid and marks an empty tail. Format 0
        // stores half the offset: an entry of 300 means byte 600.
        for (uint64_t g = 0; g <= glyphs; ++g) {
            size_t at = static_cast<size_t>(loca.offset + g * entry);
            uint64_t off = format == 0 ? uint64_t(Be16(b, at)) * 2 : Be32(b, at);
            if (off > glyf.length) return why = "a glyph lies outside the glyf table", false;
        }
    }
    return true;
}
}  // namespace

// Returns null and logs the reason when a check fails. The order matters: the signature, the
// collection header and the tables are checked before stbtt_InitFont follows the file's offsets.
std::shared_ptr<Font> Font::FromBytes(std::vector<uint8_t> bytes, std::string name) {
    if (!LooksLikeFont(bytes)) {
        Log::Error("Font " + name + ": not a TrueType/OpenType font");
        return nullptr;
    }
    std::shared_ptr<Font> font(new Font());
    font->impl_ = std::make_unique<Impl>();
    Impl& im = *font->impl_;
    // The bytes move to their final place before parsing, because stbtt_fontinfo keeps a pointer
    // into them. They must not be resized or replaced while the font lives.
    im.bytes = std::move(bytes);
    // A collection names its first font's offset at byte 12.
    if (std::memcmp(im.bytes.data(), "ttcf", 4) == 0 && im.bytes.size() < 16) {
        Log::Error("Font " + name + ": the font collection header is cut off");
        return nullptr;
    }
    int offset = stbtt_GetFontOffsetForIndex(im.bytes.data(), 0);
    std::string why;
    // A bad offset leaves why empty, and the message then omits the brackets.
    if (offset < 0 || static_cast<size_t>(offset) >= im.bytes.size() || !CheckTables(im.bytes, offset, why)) {
        Log::Error("Font " + name + ": unreadable font tables" + (why.empty() ? "" : " (" + why + ")"));
        return nullptr;
    }
    if (!stbtt_InitFont(&im.info, im.bytes.data(), offset)) {
        Log::Error("Font " + name + ": unreadable font tables");
        return nullptr;
    }
    im.glyphCount = im.info.numGlyphs;
    stbtt_GetFontVMetrics(&im.info, &im.ascent, &im.descent, &im.lineGap);
    im.emScale = stbtt_ScaleForMappingEmToPixels(&im.info, 1.0f);
    // The negated comparison also refuses NaN. Descent is normally negative, so an ascent of 800
    // and a descent of -200 give a height of 1000.
    if (!(im.emScale > 0.0f) || im.ascent - im.descent <= 0) {
        Log::Error("Font " + name + ": bad vertical metrics");
        return nullptr;
    }
    font->name_ = std::move(name);
    // The atlas keeps a reference to the font, which sits on the heap and so keeps its address
    // when the shared pointer is copied.
    font->atlas_ = std::make_unique<GlyphAtlas>(*font);
    return font;
}

std::shared_ptr<Font> Font::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Font " + path + ": file not found");
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FromBytes(std::move(bytes), std::filesystem::path(path).filename().string());
}

std::string Font::AssetsFolder() { return Assets::Root().string(); }

namespace {
// The current runtime's default font, read once on first use.
struct DefaultFont final : Service {
    DefaultFont() = default;
    explicit DefaultFont(Runtime&) {}
    std::shared_ptr<Font> font;
    // Set before loading, so a missing file is logged once and Default then keeps returning null
    // instead of reading the disk at each call.
    bool tried = false;
};
}  // namespace

std::shared_ptr<Font> Font::Default() {
    DefaultFont& d = CurrentService<DefaultFont>();
    if (!d.tried) {
        d.tried = true;
        d.font = Load((Assets::Root() / "Fonts" / "VL-PGothic-Regular.ttf").string());
    }
    return d.font;
}

// The size is that of the em, not of the line. With 1000 units per em and size 20 the scale is
// 0.02, so an advance of 500 units becomes 10 pixels.
float Font::Scale(float size) const { return impl_->emScale * size; }
float Font::Ascent(float size) const { return static_cast<float>(impl_->ascent) * Scale(size); }
float Font::Descent(float size) const { return static_cast<float>(impl_->descent) * Scale(size); }
float Font::LineHeight(float size) const {
    return static_cast<float>(impl_->ascent - impl_->descent + impl_->lineGap) * Scale(size);
}
float Font::Advance(uint32_t cp, float size) const { return static_cast<float>(impl_->Advance(cp)) * Scale(size); }
float Font::Kern(uint32_t left, uint32_t right, float size) const {
    int k = stbtt_GetGlyphKernAdvance(&impl_->info, impl_->Glyph(left), impl_->Glyph(right));
    return static_cast<float>(k) * Scale(size);
}
bool Font::HasGlyph(uint32_t cp) const { return impl_->Glyph(cp) != 0; }

// Stops at the first newline. Trailing spaces count here, whereas LayoutText leaves them out of
// its line widths.
float Font::MeasureLine(std::string_view utf8, float size) const {
    float w = 0.0f;
    uint32_t prev = 0;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c == U'\n') break;
        if (prev) w += Kern(prev, c, size);
        w += Advance(c, size);
        prev = c;
    }
    return w;
}

// ---- atlas ----

namespace {
// Shared by all atlases in the process. The counter is raised before use, so ids start at 1.
std::atomic<uint64_t> g_atlasIds{0};
std::atomic<uint64_t> g_atlasResets{0};
}  // namespace

GlyphAtlas::GlyphAtlas(const Font& font, int size) : font_(font), size_(size), id_(++g_atlasIds) {
    pixels_.assign(static_cast<size_t>(size_) * size_, 0);
}

uint64_t GlyphAtlas::TotalResets() { return g_atlasResets.load(); }

// Drops all cached glyphs, so entries handed out earlier no longer describe the pixels. version_
// rises with every change to the pixels, generation_ only here, which tells an added glyph from a
// lost layout. Packing restarts at 1 to leave an empty border.
void GlyphAtlas::Reset() {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    entries_.clear();
    empty_.clear();
    shelfX_ = shelfY_ = 1;
    shelfHeight_ = 0;
    ++version_;
    ++generation_;
    ++g_atlasResets;
}

const GlyphAtlas::Entry* GlyphAtlas::Get(uint32_t cp, int pixelSize) {
    // Limits a glyph to a quarter of the atlas side: 256 pixels in an atlas of 1024.
    pixelSize = std::clamp(pixelSize, 1, size_ / 4);
    // The size fills the upper half and the character the lower, so size 2 with 0x41 gives
    // 0x200000041 and no two pairs collide.
    uint64_t key = (uint64_t(pixelSize) << 32) | cp;
    if (auto it = entries_.find(key); it != entries_.end()) return &it->second;
    if (empty_.count(key)) return nullptr;

    const Font::Impl& im = *font_.impl_;
    int glyph = im.Glyph(cp);
    float scale = font_.Scale(static_cast<float>(pixelSize));
    int x0, y0, x1, y1;  // y down from the baseline
    stbtt_GetGlyphBitmapBox(&im.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    // Characters without pixels, such as a space, are remembered so they are not examined again.
    // Null therefore means there is nothing to draw.
    if (w <= 0 || h <= 0 || stbtt_IsGlyphEmpty(&im.info, glyph)) {
        empty_[key] = true;
        return nullptr;
    }
    // A glyph that could not fit even in an empty atlas is remembered as empty; otherwise each
    // request would reset the atlas in vain.
    if (w + 2 > size_ || h + 2 > size_) {
        empty_[key] = true;
        return nullptr;
    }
    // A new shelf starts below the tallest glyph of the current one, with a pixel between them so
    // that neighbours do not bleed into each other when filtered. In an atlas of 1024, a 30-pixel
    // glyph at x 1000 needs 1031 and moves down.
    if (shelfX_ + w + 1 > size_) {
        shelfX_ = 1;
        shelfY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h + 1 > size_) {
        // Full: start over. Text drawn this frame asks again and repacks what it needs.
        Reset();
    }
    // Rows are stored top-down like every texture; shelves fill from the top.
    int px = shelfX_, py = shelfY_;
    // Drawn straight into the atlas: the stride is the atlas width, so the rows land beneath each
    // other.
    stbtt_MakeGlyphBitmap(&im.info, &pixels_[static_cast<size_t>(py) * size_ + px], w, h, size_, scale, scale, glyph);
    shelfX_ += w + 1;
    shelfHeight_ = std::max(shelfHeight_, h);
    ++version_;

    Entry e;
    float inv = 1.0f / static_cast<float>(size_);
    // The bitmap's lowest row is py + h from the top, hence the subtraction: in an atlas of 256
    // with py 1 and h 18, the bottom edge is at 237/256.
    e.uv = {px * inv, 1.0f - (py + h) * inv, w * inv, h * inv};  // uv origin bottom-left
    // From the baseline to the bitmap's bottom-left corner, y up. A descender reaching 5 pixels
    // below the baseline has y1 = 5 and an offset of -5.
    e.offset = {static_cast<float>(x0), static_cast<float>(-y1)};
    e.size = {static_cast<float>(w), static_cast<float>(h)};
    return &entries_.emplace(key, e).first->second;
}

// ---- UTF-8 ----

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int len;
        if (b < 0x80) { cp = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // A sequence cut off by the end of the text gives a single U+FFFD, and the rest is
        // dropped.
        if (i + len > s.size()) { out.push_back(0xFFFD); break; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) { ok = false; break; }
            // Each continuation byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point allowed for each length, which refuses overlong forms. C0 80
        // decodes to 0, below 0x80, and yields two U+FFFD, one per byte.
        static constexpr uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// ---- layout ----

namespace {
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }
bool IsCjk(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) ||  // kana
           (c >= 0x3400 && c <= 0x9FFF) ||  // ideographs
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
           (c >= 0x3000 && c <= 0x303F);  // CJK punctuation
}
// Characters that must not start a line (Japanese kinsoku).
bool NoBreakBefore(char32_t c) {
    static constexpr std::u32string_view set =
        U"、。，．・：；？！ー）」』】〕〉》〙〗〟’”｝］）ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ…‥％!?,.:;)]}%";
    return set.find(c) != std::u32string_view::npos;
}
// Characters that must not end a line.
bool NoBreakAfter(char32_t c) {
    static constexpr std::u32string_view set = U"（「『【〔〈《〘〖〝‘“｛［（([{¥￥$＄";
    return set.find(c) != std::u32string_view::npos;
}
}  // namespace

// Works in two stages: it first cuts the text into lines by width, then places them in the box by
// alignment. The box height affects placement only; lines that do not fit are still returned.
TextLayout LayoutText(const Font& font, std::string_view utf8, const TextLayoutSettings& st) {
    TextLayout out;
    const float size = st.fontSize;
    const std::u32string text = DecodeUtf8(utf8);
    const bool wrap = st.wrap == HorizontalWrapMode::Wrap;
    const float maxWidth = st.box.width;

    // Break text into lines of [begin, end) character ranges with their widths.
    struct Line { size_t begin, end; float width; };
    std::vector<Line> lines;
    auto widthOf = [&](size_t b, size_t e) {
        while (e > b && IsSpace(text[e - 1])) --e;  // trailing spaces do not count
        float w = 0.0f;
        for (size_t i = b; i < e; ++i) {
            if (i > b) w += font.Kern(text[i - 1], text[i], size);
            w += font.Advance(text[i], size);
        }
        return w;
    };
    size_t lineBegin = 0;
    size_t i = 0;
    float pen = 0.0f;
    size_t lastBreak = SIZE_MAX;  // index where the next line would start
    // Runs one step past the end so that the last line is closed like the others. Empty text gives
    // one empty line, and a final newline adds another.
    while (i <= text.size()) {
        if (i == text.size() || text[i] == U'\n') {
            lines.push_back({lineBegin, i, widthOf(lineBegin, i)});
            lineBegin = i + 1;
            pen = 0.0f;
            lastBreak = SIZE_MAX;
            ++i;
            continue;
        }
        char32_t c = text[i];
        if (i > lineBegin) {
            char32_t p = text[i - 1];
            // A line may break after spaces, or next to a CJK character unless the line-start and
            // line-end rules forbid it. Other text without spaces offers no break.
            bool opportunity = IsSpace(p) && !IsSpace(c);
            if (!opportunity && (IsCjk(p) || IsCjk(c)) && !IsSpace(c) && !IsSpace(p))
                opportunity = !NoBreakBefore(c) && !NoBreakAfter(p);
            if (opportunity) lastBreak = i;
        }
        float adv = font.Advance(c, size) + (i > lineBegin ? font.Kern(text[i - 1], c, size) : 0.0f);
        // Spaces never cause a wrap and may hang past the edge. A line takes at least one
        // character, so the loop advances even in a box narrower than a glyph. The small tolerance
        // keeps text in a box of its own measured width from wrapping through rounding.
        if (wrap && !IsSpace(c) && i > lineBegin && pen + adv > maxWidth + 0.001f) {
            // Without a break opportunity the word is cut where it overflows.
            size_t breakAt = (lastBreak != SIZE_MAX && lastBreak > lineBegin) ? lastBreak : i;
            lines.push_back({lineBegin, breakAt, widthOf(lineBegin, breakAt)});
            lineBegin = breakAt;
            while (lineBegin < text.size() && IsSpace(text[lineBegin])) ++lineBegin;
            lastBreak = SIZE_MAX;
            // Goes back to the start of the new line to measure it afresh. If "hello world"
            // overflows at index 9, the break is at 6 and the scan resumes there.
            i = lineBegin;
            pen = 0.0f;
            continue;
        }
        pen += adv;
        ++i;
    }

    const float lineHeight = font.LineHeight(size) * st.lineSpacing;
    const float ascent = font.Ascent(size);
    const float natural = font.LineHeight(size);
    // The last line takes its natural height; spacing only separates lines.
    out.height = lines.empty() ? 0.0f : lineHeight * static_cast<float>(lines.size() - 1) + natural;
    for (auto& l : lines) out.width = std::max(out.width, l.width);

    // The alignment values run left to right, then top to bottom: 5 is column 2, row 1, the right
    // of the middle row.
    const int col = static_cast<int>(st.alignment) % 3;
    const int row = static_cast<int>(st.alignment) / 3;
    const Rect& box = st.box;
    // The upper edge of the text block, y up. Centred text 40 high in a box from 0 to 100 starts
    // at 70.
    float top;
    if (row == 0) top = box.y + box.height;
    else if (row == 1) top = box.y + (box.height + out.height) * 0.5f;
    else top = box.y + out.height;

    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        TextLine tl;
        tl.firstGlyph = out.glyphs.size();
        tl.width = l.width;
        float x;
        if (col == 0) x = box.x;
        else if (col == 1) x = box.x + (box.width - l.width) * 0.5f;
        else x = box.x + box.width - l.width;
        float baseline = top - ascent - lineHeight * static_cast<float>(li);
        for (size_t k = l.begin; k < l.end; ++k) {
            if (k > l.begin) x += font.Kern(text[k - 1], text[k], size);
            // Spaces move the pen but give no glyph, so firstGlyph and glyphCount index the glyph
            // list, not the characters.
            if (!IsSpace(text[k])) out.glyphs.push_back({static_cast<uint32_t>(text[k]), {x, baseline}, static_cast<int>(li)});
            x += font.Advance(text[k], size);
        }
        tl.glyphCount = out.glyphs.size() - tl.firstGlyph;
        out.lines.push_back(tl);
    }
    return out;
}

}  // namespace Engine::UI
