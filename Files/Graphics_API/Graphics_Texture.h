// Texture records: the device side of every texture the engine draws with.
// Records are made with power-of-two rounding, loaded from texture pages
// ("RAW " blocks or image files), keep a CPU copy of level 0 so parts can
// be rewritten, are bound to stages (copying newer render-target content
// first) and freed.
#pragma once
#include <cstdint>

#include "Host/Host_RenderDevice.h"

struct STexture {
  int32_t format;       // format code 0-11
  uint32_t packedSize;  // width-1 bits 0-12, height-1 bits 13-25, levels-1 bits 26-31
  uint32_t flags;       // bit 0 render target newer, bit 3 default pool, bit 4 managed pool
  HostTexture* texture;
  HostSurface* surface;  // render targets only; null for a texture that is only drawn from
  HostSurface* depthSurface;
  uint8_t* pixelBlock;
  uint8_t* pixels;  // 16-byte aligned into pixelBlock
  STexture* next;
  STexture* previous;

  int32_t Width() const { return int32_t(packedSize & 0x1FFF) + 1; }
  int32_t Height() const { return int32_t((packedSize >> 13) & 0x1FFF) + 1; }
};

struct STextureInfo {
  int32_t width, height, depth, mipLevels, format, resourceType, imageFormat;
};

enum : uint32_t { TEXFLAG_RT_NEWER = 1, TEXFLAG_DEFAULT_POOL = 8, TEXFLAG_MANAGED = 16 };

int32_t GR_D3D_GetMaxTextureSize();
// The loaders' rule for an image past the largest texture side: true when a
// side is larger, after writing "Error creating <what>: ..." to the log and
// cutting both sides to that size (the loader then stands an opaque blue
// image of the cut size in for the image).
bool GR_D3D_ClampToMaxTextureSize(const char* what, int32_t* width, int32_t* height);
constexpr uint32_t GR_OVERSIZE_STAND_IN_COLOUR = 0xFFFF0000u;  // engine order 0xAABBGGRR: opaque blue
// The side a texture of that size gets (powers of two up to 4096).
int32_t GR_D3D_RoundTextureSide(int32_t side);
STexture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t flags, int32_t code);
STexture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height, STextureInfo* info);
STexture* GR_D3D_CreateTextureFromPage(uint8_t* data, uint32_t size, STextureInfo* info, int32_t code);
bool GR_D3D_UpdateTexture(STexture* record, int32_t level, int32_t width, int32_t height, const void* pixels);
bool GR_D3D_UpdateTextureRegion(STexture* record, int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_CopyRenderTargetToTexture(STexture* record);
void GR_D3D_SetTexture(int32_t stage, STexture* record);
// A texture bound to a stage that is also a current render target (its own
// target surface) would be read while it is written: for one draw call each
// such stage (past stage 0 only while a shader is applied) is given a copy
// taken now, released (and the texture bound again) after the draw.
struct STargetCopies {
  HostTexture* copy[9];
};
void GR_D3D_BindTargetCopies(STargetCopies* copies);
void GR_D3D_ReleaseTargetCopies(STargetCopies* copies);
void GR_D3D_FreeTexture(STexture* record);
void GR_D3D_SetTexturePageData(const uint8_t* table, uint32_t size);
STexture* GR_D3D_CreatePageTexture(int32_t index);
void GR_D3D_VisitTextures(void (*visit)(STexture*));
int32_t GR_D3D_TextureChanges(bool reset);
// Forgets the last bound texture (device start-up and tests).
void GR_D3D_ResetTextureState();
