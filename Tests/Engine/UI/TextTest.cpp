// Text with the game's font: measurement headless, Japanese glyphs, wrapping at a width (word
// breaks for Latin, character breaks with line-start rules for Japanese), alignment, bad fonts.
#include <cstring>
#include <fstream>
#include <functional>

#include "Engine/Core/Log.h"

#include "UITestUtil.h"

using namespace UITest;

namespace {
// GoogleTest's ASSERT macros return without a value and cannot be used in a function that returns
// one. The check here only records the failure, so callers must assert the pointer themselves
// before using it.
FontPtr GameFont() {
    FontPtr f = Font::Default();
    EXPECT_NE(f, nullptr) << "Assets/Fonts/VL-PGothic-Regular.ttf missing";
    return f;
}
}  // namespace

TEST(UIText, DefaultFontCoversJapaneseAndMeasuresIt) {
    FontPtr font = GameFont();
    ASSERT_TRUE(font);
    for (char32_t c : std::u32string(U"乗客タクシー料金（２０％）¥")) EXPECT_TRUE(font->HasGlyph(c)) << static_cast<uint32_t>(c);
    float w = font->MeasureLine("こんにちは、乗客です。", 40);
    EXPECT_GT(w, 40.0f * 8);   // eleven full-width characters at about one em each
    EXPECT_LT(w, 40.0f * 12);
    // The width of a line is the sum of the advances plus the kerning between neighbours, so two
    // letters measured alone differ from the pair by Kern.
    EXPECT_NEAR(font->MeasureLine("ab", 40), font->MeasureLine("a", 40) + font->MeasureLine("b", 40) +
                                                 font->Kern('a', 'b', 40), 1e-3f);
    EXPECT_FLOAT_EQ(font->MeasureLine("", 40), 0.0f);
}

TEST(UIText, JapaneseWrapsAtTheGivenWidthAndKeepsPunctuationOffLineStarts) {
    Runtime rt;
    Canvas* canvas = MakeCanvas();
    RectTransform* r = MakeRect("Label", canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 400});
    Text* text = r->gameObject()->AddComponent<Text>();
    text->SetFontSize(40);
    const std::string s = "乗客がみんな太ります。速度：障害物の出現率";
    text->SetText(s);
    // The unwrapped width of the text, kept to compare with the single line layout at the end.
    float single = text->preferredWidth();
    EXPECT_GT(single, 200.0f);
    const TextLayout& layout = text->Layout();
    ASSERT_GE(layout.lines.size(), 3u);
    for (const TextLine& line : layout.lines) EXPECT_LE(line.width, 200.0f + 1e-3f);
    // Starts at the second line, as the rule concerns only lines that follow a break. The glyphs
    // of all lines share one array, and firstGlyph is the line's index into it.
    for (size_t i = 1; i < layout.lines.size(); ++i) {
        uint32_t first = layout.glyphs[layout.lines[i].firstGlyph].codepoint;
        EXPECT_NE(first, U'。');
        EXPECT_NE(first, U'：');
    }
    size_t glyphs = 0;
    for (auto& l : layout.lines) glyphs += l.glyphCount;
    // The text has no spaces, so each code point must appear as one glyph. The string is decoded
    // for this because its size() counts UTF-8 bytes.
    EXPECT_EQ(glyphs, DecodeUtf8(s).size());  // nothing lost at the breaks
    EXPECT_NEAR(text->preferredHeight(), layout.height, 1e-4f);
    EXPECT_GT(layout.height, 3 * 40.0f);
    // Without wrapping it stays on one line.
    text->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
    // Layout() is fetched again because the overflow mode has just changed; the reference taken
    // earlier is not used past this point.
    EXPECT_EQ(text->Layout().lines.size(), 1u);
    EXPECT_NEAR(text->Layout().width, single, 1e-3f);
}

TEST(UIText, LatinWrapsAtSpacesAndHonoursLineFeeds) {
    FontPtr font = GameFont();
    ASSERT_TRUE(font);
    TextLayoutSettings st;
    st.fontSize = 20;
    // One unit wider than "Taxi fare", so those two words fit and "paid" has to wrap. The line
    // feed then forces "OK" onto a third line, although it might fit after "paid".
    st.box = {0, 0, font->MeasureLine("Taxi fare", 20) + 1.0f, 200};
    TextLayout l = LayoutText(*font, "Taxi fare paid\nOK", st);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0].glyphCount, 8u);  // "Taxifare" without the space
    EXPECT_EQ(l.lines[1].glyphCount, 4u);  // "paid"
    EXPECT_EQ(l.lines[2].glyphCount, 2u);
    // A word wider than the box breaks inside it rather than overflowing.
    st.box.width = font->MeasureLine("Taxi", 20);
    TextLayout longWord = LayoutText(*font, "Taxicabs", st);
    EXPECT_GE(longWord.lines.size(), 2u);
    for (auto& line : longWord.lines) EXPECT_LE(line.width, st.box.width + 1e-3f);
}

TEST(UIText, NineAlignmentsPlaceTheBlockInTheRect) {
    FontPtr font = GameFont();
    ASSERT_TRUE(font);
    TextLayoutSettings st;
    st.fontSize = 30;
    // The box is centred on the origin with y going up, so its top is at 100 and its bottom at
    // -100. A pen position is on the baseline, which lies one ascent below the top of the line.
    st.box = {-150, -100, 300, 200};
    float w = font->MeasureLine("1200", 30);
    float ascent = font->Ascent(30), lineH = font->LineHeight(30);
    struct Case { TextAnchor a; float x, baseline; };
    // Each horizontal and each vertical setting occurs once. The block is one line high, so its
    // top is at 100 when upper, at lineH / 2 when centred and at -100 + lineH when lower; the
    // ascent is then taken off to get the baseline.
    const Case cases[] = {
        {TextAnchor::UpperLeft, -150, 100 - ascent},
        {TextAnchor::MiddleCenter, -w / 2, lineH / 2 - ascent},
        {TextAnchor::LowerRight, 150 - w, -100 + lineH - ascent},
    };
    for (const auto& c : cases) {
        st.alignment = c.a;
        TextLayout l = LayoutText(*font, "1200", st);
        ASSERT_FALSE(l.glyphs.empty());
        EXPECT_NEAR(l.glyphs[0].pen.x, c.x, 1e-3f) << static_cast<int>(c.a);
        EXPECT_NEAR(l.glyphs[0].pen.y, c.baseline, 1e-3f) << static_cast<int>(c.a);
    }
    // Line spacing separates lines.
    st.alignment = TextAnchor::UpperLeft;
    st.lineSpacing = 2.0f;
    TextLayout two = LayoutText(*font, "1\n2", st);
    EXPECT_NEAR(two.glyphs[0].pen.y - two.glyphs[1].pen.y, 2 * lineH, 1e-3f);
}

TEST(UIText, BadUtf8AndBadFontsAreHandled) {
    // The literal is split after \xFF because the b that follows is a hex digit and would be read
    // as part of the escape. The stray byte gives one replacement character, and the cut off
    // three-byte sequence at the end also gives just one for its two bytes.
    EXPECT_EQ(DecodeUtf8("a\xFF" "b\xE3\x81"), (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD}));
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD}));  // overlong slash
    EXPECT_EQ(DecodeUtf8("乗"), std::u32string(U"乗"));

    std::vector<std::string> lines;
    // The sink writes into a local vector, so the old one is put back before the first ASSERT: an
    // ASSERT leaves the function at once and would otherwise leave a sink that refers to a
    // destroyed vector.
    auto old = Log::SetSink([&](const LogLine& l) { lines.push_back(l.text); });
    EXPECT_EQ(Font::Load("/nonexistent/font.ttf"), nullptr);
    EXPECT_EQ(Font::FromBytes({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!'}, "junk.ttf"), nullptr);
    Log::SetSink(old);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("/nonexistent/font.ttf"), std::string::npos);
    EXPECT_NE(lines[1].find("junk.ttf"), std::string::npos);
}

TEST(UIText, GlyphsRasteriseIntoTheAtlasWhenDrawn) {
    Runtime rt(RuntimeSettings{1, 1125, 2436});
    Canvas* canvas = MakeCanvas();
    RectTransform* r = MakeRect("Score", canvas->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100});
    Text* text = r->gameObject()->AddComponent<Text>();
    text->SetFontSize(40);
    text->SetAlignment(TextAnchor::MiddleCenter);
    text->SetText("料金 120");
    DrawList list;
    UIRenderer::BuildDrawList(list);
    ASSERT_EQ(list.quads.size(), 5u);  // the space draws nothing
    const GlyphAtlas* atlas = list.quads[0].atlas;
    ASSERT_NE(atlas, nullptr);
    // Rasterised at the on-screen size: 40 units at scale 1.5.
    float h = list.quads[0].corners[1].y - list.quads[0].corners[0].y;
    EXPECT_GT(h, 40.0f);
    EXPECT_LT(h, 62.0f);
    for (const auto& q : list.quads) {
        EXPECT_EQ(q.atlas, atlas);
        // The quad's texels hold ink.
        int x0 = static_cast<int>(q.uv[0].x * atlas->width()), x1 = static_cast<int>(q.uv[2].x * atlas->width());
        // Atlas rows run from the top down while v runs upwards, so the row is (1 - v) * height
        // and the upper corner, uv[2], gives the first row.
        int y0 = static_cast<int>((1 - q.uv[2].y) * atlas->height()), y1 = static_cast<int>((1 - q.uv[0].y) * atlas->height());
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ink += atlas->pixels()[static_cast<size_t>(y) * atlas->width() + x] > 128;
        // A few texels above half coverage are enough to show that the uv rect points at a drawn
        // glyph and not at an empty part of the atlas.
        EXPECT_GT(ink, 10);
    }
    // The block is centred on the element.
    float left = list.quads.front().corners[0].x, right = list.quads.back().corners[2].x;
    EXPECT_NEAR((left + right) / 2, 1125.0f / 2, 6.0f);
}

namespace {
// A file that cannot be opened gives an empty vector and no error, so the caller has to check the
// size.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Font files store numbers with the high byte first. There is no bounds check, so at + 1 must be
// inside the buffer.
void PutBe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    PutBe16(b, at, v >> 16);
    PutBe16(b, at + 2, v & 0xFFFF);
}
// The bytes are widened to uint32_t before the shift: a plain uint8_t is promoted to int, where a
// high byte shifted by 24 could run into the sign bit.
uint32_t GetBe32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
// Offset of a table's directory entry (a single font starts its directory at 0).
size_t DirEntry(const std::vector<uint8_t>& b, const char* tag) {
    // The table count is at byte 4, and 16-byte entries follow from byte 12. Within an entry the
    // tag is at 0, the table's offset at 8 and its length at 12, which is where the + 8 and + 12
    // in the cases below come from.
    size_t count = (size_t(b[4]) << 8) | b[5];
    for (size_t i = 0; i < count; ++i) {
        if (std::memcmp(&b[12 + 16 * i], tag, 4) == 0) return 12 + 16 * i;
    }
    ADD_FAILURE() << "no table " << tag;
    // ADD_FAILURE does not stop the test, so the caller goes on with offset 0, but the test has
    // already failed by then.
    return 0;
}
}  // namespace

// A damaged font is refused at load with its reason; nothing reads outside the file (before the
// checks each of these crashed or read far past the buffer inside stb_truetype).
TEST(UIText, DamagedFontFilesAreRefusedAtLoad) {
    const std::vector<uint8_t> good = ReadAll(Font::AssetsFolder() + "/Fonts/VL-PGothic-Regular.ttf");
    ASSERT_GT(good.size(), 100000u);
    using Mutate = std::function<std::vector<uint8_t>()>;
    // Each entry builds its bytes only when the loop calls it, and the ones based on the real font
    // change or cut a copy. The good bytes stay intact for the other cases and for the final
    // check.
    const std::vector<std::pair<std::string, Mutate>> cases = {
        {"tables past the end", [] {
             // A bare directory whose required tables sit 2 GB beyond its 108 bytes.
             std::vector<uint8_t> b(12 + 16 * 6, 0);
             PutBe32(b, 0, 0x00010000);
             PutBe16(b, 4, 6);
             const char* tags[] = {"cmap", "glyf", "head", "hhea", "hmtx", "loca"};
             for (int i = 0; i < 6; ++i) {
                 std::memcpy(&b[12 + 16 * i], tags[i], 4);
                 // The offset lies far past the end, but adding the length of 64 does not overflow
                 // 32 bits, so a plain comparison with the file size is enough to catch it.
                 PutBe32(b, 12 + 16 * i + 8, 0x7FFFFF00u);
                 PutBe32(b, 12 + 16 * i + 12, 64);
             }
             return b;
         }},
        {"cut off", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 100000); }},
        {"directory cut off", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 40); }},
        {"collection header cut off", [] { return std::vector<uint8_t>{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1}; }},
        {"head moved away", [&] {
             auto b = good;
             // Read as a signed 32-bit number this offset is -256, so it points far beyond the
             // file when unsigned and before its start when signed.
             PutBe32(b, DirEntry(b, "head") + 8, 0xFFFFFF00u);
             return b;
         }},
        {"cmap subtable moved away", [&] {
             auto b = good;
             size_t cmap = GetBe32(b, DirEntry(b, "cmap") + 8);
             uint32_t subtables = (uint32_t(b[cmap + 2]) << 8) | b[cmap + 3];
             // The cmap header holds the number of subtables at byte 2. The 8-byte records start
             // at byte 4 and end with the subtable's offset, and every one is changed so that no
             // usable subtable remains to choose.
             for (uint32_t i = 0; i < subtables; ++i) PutBe32(b, cmap + 4 + 8 * i + 4, 0x7FFFFFF0u);
             return b;
         }},
        {"no horizontal metrics", [&] {
             auto b = good;
             // Byte 34 of hhea holds the number of full entries in hmtx. With 0 there is no last
             // advance width for the remaining glyphs to reuse.
             PutBe16(b, GetBe32(b, DirEntry(b, "hhea") + 8) + 34, 0);
             return b;
         }},
        {"glyph outside glyf", [&] {
             auto b = good;
             size_t head = GetBe32(b, DirEntry(b, "head") + 8);
             size_t loca = GetBe32(b, DirEntry(b, "loca") + 8);
             // The low byte of head's loca format decides the entry size: 0 means 2-byte entries
             // that hold half the offset, otherwise they are 4 bytes. Entry 36 is overwritten in
             // the matching form; 0xFFFF, for example, stands for byte 131070.
             size_t entry = b[head + 51] == 0 ? 2 : 4;
             if (entry == 2) PutBe16(b, loca + 2 * 36, 0xFFFF); else PutBe32(b, loca + 4 * 36, 0x7FFFFFF0u);
             return b;
         }},
    };
    for (const auto& [name, mutate] : cases) {
        SCOPED_TRACE(name);
        std::vector<std::string> lines;
        auto old = Log::SetSink([&](const LogLine& l) { lines.push_back(l.text); });
        // If a damaged font is accepted after all, it is put through lookup, measuring and
        // rasterising first, so that an out-of-range read shows up under this case's name.
        FontPtr font = Font::FromBytes(mutate(), "damaged.ttf");
        // What the text code does with a font it was given.
        if (font) {
            font->HasGlyph('A');
            font->MeasureLine("Ab", 20);
            font->atlas().Get('A', 20);
        }
        // Put back before the checks, since the ASSERT on the line count can leave the test while
        // the sink still refers to this iteration's vector.
        Log::SetSink(old);
        EXPECT_EQ(font, nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("damaged.ttf"), std::string::npos);
    }
    // The intact file still loads and measures.
    FontPtr font = Font::FromBytes(good, "intact.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->MeasureLine("Ab", 20), 0.0f);
}
