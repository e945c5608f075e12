// Registers the popup components with the template registry (with the UI and device parts the
// popup templates are made of).
#pragma once

namespace Mirth::Common {

void RegisterPopupComponents();

}  // namespace Mirth::Common
