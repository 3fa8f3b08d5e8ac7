#include "intro/scenes.h"

#include <cstdint>
#include <cstring>

#include "effects/objects.h"
#include "effects/textures.h"
#include "effects/transforms.h"
#include "effects/tunnel.h"
#include "intro/areas.h"
#include "intro/display.h"
#include "intro/exit_path.h"
#include "intro/files.h"
#include "intro/greetings.h"
#include "intro/palettes.h"
#include "intro/show_events.h"

namespace intro {

namespace {

effects::SceneState& fx() {
    return scene_data.effects;
}

void begin_scene(int scene) {
    current_scene = scene;
    report(ShowEvent::SCENE_STARTED);
}

// A burst timed by the display: no frame is presented and Esc is not looked at.
void retrace_fade(const Palette& from, const Palette& to, uint16_t steps) {
    fade_load(from);
    fade_prepare(to, steps);
    for (int i = 0; i < steps; ++i) {
        wait_vertical_retrace();
        fade_step();
    }
}

// Set up before a scene's loop; each frame then takes one fade_step after its present.
void begin_frame_fade(const Palette& from, const Palette& to, uint16_t steps) {
    fade_load(from);
    fade_prepare(to, steps);
}

// Whole units per frame; the y component of the velocity is never changed here.
void set_tube_course(int32_t x, int32_t z) {
    fx().tube.tube_velocity.x = effects::to_fixed(x);
    fx().tube.tube_velocity.z = effects::to_fixed(z);
}

// ---- scenes 1 to 4: the logo, the fire tunnel with the spinning picture ----------------

enum class TunnelMap { TWISTED, PLAIN };

void fire_tunnel_frame(TunnelMap map) {
    const effects::Surfaces s = surfaces();
    effects::add_streaks(fx().textures, s);
    if (map == TunnelMap::TWISTED)
        effects::draw_tunnel_twisted(fx().tunnel, s);
    else
        effects::draw_tunnel_plain(fx().tunnel, s);
    effects::picture_plane_step(fx().picture_plane, s);
}

void scene_1_title() {
    begin_scene(1);
    for (int i = 0; i < 20; ++i) wait_step_present_vsync();
}

void scene_2_first_tunnel_frame() {
    begin_scene(2);
    std::memcpy(tex_small(), tex_b + PICTURE_TEXTURE_AT, STORED_TEXTURE_BYTES);
    retrace_fade(PAL_FIRE, PAL_WHITE, 5);
    const effects::Surfaces s = surfaces();
    effects::add_streaks(fx().textures, s);
    effects::draw_tunnel_twisted(fx().tunnel, s);
    wait_step_present_vsync();
    // From here on tex_b is the tunnel texture and builds up from the streaks alone.
    std::memset(tex_b, 0, TEX_B_BYTES);
}

void scene_3_flashing_tunnel() {
    begin_scene(3);
    for (int cycle = 0; cycle < 11; ++cycle) {
        retrace_fade(PAL_WHITE, PAL_FIRE, 5);
        for (int i = 0; i < 5; ++i) {
            fire_tunnel_frame(TunnelMap::TWISTED);
            wait_step_present_vsync();
        }
        retrace_fade(PAL_FIRE, PAL_WHITE, 5);
        fire_tunnel_frame(TunnelMap::PLAIN);
        wait_step_present_vsync();
        retrace_fade(PAL_WHITE, PAL_FIRE, 5);
        for (int i = 0; i < 5; ++i) {
            fire_tunnel_frame(TunnelMap::PLAIN);
            wait_step_present_vsync();
        }
    }
}

void scene_4_tunnel_to_black() {
    begin_scene(4);
    begin_frame_fade(PAL_FIRE, PAL_BLACK, 32);
    for (int i = 0; i < 32; ++i) {
        fire_tunnel_frame(TunnelMap::PLAIN);
        // This scene fades on the retrace before the clock wait, and presents without a
        // second retrace wait.
        wait_vertical_retrace();
        fade_step();
        wait_step_present();
    }
}

// ---- scenes 5 to 17: the zoom-feedback plane, then the tube over it ----------------------

void zoom_plane_frame(int frame) {
    const effects::Surfaces s = surfaces();
    if (frame % 2 == 0)
        effects::zoom_plane_frame_a(fx().zoom_plane, fx().textures, s);
    else
        effects::zoom_plane_frame_b(fx().zoom_plane, fx().textures, s);
}

void scene_5_zoom_plane() {
    begin_scene(5);
    clear_frame();
    begin_frame_fade(PAL_BLACK, PAL_DUAL, 32);
    std::memset(tex_a, 0, TEX_A_BYTES);
    for (int i = 0; i < 32; ++i) {
        zoom_plane_frame(i);
        wait_step_present_vsync();
        fade_step();
    }
}

// The frames of one tube scene, with the credit caption on top when there is one.
void tube_frames(int frames, const CaptionPicture* caption) {
    for (int i = 0; i < frames; ++i) {
        zoom_plane_frame(i);
        effects::tube_step(fx().tube, surfaces());
        if (caption)
            blit_keyed(overlay_buffer(), CAPTION_X, CAPTION_Y, caption->width, CAPTION_HEIGHT);
        wait_step_present_vsync();
    }
}

void tube_scene(int scene, int32_t x, int32_t z, int frames, const CaptionPicture* caption) {
    begin_scene(scene);
    set_tube_course(x, z);
    tube_frames(frames, caption);
}

// The first caption proves that the launcher left the pictures: without it the show ends.
// A later one that cannot be read is left out (nothing drawn) rather than showing the
// previous picture's bytes at the wrong width.
enum class Unreadable { ENDS_THE_SHOW, LEAVES_IT_OUT };

void caption_scene(int scene, const CaptionPicture& caption, Unreadable unreadable) {
    begin_scene(scene);
    if (!load_caption_picture(caption)) {
        if (unreadable == Unreadable::ENDS_THE_SHOW) exit_path();
        std::memset(overlay_buffer(), 0, caption.size_bytes);
    }
    set_tube_course(0, -5);
    tube_frames(34, &caption);
}

void scene_6_tube_arrives() {
    begin_scene(6);
    restore_reflection_map();
    tube_frames(20, nullptr);
}

// ---- scenes 18 to 20: the blue tunnel, the greetings, the fade to black ------------------

void scene_18_blue_tunnel() {
    begin_scene(18);
    retrace_fade(PAL_DUAL, PAL_WHITE, 5);
    build_pal_ice(PAL_ICE);
    clear_frame();
    const effects::Surfaces s = surfaces();
    effects::rebuild_tunnel_maps(fx().tunnel, s);
    effects::make_noise_texture(fx().textures, s);
    begin_frame_fade(PAL_WHITE, PAL_ICE, 16);
    for (int i = 0; i < 16; ++i) {
        effects::draw_tunnel_forward(fx().tunnel, s);
        wait_step_present_vsync();
        fade_step();
    }
}

void scene_20_to_black() {
    begin_scene(20);
    begin_frame_fade(PAL_ICE, PAL_BLACK, 45);
    const effects::Surfaces s = surfaces();
    for (int i = 0; i < 45; ++i) {
        effects::draw_tunnel_forward(fx().tunnel, s);
        wait_step_present_vsync();
        fade_step();
    }
}

}  // namespace

void prepare_scenes() {
    effects::build_zoom_tables(fx().textures);
    // The stored velocity places the tube once; the scenes set their own from here on.
    effects::translate_tube(fx().tube);
    set_tube_course(-5, 5);
    effects::init_tunnel(fx().tunnel, surfaces());
}

void play_scenes() {
    scene_1_title();
    scene_2_first_tunnel_frame();
    scene_3_flashing_tunnel();
    scene_4_tunnel_to_black();
    scene_5_zoom_plane();
    scene_6_tube_arrives();
    tube_scene(7, -4, -4, 40, nullptr);
    tube_scene(8, 5, 5, 16, nullptr);
    tube_scene(9, 0, 5, 16, nullptr);
    caption_scene(10, CAPTIONS[0], Unreadable::ENDS_THE_SHOW);
    tube_scene(11, 0, 5, 34, &CAPTIONS[0]);
    caption_scene(12, CAPTIONS[1], Unreadable::LEAVES_IT_OUT);
    tube_scene(13, 0, 5, 34, &CAPTIONS[1]);
    caption_scene(14, CAPTIONS[2], Unreadable::LEAVES_IT_OUT);
    tube_scene(15, 0, 5, 34, &CAPTIONS[2]);
    caption_scene(16, CAPTIONS[3], Unreadable::LEAVES_IT_OUT);
    tube_scene(17, 0, 5, 34, &CAPTIONS[3]);
    scene_18_blue_tunnel();
    begin_scene(19);
    play_greetings();
    scene_20_to_black();
}

}  // namespace intro
