// The SDL2_mixer functions the audio backend calls, opened on first use.
#include <SDL2/SDL_mixer.h>

#include "Engine/SystemLibraries/LazyLibrary.h"

// Rows have the same layout as those for SDL2, but name Sdl2Mixer as the library. The extra value
// in the two _OR rows is the mixer's own failure result, and the two differ: Mix_Init returns a
// mask of the formats it made ready, so 0 means none, while Mix_OpenAudio returns 0 on success and
// -1 on failure.
TAXI_LAZY(Sdl2Mixer, int, Mix_AllocateChannels, (int a0), (a0))
TAXI_LAZY(Sdl2Mixer, void, Mix_FreeChunk, (Mix_Chunk *a0), (a0))
TAXI_LAZY(Sdl2Mixer, int, Mix_HaltChannel, (int a0), (a0))
TAXI_LAZY_OR(Sdl2Mixer, int, Mix_Init, (int a0), (a0), 0)
TAXI_LAZY(Sdl2Mixer, Mix_Chunk *, Mix_LoadWAV_RW, (SDL_RWops *a0, int a1), (a0, a1))
TAXI_LAZY_OR(Sdl2Mixer, int, Mix_OpenAudio, (int a0, Uint16 a1, int a2, int a3), (a0, a1, a2, a3), -1)
TAXI_LAZY(Sdl2Mixer, void, Mix_Pause, (int a0), (a0))
TAXI_LAZY(Sdl2Mixer, int, Mix_PlayChannel, (int a0, Mix_Chunk *a1, int a2), (a0, a1, a2))
TAXI_LAZY(Sdl2Mixer, int, Mix_QuerySpec, (int *a0, Uint16 *a1, int *a2), (a0, a1, a2))
TAXI_LAZY(Sdl2Mixer, Mix_Chunk *, Mix_QuickLoad_RAW, (Uint8 *a0, Uint32 a1), (a0, a1))
TAXI_LAZY(Sdl2Mixer, void, Mix_Resume, (int a0), (a0))
TAXI_LAZY(Sdl2Mixer, void, Mix_SetPostMix, (void (SDLCALL *a0)(void *udata, Uint8 *stream, int len), void *a1), (a0, a1))
TAXI_LAZY(Sdl2Mixer, int, Mix_Volume, (int a0, int a1), (a0, a1))
