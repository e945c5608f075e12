// Linked into every test program: SDL runs on its offscreen video driver and its dummy audio
// driver unless the environment names others, whether CTest or a developer starts the program.
#include <cstdlib>

namespace {
struct HeadlessDrivers {
    HeadlessDrivers() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} const g_headlessDrivers;
}  // namespace
