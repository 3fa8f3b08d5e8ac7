/*
 * Fills a whole SceneState by assigning each record its maker's result, the tube in place.
 */
#include "effects/scene_state.h"

namespace effects {

void init_scene_state(SceneState& scene) {
    scene.zoom_plane = make_zoom_plane();
    scene.picture_plane = make_picture_plane();
    init_tube(scene.tube);
    scene.textures = make_texture_state();
    scene.tunnel = make_tunnel_state();
}

}  // namespace effects
