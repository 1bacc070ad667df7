// The scripts' 3D interface: mode switches, primitives and shapes,
// projections and the world transform, matrices and the view frustum,
// lights and 3D models; also draw_enable_alphablend and draw_texture_flush.
#pragma once
#include <cstdint>

void Init3DFunctions();
// The frustum planes (left, right, bottom, top, near, far), each a, b, c, d.
const float* Function3D_FrustumPlanes();
void Function3D_ResetModuleState();
