// The device transforms (view, projection, world and their two products),
// the 2D view set-up, the viewport, the visible area, the clear (with the
// quad replacement for adapters that need manual clears) and the 4x4
// matrix builders. Matrices are row-vector, left-handed: a x b applies a first.
#pragma once
#include <cstdint>

struct SMatrix {
  float m[4][4];
};
struct SVec3 {
  float x, y, z;
};

enum : int32_t { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2, MATRIX_WORLD_VIEW = 3, MATRIX_WVP = 4 };

struct SViewState {
  SMatrix matrices[5];
  bool halfPixel;
  float primitiveOffsetX, primitiveOffsetY;
  int32_t viewportX, viewportY, viewportWidth, viewportHeight;
  float viewX, viewY, viewWidth, viewHeight, viewAngle;
  int32_t visibleLeft, visibleTop, visibleRight, visibleBottom;
  int32_t drawWidth, drawHeight;
  float nearZ, farZ;
  bool orthographic;
};
extern SViewState g_View;

void GR_D3D_GetMatrix(int32_t index, float out[16]);
void GR_D3D_SetMatrix(int32_t index, const float m[16]);
void GR_SetView(float x, float y, float width, float height, float angle);
void GR_ComputeVisibleArea(float x, float y, float width, float height, float angle);
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_GetScreenSize(int32_t* width, int32_t* height);
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
void GR_D3D_InitTiming();
void GR_View_ResetModuleState();

void Matrix_Identity(SMatrix* out);
void Matrix_Multiply(SMatrix* out, const SMatrix& a, const SMatrix& b);
void Vec3_Normalize(SVec3* v);
SVec3 Vec3_Normalized(const SVec3& v);
void Matrix_BuildLookAt(SMatrix* out, const SVec3& eye, const SVec3& target, const SVec3& up);
void Matrix_BuildPerspectiveFov(SMatrix* out, float fov, float aspect, float zn, float zf);
void Matrix_BuildPerspective(SMatrix* out, float w, float h, float zn, float zf);
void Matrix_BuildOrtho(SMatrix* out, float w, float h, float zn, float zf);
void Matrix_BuildRotationX(SMatrix* out, float degrees);
void Matrix_BuildRotationY(SMatrix* out, float degrees);
void Matrix_BuildRotationZ(SMatrix* out, float degrees);
void Matrix_BuildRotationAxis(SMatrix* out, SVec3* axis, float degrees);
