// Shared by the two template readers (Templates.cpp from a JSON document, TemplateText.cpp from
// the text): the component types by name and the load-time check of every component's fields.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Templates/Templates.h"

namespace Engine::detail {

std::shared_ptr<const TemplateComponentType> FindComponentType(std::string_view name);
// Reads every component's fields once into throw-away instances; false with the first error.
bool CheckTemplate(Template& tpl, std::string* error);
// A template read straight from its text, not yet checked. Null when the text is not in the shape
// this reader takes (the general reader then reads it and reports what is wrong), or with
// *failure set to an error that the general reader would report alike.
std::shared_ptr<Template> ParseTemplateText(std::string_view text, const std::string& source, std::string* failure);

}  // namespace Engine::detail
