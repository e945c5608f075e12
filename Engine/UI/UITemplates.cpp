/*
 * Connects template data to the UI components. RegisterUIComponents installs the font and sprite
 * loaders, then one reader function per component type, which passes the fields it finds to that
 * component's setters. Fields absent from a template leave the component's defaults alone, and
 * going through setters keeps their clamping and visual updates in force. Where setters depend on
 * one another, the order of the reads matters, most of all for the slider.
 */
#include "Engine/UI/UITemplates.h"

#include <mutex>

#include "Engine/Templates/Templates.h"
#include "Engine/UI/UI.h"

namespace Engine::UI {

namespace {
// E can't be deduced from a nested braced list, so callers of OptEnum name the enum explicitly.
template <class E> using Names = std::initializer_list<std::pair<std::string_view, E>>;

// As a namespace-scope initializer_list, this keeps its backing array alive for the whole program.
// The lists written inline at the calls below last only until the call ends, which is enough
// because OptEnum doesn't store them.
const Names<TextAnchor> kAnchors = {
    {"UpperLeft", TextAnchor::UpperLeft},     {"UpperCenter", TextAnchor::UpperCenter},
    {"UpperRight", TextAnchor::UpperRight},   {"MiddleLeft", TextAnchor::MiddleLeft},
    {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
    {"LowerLeft", TextAnchor::LowerLeft},     {"LowerCenter", TextAnchor::LowerCenter},
    {"LowerRight", TextAnchor::LowerRight},
};

// Reads an optional member through a setter when present.
template <class T, class Set> void Opt(TemplateFieldReader& r, std::string_view name, Set&& set) {
    if (!r.Has(name)) return;
    T v{};
    // The setter runs only after a successful read, so the blank v never overwrites the
    // component's value.
    if (r.Field(name, v)) set(v);
}
// Works like Opt, but reads a name and looks it up in the given table, so a template holds
// "Filled" rather than a number.
template <class E, class Set> void OptEnum(TemplateFieldReader& r, std::string_view name, Names<E> names, Set&& set) {
    if (!r.Has(name)) return;
    E v{};
    if (r.Enum(name, v, names)) set(v);
}

// Shared by Image and Text. Text's constructor turns raycastTarget off, so a label takes part in
// hit tests only if its template asks for it.
void ReadGraphic(TemplateFieldReader& r, Graphic& g) {
    Opt<Color>(r, "color", [&](const Color& c) { g.SetColor(c); });
    Opt<bool>(r, "raycastTarget", [&](bool b) { g.SetRaycastTarget(b); });
}

void ReadSelectable(TemplateFieldReader& r, Selectable& s) {
    Opt<bool>(r, "interactable", [&](bool b) { s.SetInteractable(b); });
    OptEnum<Transition>(r, "transition", {{"None", Transition::None}, {"ColorTint", Transition::ColorTint}},
                        [&](Transition t) { s.SetTransition(t); });
    if (r.Has("targetGraphic")) {
        Graphic* g = nullptr;
        // Needs both a successful read and a non-null result, so an empty reference doesn't clear
        // a target that is already set.
        if (r.OptionalRef("targetGraphic", g) && g) s.SetTargetGraphic(g);
    }
    if (r.Has("colors")) {
        // Starts from the current colours, so a template that gives only pressedColor keeps the
        // other entries. The block is written back once, after the nested object has been read.
        ColorBlock block = s.colors();
        r.Object("colors", [&](TemplateFieldReader& c) {
            c.Optional("normalColor", block.normalColor);
            c.Optional("pressedColor", block.pressedColor);
            c.Optional("disabledColor", block.disabledColor);
        });
        s.SetColors(block);
    }
}
}  // namespace

void RegisterUIComponents() {
    // The Font loader's presence stands for both loaders, since they are registered together. The
    // component readers further down are registered on each call.
    if (!Assets::HasLoader(std::type_index(typeid(Font)))) {
        Assets::RegisterLoader<Font>({".ttf", ".otf"}, [](const AssetFile& f, std::string* error) -> std::shared_ptr<Font> {
            std::vector<uint8_t> bytes;
            if (!f.ReadBytes(bytes, error)) return nullptr;
            auto font = Font::FromBytes(std::move(bytes), f.name);
            // The caller may pass a null error pointer, so it is checked before the message is
            // written.
            if (!font && error) *error = "not a usable TrueType/OpenType font";
            return font;
        });
        Assets::RegisterLoader<Sprite>({".png"}, [](const AssetFile& f, std::string* error) -> std::shared_ptr<Sprite> {
            auto tex = Texture::LoadFile(f.path.string());
            if (!tex) {
                if (error) *error = "unreadable image";
                return nullptr;
            }
            auto s = std::make_shared<Sprite>();
            s->name = f.name;
            s->texture = tex;
            // The sprite covers the whole image, so its size is the texture's: a 64 by 32 file
            // gives {64, 32}.
            s->pixelSize = {static_cast<float>(tex->width()), static_cast<float>(tex->height())};
            return s;
        });
    }

    TemplateRegistry::Register<RectTransform>("RectTransform", [](TemplateFieldReader& r, RectTransform& t) {
        Opt<Vector2>(r, "anchorMin", [&](Vector2 v) { t.SetAnchorMin(v); });
        Opt<Vector2>(r, "anchorMax", [&](Vector2 v) { t.SetAnchorMax(v); });
        Opt<Vector2>(r, "pivot", [&](Vector2 v) { t.SetPivot(v); });
        Opt<Vector2>(r, "anchoredPosition", [&](Vector2 v) { t.SetAnchoredPosition(v); });
        Opt<Vector2>(r, "sizeDelta", [&](Vector2 v) { t.SetSizeDelta(v); });
    });
    TemplateRegistry::Register<Canvas>("Canvas", [](TemplateFieldReader& r, Canvas& c) {
        Opt<int>(r, "sortOrder", [&](int v) { c.SetSortOrder(v); });
        OptEnum<ScaleMode>(r, "scaleMode",
                           {{"ConstantPixelSize", ScaleMode::ConstantPixelSize},
                            {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}},
                           [&](ScaleMode m) { c.SetScaleMode(m); });
        Opt<Vector2>(r, "referenceResolution", [&](Vector2 v) {
            // Both sides must be above zero. Otherwise the template reports a failure and the
            // canvas keeps its earlier resolution.
            if (v.x > 0 && v.y > 0) c.SetReferenceResolution(v);
            else r.Fail("referenceResolution must be positive");
        });
        Opt<float>(r, "matchWidthOrHeight", [&](float v) { c.SetMatchWidthOrHeight(v); });
        Opt<float>(r, "scaleFactor", [&](float v) { c.SetConstantScaleFactor(v); });
    });
    TemplateRegistry::Register<CanvasGroup>("CanvasGroup", [](TemplateFieldReader& r, CanvasGroup& g) {
        Opt<float>(r, "alpha", [&](float v) { g.SetAlpha(v); });
        Opt<bool>(r, "interactable", [&](bool v) { g.SetInteractable(v); });
        Opt<bool>(r, "blocksRaycasts", [&](bool v) { g.SetBlocksRaycasts(v); });
    });
    // Has no fields to read, but must be registered for templates to be able to name it.
    TemplateRegistry::Register<RectMask>("RectMask", [](TemplateFieldReader&, RectMask&) {});
    TemplateRegistry::Register<Image>("Image", [](TemplateFieldReader& r, Image& img) {
        ReadGraphic(r, img);
        if (r.Has("sprite")) {
            std::shared_ptr<Sprite> s;
            if (r.Asset("sprite", s, false)) img.SetSprite(s);
        }
        // "imageType": "type" already names the component.
        OptEnum<ImageType>(r, "imageType", {{"Simple", ImageType::Simple}, {"Filled", ImageType::Filled}},
                           [&](ImageType t) { img.SetType(t); });
        OptEnum<FillMethod>(r, "fillMethod", {{"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}},
                            [&](FillMethod m) { img.SetFillMethod(m); });
        Opt<int>(r, "fillOrigin", [&](int v) { img.SetFillOrigin(v); });
        Opt<float>(r, "fillAmount", [&](float v) { img.SetFillAmount(v); });
        Opt<bool>(r, "preserveAspect", [&](bool v) { img.SetPreserveAspect(v); });
    });
    TemplateRegistry::Register<Text>("Text", [](TemplateFieldReader& r, Text& t) {
        ReadGraphic(r, t);
        Opt<std::string>(r, "text", [&](std::string s) { t.SetText(std::move(s)); });
        if (r.Has("font")) {
            std::shared_ptr<Font> f;
            // With no font set, Text falls back to Font::Default() when it is laid out.
            if (r.Asset("font", f, false)) t.SetFont(f);
        }
        // SetFontSize raises anything below 1 to 1, so a template size of 0 still gives a valid
        // font size.
        Opt<int>(r, "fontSize", [&](int v) { t.SetFontSize(v); });
        OptEnum<TextAnchor>(r, "alignment", kAnchors, [&](TextAnchor a) { t.SetAlignment(a); });
        OptEnum<HorizontalWrapMode>(r, "horizontalOverflow",
                                    {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}},
                                    [&](HorizontalWrapMode m) { t.SetHorizontalOverflow(m); });
        Opt<float>(r, "lineSpacing", [&](float v) { t.SetLineSpacing(v); });
    });
    // Adds no fields beyond the selectable ones.
    TemplateRegistry::Register<Button>("Button", [](TemplateFieldReader& r, Button& b) { ReadSelectable(r, b); });
    TemplateRegistry::Register<Slider>("Slider", [](TemplateFieldReader& r, Slider& s) {
        ReadSelectable(r, s);
        OptEnum<SliderDirection>(r, "direction",
                                 {{"LeftToRight", SliderDirection::LeftToRight},
                                  {"RightToLeft", SliderDirection::RightToLeft},
                                  {"BottomToTop", SliderDirection::BottomToTop},
                                  {"TopToBottom", SliderDirection::TopToBottom}},
                                 [&](SliderDirection d) { s.SetDirection(d); });
        // The limits must come before the value, which is clamped to whatever range is set at that
        // moment: 7 read against the default 0 to 1 would be stored as 1. For a range of 2 to 10
        // and value 7, the stored value goes from 0 to 1 (limits 2 and 1, sorted), then to 2, then
        // to 7. The two limit setters notify on such steps; the final value is set silently.
        Opt<float>(r, "minValue", [&](float v) { s.SetMinValue(v); });
        Opt<float>(r, "maxValue", [&](float v) { s.SetMaxValue(v); });
        Opt<bool>(r, "wholeNumbers", [&](bool v) { s.SetWholeNumbers(v); });
        Opt<float>(r, "value", [&](float v) { s.SetValueWithoutNotify(v); });
        RectTransform* fill = nullptr;
        RectTransform* handle = nullptr;
        // Read last, so the fill and handle are placed once for the final direction, range and
        // value.
        if (r.OptionalRef("fillRect", fill) && fill) s.SetFillRect(fill);
        if (r.OptionalRef("handleRect", handle) && handle) s.SetHandleRect(handle);
    });
    TemplateRegistry::Register<ScrollView>("ScrollView", [](TemplateFieldReader& r, ScrollView& v) {
        RectTransform* content = nullptr;
        RectTransform* viewport = nullptr;
        if (r.OptionalRef("content", content) && content) v.SetContent(content);
        // Without a viewport, the scroll view uses its own rect.
        if (r.OptionalRef("viewport", viewport) && viewport) v.SetViewport(viewport);
        Opt<bool>(r, "horizontal", [&](bool b) { v.SetHorizontal(b); });
        Opt<bool>(r, "vertical", [&](bool b) { v.SetVertical(b); });
        OptEnum<MovementType>(r, "movementType",
                              {{"Unrestricted", MovementType::Unrestricted}, {"Clamped", MovementType::Clamped}},
                              [&](MovementType m) { v.SetMovementType(m); });
        Opt<bool>(r, "inertia", [&](bool b) { v.SetInertia(b); });
        // The setter clamps the rate to 0 to 1.
        Opt<float>(r, "decelerationRate", [&](float f) { v.SetDecelerationRate(f); });
    });
}

}  // namespace Engine::UI
