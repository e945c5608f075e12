// Fits a UI panel to the device screen once when it starts: letterboxes screens narrower than the
// ideal aspect, keeps the panel inside the safe area of a notched screen (by scaling or by
// anchors) and caps very wide screens at the widest layout the panels are drawn for.
#pragma once
#include <cstdint>

#include "Engine/Core/Component.h"
#include "Engine/Core/Screen.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class RectTransform;
}
}  // namespace Engine

namespace Mirth {

enum class SafeAreaRevisionType : std::int32_t { Scale = 0, Anchor = 1 };

class SafeAreaRevision : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.SafeAreaRevision";
    const char* TypeName() const override { return TypeFullName; }

    void Start() override;
    // The adjustment for the current screen. The argument is not used: the aspect is always
    // taken from the screen itself (callers pass what they have at hand).
    void Revision(float aspect);
    void Revision();

    // "revisionType" ("Scale" | "Anchor"), "isRevisionX", "isFit", "isLetterBox" (all optional).
    void ReadFields(Engine::TemplateFieldReader& r);

    SafeAreaRevisionType revisionType = SafeAreaRevisionType::Scale;
    bool isRevisionX = true;
    bool isFit = false;
    bool isLetterBox = true;

private:
    void LetterBox(Engine::UI::RectTransform& rect) const;
    void ApplySafeArea(Engine::UI::RectTransform& rect, int width, int height, const Engine::Rect& safe) const;
};

}  // namespace Mirth
