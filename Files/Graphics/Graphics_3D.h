// 3D mode, the depth of 2D drawing, the script projections and the world
// transform with its stack. The matrices live in the view module; this
// module builds them and hands them over.
#pragma once
#include <cstdint>

struct S3DState {
  int32_t stackTop;  // -1: empty
  float stack[51][16];
};
extern S3DState g_3D;

bool GR_3D_SetMode(bool on);
bool GR_3D_GetMode();
void GR_3D_SetDepth(float depth);
void GR_3D_SetProjection(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu);
void GR_3D_SetProjectionExt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu,
                            float angle, float aspect, float znear, float zfar);
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void GR_3D_TransformSetIdentity();
void GR_3D_TransformSetTranslation(float x, float y, float z);
void GR_3D_TransformSetScaling(float x, float y, float z);
void GR_3D_TransformSetRotationX(float angle);
void GR_3D_TransformSetRotationY(float angle);
void GR_3D_TransformSetRotationZ(float angle);
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle);
void GR_3D_TransformAddTranslation(float x, float y, float z);
void GR_3D_TransformAddScaling(float x, float y, float z);
void GR_3D_TransformAddRotationX(float angle);
void GR_3D_TransformAddRotationY(float angle);
void GR_3D_TransformAddRotationZ(float angle);
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle);

void GR_3D_TransformStackClear();
bool GR_3D_TransformStackEmpty();
bool GR_3D_TransformStackPush();
bool GR_3D_TransformStackPop();
bool GR_3D_TransformStackTop();
bool GR_3D_TransformStackDiscard();
void GR_3D_TransformVertex(float* x, float* y, float* z);

// Back to the start state (tests, and a restarted game).
void GR_3D_ResetModuleState();
