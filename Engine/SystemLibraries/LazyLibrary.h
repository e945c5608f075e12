// A system shared library opened on the first call of one of its functions, so a process that
// never opens a window, draws, plays a sound or sends a request never maps SDL2, OpenGL,
// SDL2_mixer, libcurl and the few dozen libraries each of them pulls in. The functions are the
// libraries' own names, defined by this target (Sdl2.cpp, OpenGL.cpp, Sdl2Mixer.cpp, Curl.cpp)
// and forwarded to the real ones;
// callers include the libraries' headers and call them as usual. Depends on libdl only.
#pragma once
#include <mutex>
#include <string>

namespace Engine::SystemLibraries {

class LazyLibrary {
public:
    explicit LazyLibrary(const char* soname) : soname_(soname) {}
    // The address of a function, opening the library first; null when the library cannot be
    // opened or lacks the function (error() tells which).
    void* Find(const char* symbol);
    // The same, for functions that cannot answer without the library: ends the process with a
    // message when it is missing (only reached after an entry point such as SDL_InitSubSystem
    // succeeded, or by code that would not have started without the library linked).
    void* Require(const char* symbol);
    // True once the library is open (nothing of it can be in use before).
    bool loaded();
    // Why the library or a function could not be had ("" while nothing failed).
    const char* error();
    const char* soname() const { return soname_; }

private:
    bool Open();  // with mutex_ held
    const char* soname_;
    std::mutex mutex_;
    void* handle_ = nullptr;
    bool tried_ = false;
    std::string error_;
};

LazyLibrary& Sdl2();
LazyLibrary& Sdl2Mixer();
LazyLibrary& Curl();
LazyLibrary& OpenGL();

}  // namespace Engine::SystemLibraries

// One forwarding function: the library's own declaration (from its header) is matched exactly,
// so a wrong parameter list does not compile.
#define TAXI_LAZY(lib, ret, name, params, args)                                                        \
    extern "C" ret(name) params {                                                                      \
        static const auto fn = reinterpret_cast<decltype(&name)>(                                       \
            ::Engine::SystemLibraries::lib().Require(#name));                                           \
        return fn args;                                                                                 \
    }
// An entry point: without the library it answers `missing` (the library's own failure value).
#define TAXI_LAZY_OR(lib, ret, name, params, args, missing)                                            \
    extern "C" ret(name) params {                                                                      \
        static const auto fn = reinterpret_cast<decltype(&name)>(::Engine::SystemLibraries::lib().Find(#name)); \
        if (!fn) return missing;                                                                        \
        return fn args;                                                                                 \
    }
// A query with a known answer while the library is not open (nothing of it started yet); it does
// not open the library.
#define TAXI_LAZY_IDLE(lib, ret, name, params, args, idle)                                             \
    extern "C" ret(name) params {                                                                      \
        if (!::Engine::SystemLibraries::lib().loaded()) return idle;                                   \
        static const auto fn = reinterpret_cast<decltype(&name)>(                                       \
            ::Engine::SystemLibraries::lib().Require(#name));                                           \
        return fn args;                                                                                 \
    }
