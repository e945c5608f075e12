// The outside services the boot scene starts, in this order: outside debug mode the attribution
// service connects and the social service starts (reporting the app's activation when it is up);
// the advertising wrapper starts; "Boot" goes to the analytics service; the analytics wrapper
// starts. The app installs the start-up; none installed is logged once.
#pragma once
#include <functional>

namespace Mirth::Boot {

void SetOutsideServicesStart(std::function<void()> start);
void StartOutsideServices();

}  // namespace Mirth::Boot
