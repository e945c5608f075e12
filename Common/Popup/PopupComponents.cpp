/*
 * Enters the popup component classes in the template registry under their full type names, once
 * the device, UI and text components have been registered. The provider's ReadFields takes its
 * reference to the icon popup from the template field of the same name.
 */
#include "Common/Popup/PopupComponents.h"

#include "Common/Device/DeviceComponents.h"
#include "Common/Popup/ButtonView.h"
#include "Common/Popup/CommonPopupProvidor.h"
#include "Common/Popup/PopUpDialog.h"
#include "Engine/Templates/Templates.h"
#include "Framework/Text/TextHelper.h"

namespace Mirth::Common {

void CommonPopupProvidor::ReadFields(Engine::TemplateFieldReader& r) { r.Ref("iconPopup", iconPopup); }

void RegisterPopupComponents() {
    Mirth::RegisterDeviceComponents();  // also the UI components
    QK::Text::RegisterTextComponents();  // labels filled from the text table
    using Engine::TemplateRegistry;
    TemplateRegistry::Register<PopUpDialog>(PopUpDialog::TypeFullName);
    TemplateRegistry::Register<IconPopupDialog>(IconPopupDialog::TypeFullName);
    TemplateRegistry::Register<PaymentPopupDialog>(PaymentPopupDialog::TypeFullName);
    // TypeFullName is a function on this class and a constant on the others, hence the call.
    TemplateRegistry::Register<CommonPopupProvidor>(CommonPopupProvidor::TypeFullName());
    TemplateRegistry::Register<ButtonView>(ButtonView::TypeFullName);
}

}  // namespace Mirth::Common
