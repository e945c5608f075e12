/*
 * Opens shared libraries with dlopen and looks up their functions by name. Find locks and calls
 * Open, which tries each library once; Require builds on Find and aborts on null. The accessors at
 * the end each hold one process-wide instance.
 */
#include "Engine/SystemLibraries/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace Engine::SystemLibraries {

bool LazyLibrary::Open() {
    if (tried_) return handle_ != nullptr;
    // Set before the attempt, so a failed load is remembered and not retried.
    tried_ = true;
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = std::string(soname_) + " could not be loaded: " + (why ? why : "unknown error");
    }
    return handle_ != nullptr;
}

void* LazyLibrary::Find(const char* symbol) {
    std::lock_guard lock(mutex_);
    if (!Open()) return nullptr;
    dlerror();
    void* address = dlsym(handle_, symbol);
    if (!address) error_ = std::string(soname_) + " has no function " + symbol;
    return address;
}

void* LazyLibrary::Require(const char* symbol) {
    if (void* address = Find(symbol)) return address;
    // error() locks mutex_ itself, which works because Find has already released it.
    std::fprintf(stderr, "taxi: %s is needed for %s: %s\n", soname_, symbol, error());
    std::abort();
}

bool LazyLibrary::loaded() {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

const char* LazyLibrary::error() {
    std::lock_guard lock(mutex_);
    return error_.c_str();
}

// Creating the instance opens nothing. Handles are not closed, so cached function pointers stay
// valid.
LazyLibrary& Sdl2() {
    static LazyLibrary library("libSDL2-2.0.so.0");
    return library;
}
LazyLibrary& Sdl2Mixer() {
    static LazyLibrary library("libSDL2_mixer-2.0.so.0");
    return library;
}
LazyLibrary& OpenGL() {
    static LazyLibrary library("libOpenGL.so.0");
    return library;
}
LazyLibrary& Curl() {
    static LazyLibrary library("libcurl.so.4");
    return library;
}

}  // namespace Engine::SystemLibraries
