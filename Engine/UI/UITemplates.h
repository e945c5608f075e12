// Template support for the UI: registers the UI component types with their fields (anchors,
// colours, texts, references between controls) and asset loaders for fonts (.ttf) and sprites
// (.png, the whole image). Call once the runtime exists, like the other modules' Register
// functions: the registrations belong to that runtime.
#pragma once

namespace Engine::UI {

void RegisterUIComponents();

}  // namespace Engine::UI
