/*
 * Opens an SDL window, turns its events into scancodes and viewer keys, and draws pictures into
 * it. open() picks the video driver from the environment and builds window and renderer; pump()
 * hands each event to take_event(), which fills the caller's lists or raises the flags for closing
 * and redrawing. present() uploads a picture to a texture that is kept while the size stays the
 * same, and stretches it over the logical screen. No call here takes a lock, so they belong on the
 * thread that opened the window.
 */
#include "host/native/window/window.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "host/core/keymap.h"
#include "host/core/viewer/overlay.h"

namespace pc {

namespace {
// A variable set to an empty value counts as not set, so an empty DISPLAY names no display.
bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}
}  // namespace

bool Window::display_named() {
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

std::unique_ptr<Window> Window::open(const std::string& title, int scale, bool fullscreen,
                                     std::string& error, bool vsync) {
    // The host handles SIGINT itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Each hint has to be in place before SDL reads it: this one when the renderer is created, the
    // scale quality when a texture is, the video driver when the subsystem starts.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, vsync ? "1" : "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!display_named()) {
        error = "DISPLAY and WAYLAND_DISPLAY are not set";
        return nullptr;
    }
    // The display the environment names, and no other: trying the rest only adds noise.
    if (!set("SDL_VIDEODRIVER") && set("DISPLAY") != set("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, set("DISPLAY") ? "x11" : "wayland");
    // With both DISPLAY and WAYLAND_DISPLAY set no driver hint was given, and SDL chooses between
    // them.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // SDL falls back on drivers that show nothing when no display answers; those count as
    // no display unless asked for by name.
    std::string driver = SDL_GetCurrentVideoDriver();
    if (!set("SDL_VIDEODRIVER") &&
        (driver == "offscreen" || driver == "dummy" || driver == "evdev")) {
        // No Window exists yet whose destructor would undo the start of the subsystem, so it is
        // undone here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display answers";
        return nullptr;
    }
    // From here on a failed step can simply return: ~Window() destroys what was made so far and
    // leaves the video subsystem. That is why the object is made only after the subsystem has
    // started, once for each start.
    std::unique_ptr<Window> w(new Window());
    Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  LOGICAL_WIDTH * scale, LOGICAL_HEIGHT * scale, flags);
    if (!w->window_) {
        error = SDL_GetError();
        return nullptr;
    }
    w->fullscreen_ = fullscreen;
    Uint32 sync = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, sync);
    // The second try asks for the software renderer by name, for systems where the first choice
    // cannot be made.
    if (!w->renderer_)
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE | sync);
    if (!w->renderer_) {
        error = SDL_GetError();
        return nullptr;
    }
    // Letterboxed 4:3 in any window size, also in full screen.
    SDL_RenderSetLogicalSize(w->renderer_, LOGICAL_WIDTH, LOGICAL_HEIGHT);
    // Black stays the draw colour, so the SDL_RenderClear() in present() also paints the bars
    // around the picture black. The present here shows a black window until the first picture
    // comes.
    SDL_SetRenderDrawColor(w->renderer_, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer_);
    SDL_RenderPresent(w->renderer_);
    return w;
}

// The order matters: the texture belongs to the renderer and the renderer to the window. The null
// checks serve an open() that failed halfway.
Window::~Window() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Appends to both lists without clearing them; that is up to the caller. With a `wait_ms` of 0 it
// takes just what is already queued.
void Window::pump(std::vector<uint8_t>& codes, std::vector<ViewerKey>& keys, int wait_ms) {
    SDL_Event event;
    // A blocking wait for the first event: a paused window sleeps in the X server's socket.
    if (wait_ms > 0 && SDL_WaitEventTimeout(&event, wait_ms)) take_event(event, codes, keys);
    while (SDL_PollEvent(&event)) take_event(event, codes, keys);
}

// A press the window uses itself is marked in swallowed_, which later drops the matching release;
// other keys become scancodes for the machine.
void Window::take_event(const SDL_Event& event, std::vector<uint8_t>& codes,
                        std::vector<ViewerKey>& keys) {
    switch (event.type) {
        case SDL_QUIT:
            close_requested_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                redraw_wanted_ = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            SDL_Scancode key = event.key.keysym.scancode;
            size_t index = size_t(key) < swallowed_.size() ? size_t(key) : 0;
            bool down = event.type == SDL_KEYDOWN;
            bool alt = event.key.keysym.mod & KMOD_ALT;
            if (down && (key == SDL_SCANCODE_F11 || (key == SDL_SCANCODE_RETURN && alt))) {
                // A held key would flip the mode at each repeat, so repeats are swallowed without
                // effect.
                if (!event.key.repeat) {
                    toggle_fullscreen();
                    keys.push_back(fullscreen_ ? ViewerKey::FULL_SCREEN_ON
                                               : ViewerKey::FULL_SCREEN_OFF);
                }
                swallowed_[index] = true;
                break;
            }
            if (down) {
                if (auto viewer = viewer_key_for_sdl(key, event.key.keysym.mod)) {
                    // Held down, a frame step repeats; the other keys act once a press.
                    if (!event.key.repeat || *viewer == ViewerKey::FRAME_STEP)
                        keys.push_back(*viewer);
                    swallowed_[index] = true;
                    break;
                }
            }
            // The mark decides, not the modifiers: after Alt+Enter, Alt may go up first, and the
            // machine would otherwise get a release of Enter without its press.
            if (!down && swallowed_[index]) {
                swallowed_[index] = false;
                break;
            }
            // Held keys repeat as make codes, like the keyboard's typematic.
            if (uint8_t code = scancode_for_sdl(key))
                codes.push_back(down ? code : uint8_t(code | SCAN_BREAK_BIT));
            break;
        }
        default:
            break;
    }
}

void Window::set_vsync(bool on) {
    SDL_RenderSetVSync(renderer_, on ? 1 : 0);
}

double Window::refresh_hz() const {
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

void Window::present(const ScreenPicture& picture, VirtualTime, const std::string& overlay) {
    // An empty picture draws nothing and leaves redraw_wanted_ as it was, so a wanted redraw stays
    // wanted.
    if (picture.width <= 0 || picture.height <= 0) return;
    ScreenPicture with_line;
    if (!overlay.empty()) with_line = with_overlay(picture, overlay);
    const ScreenPicture& shown = overlay.empty() ? picture : with_line;
    if (!texture_ || texture_width_ != shown.width || texture_height_ != shown.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        // RGB888 is 0x00RRGGBB in a 32-bit word: the picture's own layout.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     shown.width, shown.height);
        // texture_ is null now, so the next present() tries to create it again.
        if (!texture_) return;
        texture_width_ = shown.width;
        texture_height_ = shown.height;
    }
    // The last argument is the length of a row in bytes, four a pixel: 1280 for a picture 320
    // wide.
    SDL_UpdateTexture(texture_, nullptr, shown.rgb.data(), shown.width * 4);
    SDL_RenderClear(renderer_);
    // In logical pixels, so a picture of any size fills it: one of 320x200 is stretched 2 times
    // across and 2.4 times down.
    SDL_Rect screen{0, 0, LOGICAL_WIDTH, LOGICAL_HEIGHT};
    SDL_RenderCopy(renderer_, texture_, nullptr, &screen);
    // This has to come before SDL_RenderPresent(), after which the contents of the back buffer are
    // no longer defined.
    if (keep_shown_) read_back();
    SDL_RenderPresent(renderer_);
    redraw_wanted_ = false;
}

void Window::read_back() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0) return;
    shown_ = ScreenPicture{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, shown_.rgb.data(), width * 4);
}

}  // namespace pc
