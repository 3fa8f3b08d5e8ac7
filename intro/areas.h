// vexora's fixed memory areas. The image is a handful of areas that each fit one 64 KB window
// and are reused as the show goes on: tex_b carries the two stored 128 x 128 textures until
// scene 2, tex_small carries the logo, then the spinning picture, then the reflection map,
// and overlay_buffer carries the credit captions and later the greeting text strip.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/scene_state.h"
#include "effects/surfaces.h"

namespace intro {

// What each area occupies in the image; DOS reserves their sum when it loads the program.
inline constexpr uint32_t CODE_AND_TABLES_BYTES = 19'760;
inline constexpr uint32_t SCENE_DATA_BYTES = 65'536;  // one whole window
inline constexpr uint32_t WORK_FRAME_BYTES = 64'000;
inline constexpr uint32_t TEX_A_BYTES = 65'536;
inline constexpr uint32_t TEX_B_BYTES = 65'536;
inline constexpr uint32_t OVERLAY_AREA_BYTES = 9'813;
inline constexpr uint32_t IMAGE_BYTES = CODE_AND_TABLES_BYTES + SCENE_DATA_BYTES +
                                        WORK_FRAME_BYTES + TEX_A_BYTES + TEX_B_BYTES +
                                        OVERLAY_AREA_BYTES;

inline constexpr std::size_t TEX_SMALL_BYTES = 16'384;
inline constexpr std::size_t STORED_TEXTURE_BYTES = 16'384;  // picture_texture, reflection_map
inline constexpr std::size_t PICTURE_TEXTURE_AT = 22'766;    // 58EEh in tex_b
inline constexpr std::size_t REFLECTION_MAP_AT = 39'150;     // 98EEh in tex_b

// The title logo lives in tex_small until scene 2.
inline constexpr std::size_t LOGO_RUNS_AT = 1;
inline constexpr std::size_t LOGO_RUNS_BYTES = 804;
inline constexpr std::size_t LOGO_CANVAS_AT = 805;
inline constexpr int LOGO_CANVAS_WIDTH = 294;
inline constexpr int LOGO_CANVAS_HEIGHT = 39;
inline constexpr std::size_t LOGO_CANVAS_BYTES = LOGO_CANVAS_WIDTH * LOGO_CANVAS_HEIGHT;

inline constexpr std::size_t CLOSING_LINE_CHARS = 58;
inline constexpr std::size_t OVERLAY_BUFFER_BYTES = 5'200;
inline constexpr std::size_t GREETING_LIST_BYTES = 347;
inline constexpr std::size_t GREETING_FONT_BYTES = 4'096;

struct SceneData {
    uint8_t tex_small[TEX_SMALL_BYTES];
    effects::SceneState effects;
    // The closing line as DOS prints it: the text, CR, LF and the "$" terminator.
    char closing_line[CLOSING_LINE_CHARS + 3];
};
static_assert(sizeof(SceneData) <= SCENE_DATA_BYTES, "scene_data must fit one 64 KB window");

struct OverlayArea {
    uint8_t overlay_buffer[OVERLAY_BUFFER_BYTES];
    uint8_t greeting_list[GREETING_LIST_BYTES];
    uint16_t greeting_cursor;
    uint8_t greeting_font[GREETING_FONT_BYTES];
};
static_assert(sizeof(OverlayArea) <= OVERLAY_AREA_BYTES);

// The one instance of each area.
extern SceneData scene_data;
extern uint8_t work_frame[WORK_FRAME_BYTES];
extern uint8_t tex_a[TEX_A_BYTES];
extern uint8_t tex_b[TEX_B_BYTES];
extern OverlayArea overlay;

inline uint8_t* tex_small() {
    return scene_data.tex_small;
}
inline uint8_t* logo_runs() {
    return scene_data.tex_small + LOGO_RUNS_AT;
}
inline uint8_t* logo_canvas() {
    return scene_data.tex_small + LOGO_CANVAS_AT;
}
inline uint8_t* overlay_buffer() {
    return overlay.overlay_buffer;
}

// The areas as the effects see them.
effects::Surfaces surfaces();

// Puts every area, table and state block of the program into the state the loaded image
// starts in: stored data in place, everything else zero. DOS gives every run fresh statics;
// tests call this to get a fresh program.
void load_image();

}  // namespace intro
