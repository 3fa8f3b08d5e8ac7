// What the web host asks of the page: the functions of page_bridge.js, which the page's
// script fills in (see page/show.js). Every call comes from the machine's one thread.
#pragma once

#include <cstdint>

extern "C" {
// Draws a picture of 0xRRGGBB pixels on the canvas, resizing it to the picture.
void page_present(const uint32_t* rgb, int width, int height);
// Queues finished sound (stereo, 48 kHz) for Web Audio.
void page_audio_push(const int16_t* left_right, int frames);
// Frames Web Audio has played so far; negative while no sound runs (pacing goes by the clock).
double page_audio_played();
// Text the programs print through DOS.
void page_console(const char* text, int length);
// Test runs: the canvas now shows the picture of this virtual time.
void page_test_picture(double seconds);
// Test runs: the sound of the digest's length (stereo 16-bit frames, little-endian).
void page_test_sound(const int16_t* left_right, int frames);
// The run is over, with the program's exit status (or the host's, for an abandoned run).
void page_show_ended(int code, const char* message);
}
