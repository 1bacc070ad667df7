/*
 * Builds view, projection and world matrices from script values and hands them to the device
 * layer, which holds the current ones. The projection calls also record near and far distances and
 * the orthographic flag in g_View, and switch sprite culling to match. World transforms either
 * replace the current matrix or are combined with it, and a small stack saves and restores it.
 * Points are row vectors, with translation in the fourth row. Depth for 2D drawing takes effect
 * only in 3D mode, so the mode has to be switched on first.
 */
#include "Graphics/Graphics_3D.h"

#include <cmath>
#include <cstring>

#include "Graphics/Graphics_Draw.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Sprite/Sprite_Class.h"

// Starts with an empty stack; entries above stackTop have no meaning.
S3DState g_3D = {-1, {}};

namespace {
constexpr float kDegToRad = 3.1415927f / 180.0f;

// The orthographic projection turns the skip on and both perspective ones turn it off, so the last
// projection set decides.
void SetCullingSkip(bool on) { g_SkipSpriteCulling = on; }

void SetWorld(const SMatrix& m) { GR_D3D_SetMatrix(MATRIX_WORLD, &m.m[0][0]); }

// With row vectors, the new matrix as right-hand factor acts after the transforms already present.
// Scaling by 2 and then adding a translation of 10 takes x = 3 to 16.
void AddWorld(const SMatrix& m) {
  SMatrix world, product;
  GR_D3D_GetMatrix(MATRIX_WORLD, &world.m[0][0]);
  Matrix_Multiply(&product, world, m);
  SetWorld(product);
}

SMatrix Translation(float x, float y, float z) {
  SMatrix m;
  Matrix_Identity(&m);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}
SMatrix Scaling(float x, float y, float z) {
  SMatrix m;
  Matrix_Identity(&m);
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}
SMatrix Axis(float x, float y, float z, float angle) {
  SMatrix m;
  SVec3 axis{x, y, z};
  // The axis builder turns the other way; the negated angle makes all four rotations agree.
  Matrix_BuildRotationAxis(&m, &axis, -angle);
  return m;
}
// Axis 0 is X, 1 is Y and any other value is Z.
SMatrix Rotation(int axis, float angle) {
  SMatrix m;
  if (axis == 0) Matrix_BuildRotationX(&m, angle);
  else if (axis == 1) Matrix_BuildRotationY(&m, angle);
  else Matrix_BuildRotationZ(&m, angle);
  return m;
}
}  // namespace

// Writes the flags directly instead of going through GR_3D_SetMode, so it neither flushes nor
// touches render states. The current world matrix is left alone as well.
void GR_3D_ResetModuleState() {
  g_3D.stackTop = -1;
  g_DrawSettings.mode3D = false;
  g_SkipSpriteCulling = false;
  g_GR_Depth = 0;
}

bool GR_3D_SetMode(bool on) {
  if (on == g_DrawSettings.mode3D) return true;
  // What is already batched has to be drawn under the old mode, so the flush comes before any
  // state changes.
  GraphicsFlush();
  g_DrawSettings.mode3D = on;
  if (!on) g_GR_Depth = 0;
  GR_3D_SetPerspective(on);
  GR_3D_SetHidden(on);
  return true;
}

bool GR_3D_GetMode() { return g_DrawSettings.mode3D; }

// Outside 3D mode any request becomes 0. Inside it the depth is held to 16000 either way, so 20000
// is stored as 16000.
void GR_3D_SetDepth(float depth) {
  if (!g_DrawSettings.mode3D) {
    g_GR_Depth = 0;
    return;
  }
  g_GR_Depth = depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

void GR_3D_SetProjection(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu) {
  SMatrix view;
  Matrix_BuildLookAt(&view, SVec3{xf, yf, zf}, SVec3{xt, yt, zt}, SVec3{xu, yu, zu});
  GR_D3D_SetMatrix(MATRIX_VIEW, &view.m[0][0]);
}

// The angle is given in degrees and converted here. The view is set through GR_3D_SetProjection,
// and the near and far values go into both g_View and the matrix so that the two agree.
void GR_3D_SetProjectionExt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu,
                            float angle, float aspect, float znear, float zfar) {
  GR_3D_SetProjection(xf, yf, zf, xt, yt, zt, xu, yu, zu);
  g_View.nearZ = znear;
  g_View.farZ = zfar;
  g_View.orthographic = false;
  SMatrix projection;
  Matrix_BuildPerspectiveFov(&projection, angle * kDegToRad, aspect, znear, zfar);
  GR_D3D_SetMatrix(MATRIX_PROJECTION, &projection.m[0][0]);
  SetCullingSkip(false);
}

// The camera sits at z = -16000 above the centre of the area and looks towards positive z, so
// planes 1 and 32000 cover z from -15999 to 16000. The angle turns the up vector: 0 gives (0, 1,
// 0) and 90 gives about (-1, 0, 0).
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  float cx = x + w / 2, cy = y + h / 2, a = -angle * kDegToRad;
  GR_3D_SetProjection(cx, cy, -16000.0f, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
  g_View.nearZ = 1.0f;
  g_View.farZ = 32000.0f;
  g_View.orthographic = true;
  SMatrix projection;
  // The negative height flips the vertical axis of the picture.
  Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);
  GR_D3D_SetMatrix(MATRIX_PROJECTION, &projection.m[0][0]);
  SetCullingSkip(true);
}

// The near plane is 1 wide at distance 1 and the camera stands w away from z = 0, so the area
// exactly fills the view there. With 640 by 480, the near plane is 1 by 0.75 and grows to 640 by
// 480 at distance 640.
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  float cx = x + w / 2, cy = y + h / 2, a = -angle * kDegToRad;
  GR_3D_SetProjection(cx, cy, -w, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
  g_View.nearZ = 1.0f;
  g_View.farZ = 32000.0f;
  g_View.orthographic = false;
  SMatrix projection;
  Matrix_BuildPerspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
  GR_D3D_SetMatrix(MATRIX_PROJECTION, &projection.m[0][0]);
  SetCullingSkip(false);
}

// Scaling by 1 on each axis is the identity. The Set calls discard the previous world matrix,
// while the Add calls further down build on it.
void GR_3D_TransformSetIdentity() { SetWorld(Scaling(1, 1, 1)); }
void GR_3D_TransformSetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_3D_TransformSetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_3D_TransformSetRotationX(float angle) { SetWorld(Rotation(0, angle)); }
void GR_3D_TransformSetRotationY(float angle) { SetWorld(Rotation(1, angle)); }
void GR_3D_TransformSetRotationZ(float angle) { SetWorld(Rotation(2, angle)); }
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle) { SetWorld(Axis(x, y, z, angle)); }
void GR_3D_TransformAddTranslation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_3D_TransformAddScaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void GR_3D_TransformAddRotationX(float angle) { AddWorld(Rotation(0, angle)); }
void GR_3D_TransformAddRotationY(float angle) { AddWorld(Rotation(1, angle)); }
void GR_3D_TransformAddRotationZ(float angle) { AddWorld(Rotation(2, angle)); }
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle) { AddWorld(Axis(x, y, z, angle)); }

// Only the index is reset; the current world matrix stays in force.
void GR_3D_TransformStackClear() { g_3D.stackTop = -1; }
bool GR_3D_TransformStackEmpty() { return g_3D.stackTop < 0; }

// Copies the world matrix and leaves it current. Indices run from 0 to 50, so 51 matrices fit and
// a further push is refused without changing anything.
bool GR_3D_TransformStackPush() {
  if (g_3D.stackTop >= 50) return false;
  ++g_3D.stackTop;
  GR_D3D_GetMatrix(MATRIX_WORLD, g_3D.stack[g_3D.stackTop]);
  return true;
}

// The matrix is restored before the index drops, since the index still names the entry being read.
// An empty stack answers false and keeps the world matrix.
bool GR_3D_TransformStackPop() {
  if (g_3D.stackTop < 0) return false;
  GR_D3D_SetMatrix(MATRIX_WORLD, g_3D.stack[g_3D.stackTop]);
  --g_3D.stackTop;
  return true;
}

// Restores the saved matrix but keeps its entry, so the same state can be returned to repeatedly.
bool GR_3D_TransformStackTop() {
  if (g_3D.stackTop < 0) return false;
  GR_D3D_SetMatrix(MATRIX_WORLD, g_3D.stack[g_3D.stackTop]);
  return true;
}

// Drops the newest entry without applying it.
bool GR_3D_TransformStackDiscard() {
  if (g_3D.stackTop < 0) return false;
  --g_3D.stackTop;
  return true;
}

void GR_3D_TransformVertex(float* x, float* y, float* z) {
  SMatrix w;
  GR_D3D_GetMatrix(MATRIX_WORLD, &w.m[0][0]);
  // The inputs are copied first because each output overwrites a coordinate the next sums still
  // need. A world translation of (10, 0, 0) takes (1, 2, 3) to (11, 2, 3).
  float px = *x, py = *y, pz = *z;
  *x = px * w.m[0][0] + py * w.m[1][0] + pz * w.m[2][0] + w.m[3][0];
  *y = px * w.m[0][1] + py * w.m[1][1] + pz * w.m[2][1] + w.m[3][1];
  *z = px * w.m[0][2] + py * w.m[1][2] + pz * w.m[2][2] + w.m[3][2];
}
