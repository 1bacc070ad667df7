// Reading pixels back from the device: the back buffer or current surface,
// a texture, and copying between surfaces. Results are tracked blocks of
// 32-bit words 0xAARRGGBB that the caller frees.
#pragma once
#include <cstdint>

struct STexture;

uint32_t* GR_D3D_ReadScreenPixels(int32_t limitWidth, int32_t limitHeight, int32_t x, int32_t y, int32_t* width,
                                  int32_t* height);
uint32_t* GR_D3D_ReadTexturePixels(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
uint32_t* GR_Texture_ReadPixels(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_CopySurfaceRegion(STexture* destination, int32_t dx, int32_t dy, STexture* source, int32_t sx, int32_t sy,
                              int32_t width, int32_t height);
// A render-target texture's top-left width x height texels copied unchanged
// into the bound target at (x, y), which must hold them: false when it
// cannot be copied (the caller then draws it).
bool GR_D3D_CopyToBoundTarget(STexture* source, int32_t width, int32_t height, int32_t x, int32_t y);
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
