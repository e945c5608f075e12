// Registers the title scene's components as template component types.
#pragma once

namespace Mirth::Title {
void RegisterTitleComponents();
}
