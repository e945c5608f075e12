// Template support for the UI: registers the UI component types with their fields (anchors,
// colours, texts, references between controls) and asset loaders for fonts (.ttf) and sprites
// (.png, the whole image). The registrations belong to the current runtime, as with the other
// modules' Register functions.
#pragma once

namespace Engine::UI {

void RegisterUIComponents();

}  // namespace Engine::UI
