#include "Common/Device/DeviceComponents.h"

#include "Common/Device/SafeAreaRevision.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/UITemplates.h"

namespace Mirth {

void RegisterDeviceComponents() {
    // Panels that carry the revision are UI panels.
    Engine::UI::RegisterUIComponents();
    Engine::TemplateRegistry::Register<SafeAreaRevision>(SafeAreaRevision::TypeFullName);
}

}  // namespace Mirth
