// The effects' part of scene_data: one record per object and per effect. The intro keeps one
// SceneState for the whole run; tests make fresh ones.
#pragma once

#include "effects/meshes.h"
#include "effects/textures.h"
#include "effects/tunnel.h"

namespace effects {

struct SceneState {
    Mesh zoom_plane;
    Mesh picture_plane;
    TubeMesh tube;
    TextureState textures;
    TunnelState tunnel;
};

// Every record at its stored initial value (the zoom tables and the completed sine are made
// later by build_zoom_tables and init_tunnel, as at start-up).
void init_scene_state(SceneState& scene);

}  // namespace effects
