// Where each engine service lives. Read this first when you look for a piece of state.
//
// Per runtime: everything whose state belongs to a running game. Each is an Engine::Service that
// the runtime creates on first use (Runtime::GetService<T>()) and destroys with itself, so two
// runtimes in one process never share it:
//   asset registry (loaders, cache)        Engine/Assets/Assets.h       Assets::Load, LoadAsync, ...
//   template registry (component types)    Engine/Templates/Templates.h TemplateRegistry::Register, Find
//   preference storage                     Engine/Storage/Prefs.h       Prefs::Instance()
//   audio backend and its voices           Engine/Audio/Audio.h         Audio::Backend(), UseNullBackend
//   audio sources                          Engine/Audio/Audio.h         AudioSystem
//   web requests (the libcurl multi)       Engine/Net/WebRequest.h      Net::Send, Poll, Cancel
//   device stand-ins (clipboard, URLs,     Engine/Platform/Device.h     Device::...
//     vibrations, model, GPU name)
//   debug GUI windows and callbacks        Engine/DebugGui/DebugGui.h   DebugGui::AddWindow, ...
//   default UI font                        Engine/UI/Font.h             Font::Default()
//   physics world, tweens, animators, UI event system, render world, input: their own headers
// Layers above keep their per-runtime state the same way: the framework's SingletonComponent and
// SingletonClass keep each type's Instance in a runtime service (the run's shared state, the sound
// manager, the settings provider, ...).
//
// The static entry points keep their names and act on Runtime::Current(). With no runtime live
// (command-line tools, tests that need none) they act on a detached instance of the service
// that belongs to no runtime. Registrations and choices made there (component types, asset
// loaders, the audio backend, the storage folder) are the defaults every new runtime starts from
// (storage reads that folder's file, not the unsaved values); whatever a runtime
// registers, loads or chooses stays its own. Runtime::CurrentScope picks one of several runtimes.
//
// Per process, and said so in their headers:
//   the log sink                           Engine/Core/Log.h
//   the platform layer (window, GL context, Engine/Platform/Platform.h, Engine/Render/GLBackend.h,
//     ImGui context, SDL_mixer device)     Engine/DebugGui/DebugGui.h, Engine/Audio/AudioBackend.h
//   the asset root (where content lives)   Engine/Assets/Assets.h       Assets::Root, SetRoot
//   object instance ids                    Engine/Core/Object.h
#pragma once
#include "Engine/Core/Runtime.h"

namespace Engine {

// The detached T: the one the static entry points reach while no runtime is live.
template <class T>
T& DetachedService() {
    static T detached;
    return detached;
}

// The current runtime's T (made on first use), or the detached T when no runtime is live.
// T derives from Service and is constructible from Runtime& (per runtime) and from nothing
// (detached).
template <class T>
T& CurrentService() {
    if (Runtime* rt = Runtime::Current()) return rt->GetService<T>();
    return DetachedService<T>();
}

}  // namespace Engine
