// The host window: the latest scanned picture at 4:3 (320x200 and the 640x400 text screen
// alike fill 640x480 logical pixels), nearest-neighbour scaling, full screen on request.
// Presents may wait for the display's refresh (vsync): the window's own thread presents
// (presenter.h), never the machine's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host_window.h"
#include "platform/chips/vga.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace pc {

class Window : public HostWindow {
  public:
    static constexpr int LOGICAL_WIDTH = 640;
    static constexpr int LOGICAL_HEIGHT = 480;

    // Whether the environment names a display (DISPLAY, WAYLAND_DISPLAY) or an SDL video
    // driver (SDL_VIDEODRIVER, e.g. dummy for tests or kmsdrm on a console).
    static bool display_named();
    // nullptr and `error` when there is no display to open a window on.
    // With `vsync`, presents wait for the display's refresh where the driver can.
    static std::unique_ptr<Window> open(const std::string& title, int scale, bool fullscreen,
                                        std::string& error, bool vsync = false);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // F11 and Alt+Enter toggle full screen, and the viewer keys go to `keys`, instead of
    // reaching the machine.
    void pump(std::vector<uint8_t>& codes, std::vector<ViewerKey>& keys, int wait_ms) override;
    bool close_requested() const override { return close_requested_; }
    bool fullscreen() const { return fullscreen_; }
    bool redraw_wanted() const override { return redraw_wanted_; }

    void present(const ScreenPicture& picture, VirtualTime at, const std::string& overlay) override;
    void set_vsync(bool on);
    // The refresh rate of the display the window is on; 0 when the display does not say.
    double refresh_hz() const;
    // What the window showed at its last present, read back from the renderer at the
    // window's own size: for checking the overlay on a real display.
    const ScreenPicture& shown() const { return shown_; }
    // Keep shown() up to date (it costs a read-back per present).
    void keep_shown(bool keep) { keep_shown_ = keep; }

  private:
    Window() = default;
    void toggle_fullscreen();
    void take_event(const SDL_Event& event, std::vector<uint8_t>& codes,
                    std::vector<ViewerKey>& keys);
    void read_back();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    bool fullscreen_ = false;
    bool close_requested_ = false;
    bool redraw_wanted_ = false;
    // Keys whose press toggled full screen: their release is not passed on either.
    std::array<bool, 512> swallowed_{};
    bool keep_shown_ = false;
    ScreenPicture shown_;
};

}  // namespace pc
