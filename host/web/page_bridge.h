// What the web host asks of the page: the functions of page_bridge.js, which the page's
// script fills in (see page/show.js). Every call comes from the machine's one thread.
#pragma once

#include <cstdint>

extern "C" {
// Draws a picture of 0xRRGGBB pixels on the canvas at once, resizing it to the picture.
void page_present(const uint32_t* rgb, int width, int height);
// A new picture of virtual time `seconds`: the page shows it when the sound of that time
// leaves the speakers (or at once without sound).
void page_picture(const uint32_t* rgb, int width, int height, double seconds);
// Queues finished sound (stereo, 48 kHz) for Web Audio; `first_frame` counts the machine's
// frames from power-on.
void page_audio_push(const int16_t* left_right, int frames, double first_frame);
// The machine's frame that Web Audio plays next (counted as for page_audio_push); -1 while
// no sound runs (pacing goes by the clock), -2 while none of the sound pushed since the last
// page_audio_reset has played yet.
double page_audio_position();
// Drops the sound still queued: what follows is not its continuation.
void page_audio_reset();
// Holds the sound (a pause) or lets it play on.
void page_audio_hold(int held);
// A note of the machine's (what the native host prints on stderr), for the line under the
// picture.
void page_note(const char* text);
// Text the programs print through DOS.
void page_console(const char* text, int length);
// Test runs: the canvas now shows the picture of this virtual time.
void page_test_picture(double seconds);
// Test runs: the sound of the digest's length (stereo 16-bit frames, little-endian).
void page_test_sound(const int16_t* left_right, int frames);
// Keys given to the machine at virtual time `seconds` (set-1 codes), for replays and links.
void page_keys_given(double seconds, const uint8_t* codes, int count);
// A screenshot at the monitor's shape (0xRRGGBB pixels), for the page to save as a PNG.
void page_screenshot(const uint32_t* rgb, int width, int height, double seconds);
// Where the run stands: virtual time, paused or not, and how far a seek still has to go.
void page_state(double seconds, int paused, double seeking_to);
// The run is over, with the program's exit status (or the host's, for an abandoned run).
void page_show_ended(int code, const char* message);
}
