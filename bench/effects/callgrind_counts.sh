#!/bin/sh
# Instructions per call of each frame-sized effect operation, counted by callgrind.
# Usage: bench/effects/callgrind_counts.sh path/to/effects_bench
set -eu
bench=${1:?usage: $0 path/to/effects_bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # benchmark filter, function to count
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no \
        "--toggle-collect=effects::$2(*" "$bench" "--benchmark_filter=^$1\$" \
        --benchmark_min_time=0.05 >/dev/null 2>&1
    # Inclusive count of the function over the calls from all of its callers.
    callgrind_annotate --inclusive=yes --tree=caller "$out/cg" 2>/dev/null |
        awk -v fn="effects::$2(" '
            /^ *$/ { calls = 0; next }
            index($0, "<") { n = $0; sub(/.*\(/, "", n); sub(/x\).*/, "", n); gsub(",", "", n);
                calls += n; next }
            index($0, "*") && index($0, fn) { gsub(",", "", $1);
                printf "%-32s %12.0f instructions per call (%d calls)\n", fn, $1 / calls, calls;
                exit }'
}
count BM_draw_tunnel_forward draw_tunnel_forward
count BM_draw_tunnel_twisted draw_tunnel_twisted
count BM_draw_tunnel_plain draw_tunnel_plain
count BM_add_streaks add_streaks
count BM_light_bands_on_and_off add_light_band
count BM_make_noise_texture make_noise_texture
count BM_init_tunnel init_tunnel
count BM_rebuild_tunnel_maps rebuild_tunnel_maps
count BM_blur_down_inner blur_down
count BM_zoom_texture zoom_texture
count BM_zoom_plane_frame_a zoom_plane_frame_a
count BM_picture_plane_step picture_plane_step
count BM_tube_step tube_step
