// The SDL window on a real X display (a private Xvfb, skipped where there is none): every
// window key, pressed as an X key event would arrive, leaves the overlay's line in what the
// window shows, read back from its renderer.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>

#include "host/native/run_host.h"
#include "host/native/viewer_session.h"
#include "host/native/window/window.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

// When this path is missing or not executable, PrivateDisplay has no name and the test skips.
constexpr const char* XVFB = "/usr/bin/Xvfb";

// An X server of our own for the length of a test.
class PrivateDisplay {
  public:
    // Forks the server and blocks until it has written its display number into the pipe. The name
    // stays empty when the program is missing, the pipe or fork fails, or the server ends before a
    // whole line has come.
    PrivateDisplay() {
        if (access(XVFB, X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execl(XVFB, XVFB, "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            // Reached only when execl fails. It skips the exit handlers copied from the test
            // process, and the child's end closes the pipe, so the parent stops waiting.
            _exit(127);
        }
        // The parent has to drop its own write end: while that is open, the read below never sees
        // end of file if the server dies early.
        close(fds[1]);
        // The server writes the number, then a newline, when it is ready for clients.
        std::string number;
        // Keeps the last byte read, so a newline here after the loop tells a whole number from a
        // cut one: "99" and a newline give ":99".
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (c == '\n' && !number.empty()) name_ = ":" + number;
    }
    ~PrivateDisplay() {
        // With no child pid_ is -1, and kill with -1 would signal every process this user may
        // signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::optional<std::string>& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::optional<std::string> name_;
};

// All red, so that white can only be the overlay's text.
void red_screen() {
    bios_set_video_mode(0x13);
    // The DAC takes an index at 3C8h, then red, green and blue at 3C9h with 63 as the most, so
    // entry 1 becomes full red.
    out8(0x3C8, 1);
    for (uint8_t c : std::initializer_list<uint8_t>{63, 0, 0}) out8(0x3C9, c);
    // One byte is one pixel in mode 13h, so the whole screen takes entry 1. The loop after it
    // keeps the program running for 20 virtual seconds, for the window to be closed meanwhile.
    std::memset(physical(Vga::GRAPHICS_ADDRESS), 1, 320 * 200);
    while (Machine::current().now() < 20 * PS_PER_SECOND) in8(0x3DA);
}

// White pixels in the bottom tenth of the window and above it.
std::pair<long, long> white_below_and_above(const ScreenPicture& shown) {
    long below = 0, above = 0;
    // With a height of 400 the border is row 360: rows 360 to 399 count as below. Only pure white
    // counts, not a blended edge of a letter.
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.rgb[size_t(y) * size_t(shown.width) + size_t(x)] == 0xFFFFFFu)
                ++(y >= shown.height * 9 / 10 ? below : above);
    return {below, above};
}

// Queues the press and its release together, so no key stays down. The modifiers travel in the
// event, since no modifier key is pressed for them.
void push_key(SDL_Scancode key, Uint16 modifiers) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }
}

// The real window, with the keys of a script pushed into its event queue before each look.
class KeyPressingWindow : public HostWindow {
  public:
    struct Press {
        SDL_Scancode key;
        Uint16 modifiers;
        const char* name;
        // Must agree with the pump call that pushes the key: true for a call with a wait above 0,
        // false for one without.
        bool when_standing_still;
    };
    KeyPressingWindow(Window& window, std::vector<Press> presses)
        : window_(window), presses_(std::move(presses)) {}

    // Checks the key pushed last, once a present has followed it, then pushes the next one, then
    // lets the real window read the queue. A call pushes one key at most, and no key goes in
    // before the one ahead of it was checked.
    void pump(std::vector<uint8_t>& codes, std::vector<ViewerKey>& keys, int wait_ms) override {
        bool standing = wait_ms > 0;
        // Counts over the whole run, not per key: the 501st standing look closes the window, so a
        // key that has no effect ends the run instead of hanging it.
        if (standing && ++standing_looks_ > 500) window_closed_ = true;  // a stuck script
        // The key before has had its present: look at what the window shows.
        if (pressed_ > 0 && !checked_ && window_.shown().width > 0 &&
            presents_ > presents_at_press_) {
            auto [below, above] = white_below_and_above(window_.shown());
            checked_ = true;
            EXPECT_GT(below, 40) << presses_[pressed_ - 1].name << ": no overlay";
            EXPECT_EQ(above, 0) << presses_[pressed_ - 1].name;
            // The line left from the key before must not pass for this key's. The first key is
            // compared with a default ScreenPicture.
            EXPECT_NE(window_.shown().rgb, last_checked_.rgb) << presses_[pressed_ - 1].name;
            last_checked_ = window_.shown();
        }
        if (pressed_ < presses_.size() && (pressed_ == 0 || checked_) &&
            presses_[pressed_].when_standing_still == standing &&
            Machine::current().now() > 500 * PS_PER_MS) {
            push_key(presses_[pressed_].key, presses_[pressed_].modifiers);
            ++pressed_;
            checked_ = false;
            // A picture presented before the push cannot show this key's line, so the check waits
            // until the count has passed this value.
            presents_at_press_ = presents_;
        }
        // Comes after the push, so that the new events are already in SDL's queue in this same
        // call.
        window_.pump(codes, keys, standing ? 10 : 0);
        if (standing && pressed_ == presses_.size() && checked_) window_closed_ = true;
    }
    bool close_requested() const override { return window_closed_ || window_.close_requested(); }
    bool redraw_wanted() const override { return window_.redraw_wanted(); }
    void present(const ScreenPicture& picture, VirtualTime at,
                 const std::string& overlay) override {
        window_.present(picture, at, overlay);
        // Counted after the real present, so a higher count means the picture is already in the
        // window.
        ++presents_;
    }
    // Keys whose check has run, whether it passed or not: with nine pushed and the last still
    // waiting for its present, 8.
    size_t checked() const { return pressed_ - (checked_ ? 0 : 1); }

  private:
    Window& window_;
    std::vector<Press> presses_;
    // Index of the next key to push; the one being checked is at pressed_ - 1, and checked_ speaks
    // of that one.
    size_t pressed_ = 0;
    bool checked_ = false;
    int presents_ = 0, presents_at_press_ = 0;
    bool window_closed_ = false;
    int standing_looks_ = 0;
    ScreenPicture last_checked_;
};

TEST(WindowOverlay, EveryWindowKeyShowsItsLineInTheWindow) {
    PrivateDisplay display;
    if (!display.name()) GTEST_SKIP() << "no Xvfb";
    const char* old_display = std::getenv("DISPLAY");
    // Copied because setenv below may invalidate the pointer from getenv.
    std::string saved = old_display ? old_display : "";
    // Has to precede Window::open, as SDL reads DISPLAY when it connects to the server.
    setenv("DISPLAY", display.name()->c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    testing::TempDrive drive, shots;
    std::string error;
    {
        std::unique_ptr<Window> window = Window::open("overlay", 1, false, error);
        ASSERT_TRUE(window) << error;
        window->keep_shown(true);
        // The last key waits for a running machine, so it is pushed only if the resume before it
        // worked. Without that the script sticks and the count below falls short.
        KeyPressingWindow pressing(*window,
                                   {
                                       {SDL_SCANCODE_PAUSE, KMOD_NONE, "pause", false},
                                       {SDL_SCANCODE_F5, KMOD_LCTRL, "screenshot", true},
                                       {SDL_SCANCODE_F2, KMOD_LCTRL, "frame step", true},
                                       {SDL_SCANCODE_F6, KMOD_LCTRL, "sound recording", true},
                                       {SDL_SCANCODE_F7, KMOD_LCTRL, "video recording", true},
                                       {SDL_SCANCODE_F4, KMOD_LCTRL, "forward", true},
                                       {SDL_SCANCODE_F3, KMOD_LCTRL, "back", true},
                                       {SDL_SCANCODE_F1, KMOD_RCTRL, "resume", true},
                                       {SDL_SCANCODE_F1, KMOD_RCTRL, "pause again", false},
                                   });
        auto options =
            parse_host_options(std::vector<std::string>{"prog", "--drive", drive.path().string()});
        ASSERT_TRUE(options.options);
        MachineSettings settings = machine_settings(*options.options);
        settings.real_time = false;  // the window is looked at on every pace
        ViewerSession viewer(shots.path());
        HostDevices devices{&pressing, nullptr, nullptr, nullptr, &viewer};
        EXPECT_EQ(run_session(settings, *options.options, devices, {"prog", "0", red_screen}, {}),
                  EXIT_WINDOW_CLOSED);
        // The checks inside pump prove nothing for keys that were never pushed, so the count has
        // to match the script's length.
        EXPECT_EQ(pressing.checked(), 9u);
    }
    // The window is already destroyed by the end of the block, and the X server still runs until
    // display goes out of scope, so SDL disconnects from a live server.
    SDL_Quit();
    if (old_display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
}  // namespace pc
