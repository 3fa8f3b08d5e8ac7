// Everything the intro's scenes call.
#pragma once

#include "effects/depth_sort.h"
#include "effects/fixed.h"
#include "effects/meshes.h"
#include "effects/objects.h"
#include "effects/rasteriser.h"
#include "effects/scene_state.h"
#include "effects/surfaces.h"
#include "effects/textures.h"
#include "effects/transforms.h"
#include "effects/tunnel.h"
