// Registers the device-utility components with the template registry (SafeAreaRevision).
#pragma once

namespace Mirth {

void RegisterDeviceComponents();

}  // namespace Mirth
