// Registers the shop, its items, the unlock popups and the look changer as template components.
#pragma once

namespace Mirth::Skin {
void RegisterSkinComponents();
}
