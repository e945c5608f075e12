// The persistent holder of the shared popups: the icon popup used by the skin shop and the
// end-of-run unlock announcements.
#pragma once
#include "Common/Popup/PopUpDialog.h"
#include "Framework/Core/SingletonComponent.h"

namespace Mirth::Common {

class CommonPopupProvidor : public QK::SingletonComponent<CommonPopupProvidor> {
public:
    static const char* TypeFullName() { return "Mirth.Common.CommonPopupProvidor"; }
    const char* TypeName() const override { return TypeFullName(); }

    IconPopupDialog* IconPopup() const { return iconPopup.Get(); }

    // "iconPopup": IconPopupDialog reference.
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Handle<IconPopupDialog> iconPopup;
};

}  // namespace Mirth::Common
