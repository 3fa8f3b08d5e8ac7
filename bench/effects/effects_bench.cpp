// Time per call of each frame-sized effect operation, and of the effect work of the scenes'
// heaviest frames, against the 78 ms clock step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/effects.h"

namespace {

using namespace effects;

// The intro's memory areas and one scene state, prepared as at the start of the show.
struct Show {
    std::vector<uint8_t> work_frame = std::vector<uint8_t>(FRAME_BYTES, 0);
    std::vector<uint8_t> tex_a = std::vector<uint8_t>(TEXTURE256_BYTES, 0);
    std::vector<uint8_t> tex_b = std::vector<uint8_t>(TEXTURE256_BYTES, 0);
    std::vector<uint8_t> tex_small = std::vector<uint8_t>(TEXTURE128_BYTES, 0);
    // Members are initialised in the order they are declared, so the four vectors must stay above
    // this line. They must not be resized afterwards either, as surfaces keeps raw pointers to
    // their data.
    Surfaces surfaces{work_frame.data(), tex_a.data(), tex_b.data(), tex_small.data()};
    std::unique_ptr<SceneState> scene = std::make_unique<SceneState>();

    Show() {
        init_scene_state(*scene);
        build_zoom_tables(scene->textures);
        init_tunnel(scene->tunnel, surfaces);
        // A reflection map like the stored one: bright in the middle, values 128..189.
        for (int v = 0; v < 128; ++v)
            for (int u = 0; u < 128; ++u) {
                // The brightness falls with the squared distance from (64, 64). The centre gets
                // 189; 30 texels away d2 is 900, 900 * 54 / 3600 rounds down to 13 and the value
                // is 176. Beyond 60 texels the drop stays at 54, giving 135.
                const int d2 = (u - 64) * (u - 64) + (v - 64) * (v - 64);
                tex_small[v * 128 + u] =
                    static_cast<uint8_t>(189 - (d2 > 3600 ? 54 : d2 * 54 / 3600));
            }
    }
};

// Called before the timed loop, so that the cost of making the noise, which BM_make_noise_texture
// measures, stays out of the other figures.
void noise_tunnel_texture(Show& show) {
    make_noise_texture(show.scene->textures, show.surfaces);
}

void BM_draw_tunnel_forward(benchmark::State& state) {
    Show show;
    noise_tunnel_texture(show);
    for (auto _ : state) {
        draw_tunnel_forward(show.scene->tunnel, show.surfaces);
        // Makes the compiler assume that all memory is read and changed here, so it can't drop the
        // stores of a call whose result nothing uses.
        benchmark::ClobberMemory();
    }
}
// Registers the function before main runs; the library picks the number of iterations itself.
BENCHMARK(BM_draw_tunnel_forward);

// The set-up is the same as in BM_draw_tunnel_forward, so the two times can be compared directly.
void BM_draw_tunnel_twisted(benchmark::State& state) {
    Show show;
    noise_tunnel_texture(show);
    for (auto _ : state) {
        draw_tunnel_twisted(show.scene->tunnel, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_tunnel_twisted);

void BM_draw_tunnel_plain(benchmark::State& state) {
    Show show;
    noise_tunnel_texture(show);
    for (auto _ : state) {
        draw_tunnel_plain(show.scene->tunnel, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_tunnel_plain);

// The textures are not reset between iterations: each call starts from what the one before left in
// them.
void BM_add_streaks(benchmark::State& state) {
    Show show;
    for (auto _ : state) {
        add_streaks(show.scene->textures, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_add_streaks);

void BM_light_bands_on_and_off(benchmark::State& state) {  // four bands, as a greeting frame
    Show show;
    noise_tunnel_texture(show);
    const uint8_t rows[4] = {0, 63, 127, 192};
    for (auto _ : state) {
        // One iteration is eight calls, four adding and four removing, so the reported time is for
        // the whole set and not for one band.
        for (uint8_t r : rows) add_light_band(r, show.surfaces);
        for (uint8_t r : rows) remove_light_band(r, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_light_bands_on_and_off);

void BM_make_noise_texture(benchmark::State& state) {
    Show show;
    for (auto _ : state) {
        make_noise_texture(show.scene->textures, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_make_noise_texture);

void BM_init_tunnel(benchmark::State& state) {  // sine completion and both maps
    Show show;
    const TunnelState fresh = make_tunnel_state();
    for (auto _ : state) {
        // Show's constructor has already run init_tunnel, so without this copy the call would
        // start from a finished state. The copy is part of the measured time.
        show.scene->tunnel = fresh;
        init_tunnel(show.scene->tunnel, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_init_tunnel)->Unit(benchmark::kMillisecond);

// Works on the tunnel that Show has initialised and doesn't restore it, so unlike BM_init_tunnel
// the time includes no state copy.
void BM_rebuild_tunnel_maps(benchmark::State& state) {
    Show show;
    for (auto _ : state) {
        rebuild_tunnel_maps(show.scene->tunnel, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_rebuild_tunnel_maps)->Unit(benchmark::kMillisecond);

// The two halves of a zoom frame's texture work on a stamped, blurred texture.
void BM_blur_down_inner(benchmark::State& state) {
    Show show;
    // One untimed frame comes first, so the loop doesn't start on the zero-filled texture.
    zoom_plane_frame_a(show.scene->zoom_plane, show.scene->textures, show.surfaces);
    for (auto _ : state) {
        // The same buffer goes in each time and is not restored, so the blur runs again over its
        // own result.
        blur_down(show.surfaces.tex_a, BlurRange::INNER);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_blur_down_inner);

void BM_zoom_texture(benchmark::State& state) {
    Show show;
    zoom_plane_frame_a(show.scene->zoom_plane, show.scene->textures, show.surfaces);
    for (auto _ : state) {
        zoom_texture(show.scene->textures, show.surfaces.tex_a, show.surfaces.tex_b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_zoom_texture);

// Repeats this call alone, without zoom_plane_frame_b in between, so that each of the two has its
// own figure.
void BM_zoom_plane_frame_a(benchmark::State& state) {
    Show show;
    for (auto _ : state) {
        zoom_plane_frame_a(show.scene->zoom_plane, show.scene->textures, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_zoom_plane_frame_a);

void BM_zoom_plane_frame_b(benchmark::State& state) {
    Show show;
    for (auto _ : state) {
        zoom_plane_frame_b(show.scene->zoom_plane, show.scene->textures, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_zoom_plane_frame_b);

// The picture plane's whole flight (153 frames) is timed, from filling the screen to small.
void BM_picture_plane_step(benchmark::State& state) {
    Show show;
    const Mesh start = make_picture_plane();
    int frame = 0;
    for (auto _ : state) {
        // Restores the plane on iterations 0, 153, 306 and so on. The copy is timed too, but only
        // once in 153 frames.
        if (frame++ % 153 == 0) show.scene->picture_plane = start;
        picture_plane_step(show.scene->picture_plane, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_picture_plane_step);

// The tube held in front of the eye (z = -60), tumbling: its largest on-screen size.
void BM_tube_step(benchmark::State& state) {
    Show show;
    TubeMesh& tube = show.scene->tube;
    // With no velocity the tube keeps its place while it is stepped. This and the two shifts below
    // must come before the copy in start, or each restore would bring back a moving tube.
    tube.tube_velocity = {0, 0, 0};
    // The vertices are shifted by 60 units while the position below is set outright; the two agree
    // for a tube that starts at z = 0. FIXED_ONE scales whole units to fixed point.
    for (Vec3& p : tube.vertices) p.z -= 60 * FIXED_ONE;
    tube.tube_position.z = -60 * FIXED_ONE;
    const auto start = std::make_unique<TubeMesh>(tube);
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 364 == 0) {
            // Keeps the mesh copy out of the measured time. Pausing and resuming cost some time
            // themselves, but they happen only once in 364 iterations.
            state.PauseTiming();
            tube = *start;
            state.ResumeTiming();
        }
        tube_step(tube, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_tube_step);

// The effect work of one frame of the heaviest scenes.
void BM_frame_scene3(benchmark::State& state) {  // streaks, tunnel, picture plane
    // Unlike the benchmarks of the tunnel alone, this one makes no noise texture, so the streaks
    // start on the textures as Show leaves them.
    Show show;
    const Mesh start = make_picture_plane();
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 153 == 0) show.scene->picture_plane = start;
        // The three calls share one set of surfaces, so keep them in this order: each finds what
        // the earlier ones wrote.
        add_streaks(show.scene->textures, show.surfaces);
        draw_tunnel_twisted(show.scene->tunnel, show.surfaces);
        picture_plane_step(show.scene->picture_plane, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frame_scene3);

void BM_frame_scene6(benchmark::State& state) {  // zoom plane and tube
    Show show;
    // Holds the tube as BM_tube_step does, but never restores it, so the tumbling goes on from the
    // first iteration to the last.
    TubeMesh& tube = show.scene->tube;
    tube.tube_velocity = {0, 0, 0};
    for (Vec3& p : tube.vertices) p.z -= 60 * FIXED_ONE;
    tube.tube_position.z = -60 * FIXED_ONE;
    for (auto _ : state) {
        zoom_plane_frame_a(show.scene->zoom_plane, show.scene->textures, show.surfaces);
        tube_step(tube, show.surfaces);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frame_scene6);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace. It runs the registered
// benchmarks, and --benchmark_filter on the command line selects among them.
BENCHMARK_MAIN();
