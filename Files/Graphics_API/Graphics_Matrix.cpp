/*
 * Holds the transforms, viewport and visible area in g_View and passes them to the device and the
 * shaders. GR_SetView builds a view and a projection, GR_D3D_SetMatrix checks the index and the
 * device, and StoreAndSend stores the matrix, renews the products and sends it. The manual branch
 * of GR_D3D_Clear borrows the same path for its quads and then puts the old matrices back. The
 * viewport size should be set before the projection, because the half-pixel shift is worked out
 * from it.
 */
#include "Graphics_API/Graphics_Matrix.h"

#include <cmath>
#include <cstring>

#include "Debug/Debug_Overlay.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/Graphics_RenderTarget.h"
#include "Shader/Shader_Main.h"
#include "Platform/StartupCode.h"

SViewState g_View;

namespace {
constexpr float kDegToRad = 0.017453292f;

// The matrices are left all zero, not identity, until they are set.
void ResetView() {
  memset(&g_View, 0, sizeof g_View);
  g_View.halfPixel = true;
  g_View.primitiveOffsetX = g_View.primitiveOffsetY = 1.0f;
  g_View.nearZ = 1.0f;
  g_View.farZ = 32000.0f;
}
// The static object gives g_View its defaults during program start-up, before main runs.
struct SViewInit {
  SViewInit() { ResetView(); }
} g_viewInit;

// Sets a matrix without a device check (the manual clear needs the same steps).
void StoreAndSend(int32_t index, const SMatrix& m) {
  // Queued vertices belong to the old matrices, so they must be drawn before the store.
  GraphicsFlush();
  g_View.matrices[index] = m;
  // Moves the picture by half a pixel. Clip space is 2 units wide, so at a viewport width of 640
  // one pixel is 2/640 and the shift is 1/640. The shift goes into the stored matrix, so
  // GR_D3D_GetMatrix returns it as well. It is skipped for a viewport size of zero.
  if (index == MATRIX_PROJECTION && g_View.halfPixel) {
    g_View.primitiveOffsetX = g_View.primitiveOffsetY = 1.0f;
    if (g_View.viewportWidth > 0) g_View.matrices[1].m[3][0] -= 1.0f / float(g_View.viewportWidth);
    if (g_View.viewportHeight > 0) g_View.matrices[1].m[3][1] += 1.0f / float(g_View.viewportHeight);
  }
  // World-view must come first, as the full product is built from it.
  Matrix_Multiply(&g_View.matrices[MATRIX_WORLD_VIEW], g_View.matrices[MATRIX_WORLD], g_View.matrices[MATRIX_VIEW]);
  Matrix_Multiply(&g_View.matrices[MATRIX_WVP], g_View.matrices[MATRIX_WORLD_VIEW], g_View.matrices[MATRIX_PROJECTION]);
  // Has entries for the three settable matrices only, so index must be 0 to 2 here.
  static const int32_t kWhich[3] = {HTS_VIEW, HTS_PROJECTION, HTS_WORLD};
  if (IHostRenderDevice* d = GR_D3D_Device()) d->SetTransform(kWhich[index], &g_View.matrices[index].m[0][0]);
  Shader_UploadMatrices();
  // The fog distances depend on the kind of projection and its near and far planes.
  if (index == MATRIX_PROJECTION) GR_UpdateFogRange();
}
}  // namespace

void GR_View_ResetModuleState() { ResetView(); }

void GR_D3D_GetMatrix(int32_t index, float out[16]) {
  // The two products (3 and 4) can be read, though not set; a bad index leaves out untouched.
  if (index < 0 || index > 4) return;
  memcpy(out, &g_View.matrices[index].m[0][0], 64);
}

void GR_D3D_SetMatrix(int32_t index, const float m[16]) {
  if (!GR_D3D_Device() || index < 0 || index > 2) return;
  SMatrix copy;
  memcpy(&copy.m[0][0], m, 64);
  StoreAndSend(index, copy);
}

void GR_ComputeVisibleArea(float x, float y, float w, float h, float angle) {
  // Without rotation the edges are pushed outwards and then truncated: x = 10 and w = 100 give 9
  // and 110.
  if (std::fabs(angle) < 0.001f) {
    g_View.visibleLeft = int32_t(x - 0.999f);
    g_View.visibleTop = int32_t(y - 0.999f);
    g_View.visibleRight = int32_t(x + w + 0.999f);
    g_View.visibleBottom = int32_t(y + h + 0.999f);
    return;
  }
  // With rotation the area is the upright box around the turned view, about the same centre. A 200
  // x 100 view at 0, 0 turned by 90 degrees has bw = 100 and bh = 200, so it spans about 50 to 150
  // across and -50 to 150 down.
  float s = std::fabs(std::sin(angle * kDegToRad)), c = std::fabs(std::cos(angle * kDegToRad));
  float bw = c * w + s * h, bh = s * w + c * h;
  g_View.visibleLeft = int32_t(x + (w - bw) / 2);
  g_View.visibleTop = int32_t(y + (h - bh) / 2);
  g_View.visibleRight = int32_t(x + (w + bw) / 2);
  g_View.visibleBottom = int32_t(y + (h + bh) / 2);
}

void GR_SetView(float x, float y, float w, float h, float angle) {
  g_View.viewX = x;
  g_View.viewY = y;
  g_View.viewWidth = w;
  g_View.viewHeight = h;
  g_View.viewAngle = angle;
  GR_ComputeVisibleArea(x, y, w, h, angle);
  float cx = x + w / 2, cy = y + h / 2;
  float a = -angle * kDegToRad;
  // Rotation is done by tilting the camera's up vector; angle 0 gives (0, 1, 0).
  SVec3 up{std::sin(a), std::cos(a), 0.0f};
  SMatrix view, projection;
  // These planes and the orthographic flag must be stored before the projection is set, since
  // StoreAndSend then calls GR_UpdateFogRange, which reads them. Keep them equal to the planes
  // given to the builders below.
  g_View.nearZ = 1.0f;
  g_View.farZ = 32000.0f;
  if (g_DrawSettings.mode3D && g_DrawSettings.perspective) {
    // The camera stands w units from the z = 0 plane, and the near window is 1 by h / w at
    // distance 1. By similar triangles the plane at z = 0 therefore shows exactly w by h units, as
    // in the orthographic case.
    Matrix_BuildLookAt(&view, SVec3{cx, cy, -w}, SVec3{cx, cy, 0.0f}, up);
    g_View.orthographic = false;
    Matrix_BuildPerspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
  } else {
    Matrix_BuildLookAt(&view, SVec3{cx, cy, -16000.0f}, SVec3{cx, cy, 0.0f}, up);
    g_View.orthographic = true;
    // The negative height outside 3D mode turns the picture over, so that y grows downwards.
    Matrix_BuildOrtho(&projection, w, g_DrawSettings.mode3D ? h : -h, 1.0f, 32000.0f);
  }
  GR_D3D_SetMatrix(MATRIX_VIEW, &view.m[0][0]);
  GR_D3D_SetMatrix(MATRIX_PROJECTION, &projection.m[0][0]);
}

void GR_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return;
  GraphicsFlush();
  // StoreAndSend reads the stored size when the next projection is set.
  g_View.viewportX = x;
  g_View.viewportY = y;
  g_View.viewportWidth = w;
  g_View.viewportHeight = h;
  d->SetViewport(HostViewport{x, y, w, h, 0.0f, 1.0f});
}

void GR_D3D_GetScreenSize(int32_t* w, int32_t* h) {
  if (w) *w = g_View.drawWidth;
  if (h) *h = g_View.drawHeight;
}

// In flags, 1 selects colour, 2 depth and 4 stencil. The device branch clears depth to 1.0 and
// stencil to 0 whatever the arguments; the manual branch draws a full-viewport quad at the given
// depth into each bound target.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || flags == 0) return;
  GraphicsFlush();
  uint32_t argb = (colour & 0xFF00FF00u) | (colour & 0xFF) << 16 | ((colour >> 16) & 0xFF);
  if (!g_Graphics.manualClears) {
    uint32_t f = ((flags & 1) ? HCLEAR_TARGET : 0) | ((flags & 2) ? HCLEAR_ZBUFFER : 0) |
                 ((flags & 4) ? HCLEAR_STENCIL : 0);
    d->Clear(f, argb, 1.0f, 0);
    (void)depth;
    (void)stencil;
    return;
  }
  // Packs the non-null targets together; the references are released after drawing.
  HostSurface* targets[4] = {};
  int32_t count = 0;
  for (int32_t i = 0; i < g_Graphics.renderTargetCount && i < 4; ++i) {
    HostSurface* s = d->GetRenderTarget(i);
    if (s) targets[count++] = s;
  }
  HostSurface* depthSurface = d->GetDepthStencilSurface();
  // The kept projection already contains its half-pixel shift.
  SMatrix kept[3] = {g_View.matrices[0], g_View.matrices[1], g_View.matrices[2]};
  g_RenderStateCache.Save();
  // The clearing quads are drawn without the scripts' shader.
  SShader* keptShader = g_ShaderState.selected;
  Shader_Select(nullptr);
  if (g_ShaderState.changePending) Shader_Apply();
  CRenderStateCache& c = g_RenderStateCache;
  // Depth is written only while depth testing is on, so it is enabled with a comparison that
  // passes every pixel.
  c.SetRenderState(RS_ZENABLE, 1);
  c.SetRenderState(RS_ZFUNC, 8);
  c.SetRenderState(RS_ALPHABLENDENABLE, 0);
  c.SetRenderState(RS_ALPHATESTENABLE, 0);
  c.SetRenderState(RS_LIGHTING, 0);
  c.SetRenderState(RS_CULLMODE, 0);
  c.SetRenderState(RS_COLORWRITEENABLE, (flags & 1) ? 15 : 0);
  c.SetRenderState(RS_ZWRITEENABLE, (flags & 2) ? 1 : 0);
  // Stays off until the kept matrices are back; otherwise the identity projection would be moved
  // and the kept one shifted a second time.
  g_View.halfPixel = false;
  SMatrix identity;
  Matrix_Identity(&identity);
  // With identity transforms the corners at -1 and 1 cover the whole viewport.
  for (int32_t i = 0; i < 3; ++i) StoreAndSend(i, identity);
  if (count > 1) {
    // With several targets, each is cleared alone through slot 0, so the others are unbound first.
    GR_D3D_PushRenderTargets();
    for (int32_t i = 1; i < count; ++i) d->SetRenderTarget(i, nullptr);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (count > 1) {
      d->SetRenderTarget(0, targets[i]);
      // The depth surface goes with the first target only, so depth is written once.
      d->SetDepthStencilSurface(i == 0 ? depthSurface : nullptr);
    }
    auto* v = static_cast<SVertexColour*>(GR_D3D_BeginPrimitive(HPT_TRIANGLESTRIP, nullptr, 16, 4));
    if (v) {
      v[0] = SVertexColour{-1, -1, depth, argb};
      v[1] = SVertexColour{-1, 1, depth, argb};
      v[2] = SVertexColour{1, -1, depth, argb};
      v[3] = SVertexColour{1, 1, depth, argb};
    }
    // The quad must be drawn before the next target is bound.
    GraphicsFlush();
  }
  if (count > 1) GR_D3D_PopRenderTargets();
  for (int32_t i = 0; i < count; ++i) d->ReleaseSurface(targets[i]);
  d->ReleaseSurface(depthSurface);
  g_RenderStateCache.Restore();
  for (int32_t i = 0; i < 3; ++i) StoreAndSend(i, kept[i]);
  Shader_Select(keptShader);
  if (g_ShaderState.changePending) Shader_Apply();
  g_View.halfPixel = true;
}

STARTUP_CODE void GR_D3D_InitTiming() {
  g_Graphics.sceneDepth = 0;
  GR_D3D_ResetSamplerShadow();
  DebugOverlay_Init();
}

// --- builders

void Matrix_Identity(SMatrix* out) {
  memset(out, 0, sizeof *out);
  for (int32_t i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
}

void Matrix_Multiply(SMatrix* out, const SMatrix& a, const SMatrix& b) {
  // The local result lets out be the same matrix as a or b.
  SMatrix r;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  *out = r;
}

void Vec3_Normalize(SVec3* v) {
  float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // A zero vector stays zero instead of being divided by zero.
  if (len == 0.0f) return;
  v->x /= len;
  v->y /= len;
  v->z /= len;
}

SVec3 Vec3_Normalized(const SVec3& v) {
  SVec3 r = v;
  Vec3_Normalize(&r);
  return r;
}

namespace {
SVec3 Cross(const SVec3& a, const SVec3& b) {
  return SVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const SVec3& a, const SVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

// The columns hold the camera axes and the last row moves the eye to the origin. The up vector
// need not be at right angles to the view, as y is recomputed from z and x, but it must not be
// parallel to it, or the x axis vanishes.
void Matrix_BuildLookAt(SMatrix* out, const SVec3& eye, const SVec3& target, const SVec3& up) {
  SVec3 z = Vec3_Normalized(SVec3{target.x - eye.x, target.y - eye.y, target.z - eye.z});
  SVec3 x = Vec3_Normalized(Cross(Vec3_Normalized(up), z));
  SVec3 y = Vec3_Normalized(Cross(z, x));
  memset(out, 0, sizeof *out);
  out->m[0][0] = x.x; out->m[0][1] = y.x; out->m[0][2] = z.x;
  out->m[1][0] = x.y; out->m[1][1] = y.y; out->m[1][2] = z.y;
  out->m[2][0] = x.z; out->m[2][1] = y.z; out->m[2][2] = z.z;
  out->m[3][0] = -Dot(x, eye); out->m[3][1] = -Dot(y, eye); out->m[3][2] = -Dot(z, eye); out->m[3][3] = 1.0f;
}

// The vertical angle fov is in radians, whereas the rotation builders take degrees. zn and zf must
// differ.
void Matrix_BuildPerspectiveFov(SMatrix* out, float fov, float aspect, float zn, float zf) {
  memset(out, 0, sizeof *out);
  float ys = 1.0f / std::tan(fov / 2);
  out->m[0][0] = ys / aspect;
  out->m[1][1] = ys;
  out->m[2][2] = zf / (zf - zn);
  out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
}

// Here w and h are the size of the window at the near plane. After the division by z, depth runs
// from 0 at zn to 1 at zf.
void Matrix_BuildPerspective(SMatrix* out, float w, float h, float zn, float zf) {
  memset(out, 0, sizeof *out);
  out->m[0][0] = 2 * zn / w;
  out->m[1][1] = 2 * zn / h;
  out->m[2][2] = zf / (zf - zn);
  out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
}

void Matrix_BuildOrtho(SMatrix* out, float w, float h, float zn, float zf) {
  memset(out, 0, sizeof *out);
  out->m[0][0] = 2 / w;
  out->m[1][1] = 2 / h;
  // Depth is linear here: zn maps to 0 and zf to 1.
  out->m[2][2] = 1 / (zf - zn);
  out->m[3][2] = zn / (zn - zf);
  out->m[3][3] = 1.0f;
}

void Matrix_BuildRotationX(SMatrix* out, float degrees) {
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out->m[1][1] = c; out->m[1][2] = -s;
  out->m[2][1] = s; out->m[2][2] = c;
}

void Matrix_BuildRotationY(SMatrix* out, float degrees) {
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out->m[0][0] = c; out->m[0][2] = s;
  out->m[2][0] = -s; out->m[2][2] = c;
}

void Matrix_BuildRotationZ(SMatrix* out, float degrees) {
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out->m[0][0] = c; out->m[0][1] = -s;
  out->m[1][0] = s; out->m[1][1] = c;
}

void Matrix_BuildRotationAxis(SMatrix* out, SVec3* axis, float degrees) {
  // Normalises the caller's own vector in place. For the same angle this turns the opposite way to
  // the three builders above: 90 degrees about z takes +x to +y here and to -y in
  // Matrix_BuildRotationZ.
  Vec3_Normalize(axis);
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a), t = 1 - c;
  float x = axis->x, y = axis->y, z = axis->z;
  Matrix_Identity(out);
  out->m[0][0] = t * x * x + c; out->m[0][1] = t * x * y + s * z; out->m[0][2] = t * x * z - s * y;
  out->m[1][0] = t * x * y - s * z; out->m[1][1] = t * y * y + c; out->m[1][2] = t * y * z + s * x;
  out->m[2][0] = t * x * z + s * y; out->m[2][1] = t * y * z - s * x; out->m[2][2] = t * z * z + c;
}
