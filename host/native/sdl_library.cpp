// SDL, opened when the first window or sound device is: a headless run, --help and every
// recording without a window start without SDL and the fifty libraries it brings (X11,
// Wayland, PulseAudio and theirs), which the dynamic loader would otherwise map and
// relocate at every start. The host is not linked with SDL; it calls the functions defined
// here, each of which passes its call on to the library's own. A function the host begins to
// use must be added to the list below (the link fails until it is).
//
// When the library cannot be opened, SDL_InitSubSystem fails as SDL itself would and
// SDL_GetError says why, so the window and the sound device report it as any SDL failure.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

// The soname of every SDL 2 release.
constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

// Every SDL function the host calls: the result type, the name, the parameters, the
// arguments, and what the call gives while SDL is not loaded.
#define SHOW_SDL_FUNCTIONS(F, V)                                                                   \
    F(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)                                         \
    V(SDL_QuitSubSystem, (Uint32 flags), (flags))                                                  \
    F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)      \
    V(SDL_Delay, (Uint32 ms), (ms))                                                                \
    F(const char*, SDL_GetCurrentAudioDriver, (void), (), nullptr)                                 \
    F(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                      \
      (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,   \
       int allowed_changes),                                                                       \
      (device, iscapture, desired, obtained, allowed_changes), 0)                                  \
    V(SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))                                        \
    V(SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))                \
    V(SDL_LockAudioDevice, (SDL_AudioDeviceID dev), (dev))                                         \
    V(SDL_UnlockAudioDevice, (SDL_AudioDeviceID dev), (dev))                                       \
    F(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)                                 \
    F(SDL_Window*, SDL_CreateWindow,                                                               \
      (const char* title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags),   \
      nullptr)                                                                                     \
    V(SDL_DestroyWindow, (SDL_Window * window), (window))                                          \
    F(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)      \
    F(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window), -1)                         \
    F(int, SDL_GetCurrentDisplayMode, (int display, SDL_DisplayMode* mode), (display, mode), -1)   \
    F(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),           \
      (window, index, flags), nullptr)                                                             \
    V(SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))                                  \
    F(int, SDL_RenderSetVSync, (SDL_Renderer * renderer, int vsync), (renderer, vsync), -1)        \
    F(int, SDL_RenderSetLogicalSize, (SDL_Renderer * renderer, int w, int h), (renderer, w, h),    \
      -1)                                                                                          \
    F(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h), \
      -1)                                                                                          \
    F(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),  \
      (renderer, r, g, b, a), -1)                                                                  \
    F(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1)                             \
    F(int, SDL_RenderCopy,                                                                         \
      (SDL_Renderer * renderer, SDL_Texture * texture, const SDL_Rect* source,                     \
       const SDL_Rect* target),                                                                    \
      (renderer, texture, source, target), -1)                                                     \
    V(SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))                                    \
    F(int, SDL_RenderReadPixels,                                                                   \
      (SDL_Renderer * renderer, const SDL_Rect* rect, Uint32 format, void* pixels, int pitch),     \
      (renderer, rect, format, pixels, pitch), -1)                                                 \
    F(SDL_Texture*, SDL_CreateTexture,                                                             \
      (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),                          \
      (renderer, format, access, w, h), nullptr)                                                   \
    V(SDL_DestroyTexture, (SDL_Texture * texture), (texture))                                      \
    F(int, SDL_UpdateTexture,                                                                      \
      (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),                \
      (texture, rect, pixels, pitch), -1)                                                          \
    F(int, SDL_PollEvent, (SDL_Event * event), (event), 0)                                         \
    F(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)

struct Library {
#define SHOW_SDL_POINTER(result, name, params, args, ...) result(SDLCALL* name) params = nullptr;
#define SHOW_SDL_VOID_POINTER(name, params, args) SHOW_SDL_POINTER(void, name, params, args)
    SHOW_SDL_FUNCTIONS(SHOW_SDL_POINTER, SHOW_SDL_VOID_POINTER)
    const char*(SDLCALL* SDL_GetError)(void) = nullptr;
    void(SDLCALL* SDL_Quit)(void) = nullptr;
    std::atomic<bool> loaded{false};
    std::string failure;  // why it is not
};

template <typename Function>
bool find(void* handle, const char* name, Function& function, std::string& failure) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function && failure.empty()) failure = std::string(SDL_LIBRARY) + " has no " + name;
    return function != nullptr;
}

Library& library() {
    static Library sdl;
    return sdl;
}

std::once_flag load_once;

void load(Library& sdl) {
    // Kept for the process's life, as SDL's own threads and handlers expect.
    void* handle = dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        sdl.failure = why ? why : std::string("cannot open ") + SDL_LIBRARY;
        return;
    }
    bool all = find(handle, "SDL_GetError", sdl.SDL_GetError, sdl.failure) &&
               find(handle, "SDL_Quit", sdl.SDL_Quit, sdl.failure);
#define SHOW_SDL_FIND(result, name, ...) all = find(handle, #name, sdl.name, sdl.failure) && all;
#define SHOW_SDL_VOID_FIND(name, ...) SHOW_SDL_FIND(void, name)
    SHOW_SDL_FUNCTIONS(SHOW_SDL_FIND, SHOW_SDL_VOID_FIND)
    sdl.loaded.store(all, std::memory_order_release);
}

// The library, opened on the first call from any thread; nullptr when it cannot be.
const Library* loaded() {
    std::call_once(load_once, [] { load(library()); });
    return library().loaded.load(std::memory_order_acquire) ? &library() : nullptr;
}

// Whether an earlier call opened it: ending SDL never opens it.
const Library* already_loaded() {
    return library().loaded.load(std::memory_order_acquire) ? &library() : nullptr;
}

}  // namespace

extern "C" {

#define SHOW_SDL_CALL(result, name, params, args, otherwise) \
    result SDLCALL name params {                             \
        const Library* sdl = loaded();                       \
        return sdl ? sdl->name args : otherwise;             \
    }
#define SHOW_SDL_VOID_CALL(name, params, args)             \
    void SDLCALL name params {                             \
        if (const Library* sdl = loaded()) sdl->name args; \
    }
SHOW_SDL_FUNCTIONS(SHOW_SDL_CALL, SHOW_SDL_VOID_CALL)

const char* SDLCALL SDL_GetError(void) {
    const Library* sdl = loaded();
    return sdl ? sdl->SDL_GetError() : library().failure.c_str();
}

void SDLCALL SDL_Quit(void) {
    if (const Library* sdl = already_loaded()) sdl->SDL_Quit();
}

}  // extern "C"
