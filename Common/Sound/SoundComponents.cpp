/*
 * Makes the sound manager and the click-sound helper known to the template registry, each under
 * its full type name and with a callback that copies template fields into the component. The
 * nested volume object and the enumeration are read only when present, so a template without them
 * leaves those members at their defaults.
 */
#include "Common/Sound/SoundManager.h"
#include "Common/Sound/UISelectableSoundHelper.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Common::Sound {

void RegisterSoundComponents() {
    Engine::TemplateRegistry::Register<SoundManager>(
        SoundManager::TypeFullName(), [](Engine::TemplateFieldReader& r, SoundManager& c) {
            if (r.Has("soundVolume")) r.Object("soundVolume", [&](Engine::TemplateFieldReader& v) {
                v.Optional("masterVolume", c.soundVolume.masterVolume);
                v.Optional("bgmVolume", c.soundVolume.bgmVolume);
                v.Optional("seVolume", c.soundVolume.seVolume);
                v.Optional("isMute", c.soundVolume.isMute);
            });
        });
    using Mirth::Common::UI::SoundEffect::UISelectableSoundHelper;
    Engine::TemplateRegistry::Register<UISelectableSoundHelper>(
        "Mirth.Common.UI.SoundEffect.UISelectableSoundHelper",
        [](Engine::TemplateFieldReader& r, UISelectableSoundHelper& c) {
            r.Optional("volume", c.volume);
            r.Optional("shouldUseSEType", c.shouldUseSEType);
            // The accepted texts equal the CommonSE member names, and those names are what
            // SoundName() later hands to PlaySE as asset names.
            if (r.Has("seType"))
                r.Enum("seType", c.seType,
                       {{"SE_SYS_CANCEL", CommonSE::SE_SYS_CANCEL},
                        {"SE_SYS_TAP", CommonSE::SE_SYS_TAP},
                        {"SE_SYS_TELOP_PIRON", CommonSE::SE_SYS_TELOP_PIRON},
                        {"SE_SYS_DECIDE", CommonSE::SE_SYS_DECIDE}});
            r.Optional("label", c.label);
            r.Optional("isTakeOne", c.isTakeOne);
        });
}

}  // namespace Mirth::Common::Sound
