// The police cars' sirens: each siren plays on an idle audio source of this object (one is added
// when none is idle, up to eight) and fades out over four seconds.
#pragma once
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Routine.h"

namespace Engine {
class AudioSource;
class TemplateFieldReader;
}

namespace Mirth::Game {

class ObstacleSoundManger : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.ObstacleSoundManger";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr int MAX_SOURCE_COUNT = 7;
    static constexpr float StartVolume = 0.8f;
    static constexpr float FadeTime = 4.0f;

    // Reuses the first source that has a clip and is idle; else adds a source while there are
    // at most MAX_SOURCE_COUNT, so at most eight exist; with eight busy ones there is no siren.
    void PlaySiren();
    const std::vector<Engine::AudioSource*>& Sources() const { return sources; }

    void ReadFields(Engine::TemplateFieldReader&) {}

    std::vector<Engine::AudioSource*> sources;

private:
    Engine::Routine PlaySirenAsync(Engine::AudioSource* source);
};

}  // namespace Mirth::Game
