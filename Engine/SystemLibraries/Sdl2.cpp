// The SDL2 functions the engine and Dear ImGui's SDL2 backend call, opened on first use.
#include <SDL2/SDL.h>

#include "Engine/SystemLibraries/LazyLibrary.h"

// Before the library is open, the error of a failed open (or nothing) is the error to report.
extern "C" const char*(SDL_GetError)(void) {
    // Written out by hand, unlike the rows below, because it has to answer even when SDL2 could
    // not be opened. A caller that gets -1 from SDL_InitSubSystem asks here for the reason, and a
    // lookup in a library that is not loaded could not supply it.
    auto& sdl = ::Engine::SystemLibraries::Sdl2();
    // Tested on each call and not remembered, so the answer changes from the open error to SDL's
    // own error as soon as loaded() turns true.
    if (!sdl.loaded()) return sdl.error();
    // A function-local static is set once, on the first call that gets past the check above, so
    // the symbol is looked up a single time and not before the library is there. The decltype ties
    // the pointer to the declaration in SDL.h.
    static const auto fn = reinterpret_cast<decltype(&SDL_GetError)>(sdl.Require("SDL_GetError"));
    // The text belongs to SDL and must not be freed; SDL gives an empty string when no error is
    // set.
    return fn();
}

// Each row gives the library, return type, function name, parameters and the same parameters as
// call arguments; the types and their order have to agree with SDL.h. The _OR rows carry one more
// value, which is SDL's own failure result: -1 for SDL_InitSubSystem, SDL_FALSE for the two hint
// calls. The _IDLE rows carry what SDL answers before anything is initialised: no driver name, and
// 0 for SDL_WasInit.
TAXI_LAZY(Sdl2, int, SDL_CaptureMouse, (SDL_bool a0), (a0))
TAXI_LAZY(Sdl2, SDL_Cursor *, SDL_CreateSystemCursor, (SDL_SystemCursor a0), (a0))
TAXI_LAZY(Sdl2, SDL_Window *, SDL_CreateWindow, (const char *a0, int a1, int a2, int a3, int a4, Uint32 a5), (a0, a1, a2, a3, a4, a5))
TAXI_LAZY(Sdl2, void, SDL_Delay, (Uint32 a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_DestroyWindow, (SDL_Window * a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_FreeCursor, (SDL_Cursor * a0), (a0))
TAXI_LAZY(Sdl2, SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_GL_DeleteContext, (SDL_GLContext a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_GL_GetDrawableSize, (SDL_Window * a0, int *a1, int *a2), (a0, a1, a2))
TAXI_LAZY(Sdl2, int, SDL_GL_MakeCurrent, (SDL_Window * a0, SDL_GLContext a1), (a0, a1))
TAXI_LAZY(Sdl2, int, SDL_GL_SetAttribute, (SDL_GLattr a0, int a1), (a0, a1))
TAXI_LAZY(Sdl2, int, SDL_GL_SetSwapInterval, (int a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_GL_SwapWindow, (SDL_Window * a0), (a0))
TAXI_LAZY(Sdl2, Sint16, SDL_GameControllerGetAxis, (SDL_GameController *a0, SDL_GameControllerAxis a1), (a0, a1))
TAXI_LAZY(Sdl2, Uint8, SDL_GameControllerGetButton, (SDL_GameController *a0, SDL_GameControllerButton a1), (a0, a1))
TAXI_LAZY(Sdl2, SDL_GameController *, SDL_GameControllerOpen, (int a0), (a0))
TAXI_LAZY(Sdl2, char *, SDL_GetClipboardText, (), ())
TAXI_LAZY_IDLE(Sdl2, const char *, SDL_GetCurrentAudioDriver, (), (), nullptr)
TAXI_LAZY_IDLE(Sdl2, const char *, SDL_GetCurrentVideoDriver, (), (), nullptr)
TAXI_LAZY(Sdl2, int, SDL_GetDisplayDPI, (int a0, float * a1, float * a2, float * a3), (a0, a1, a2, a3))
TAXI_LAZY(Sdl2, Uint32, SDL_GetGlobalMouseState, (int *a0, int *a1), (a0, a1))
TAXI_LAZY(Sdl2, SDL_Window *, SDL_GetKeyboardFocus, (), ())
TAXI_LAZY(Sdl2, SDL_Keymod, SDL_GetModState, (), ())
TAXI_LAZY(Sdl2, SDL_Window *, SDL_GetMouseFocus, (), ())
TAXI_LAZY(Sdl2, Uint32, SDL_GetMouseState, (int *a0, int *a1), (a0, a1))
TAXI_LAZY(Sdl2, Uint64, SDL_GetPerformanceCounter, (), ())
TAXI_LAZY(Sdl2, Uint64, SDL_GetPerformanceFrequency, (), ())
TAXI_LAZY(Sdl2, int, SDL_GetWindowDisplayIndex, (SDL_Window * a0), (a0))
TAXI_LAZY(Sdl2, Uint32, SDL_GetWindowFlags, (SDL_Window * a0), (a0))
TAXI_LAZY(Sdl2, SDL_Window *, SDL_GetWindowFromID, (Uint32 a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_GetWindowPosition, (SDL_Window * a0, int *a1, int *a2), (a0, a1, a2))
TAXI_LAZY(Sdl2, void, SDL_GetWindowSize, (SDL_Window * a0, int *a1, int *a2), (a0, a1, a2))
TAXI_LAZY(Sdl2, SDL_bool, SDL_HasClipboardText, (), ())
TAXI_LAZY_OR(Sdl2, int, SDL_InitSubSystem, (Uint32 a0), (a0), -1)
TAXI_LAZY(Sdl2, int, SDL_OpenURL, (const char *a0), (a0))
TAXI_LAZY(Sdl2, int, SDL_PollEvent, (SDL_Event * a0), (a0))
TAXI_LAZY(Sdl2, int, SDL_PushEvent, (SDL_Event * a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_QuitSubSystem, (Uint32 a0), (a0))
TAXI_LAZY(Sdl2, SDL_RWops *, SDL_RWFromConstMem, (const void *a0, int a1), (a0, a1))
TAXI_LAZY(Sdl2, int, SDL_SetClipboardText, (const char *a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_SetCursor, (SDL_Cursor * a0), (a0))
TAXI_LAZY_OR(Sdl2, SDL_bool, SDL_SetHint, (const char *a0, const char *a1), (a0, a1), SDL_FALSE)
TAXI_LAZY_OR(Sdl2, SDL_bool, SDL_SetHintWithPriority, (const char *a0, const char *a1, SDL_HintPriority a2), (a0, a1, a2), SDL_FALSE)
TAXI_LAZY(Sdl2, void, SDL_SetWindowMinimumSize, (SDL_Window * a0, int a1, int a2), (a0, a1, a2))
TAXI_LAZY(Sdl2, int, SDL_ShowCursor, (int a0), (a0))
TAXI_LAZY(Sdl2, void, SDL_WarpMouseInWindow, (SDL_Window * a0, int a1, int a2), (a0, a1, a2))
TAXI_LAZY_IDLE(Sdl2, Uint32, SDL_WasInit, (Uint32 a0), (a0), 0)
TAXI_LAZY(Sdl2, void, SDL_free, (void *a0), (a0))
