// The stack of device render targets below surface targets: up to 8 frames,
// each keeping the targets 0-3 (with the texture bound there) and the
// depth-stencil surface, so a reset target returns to what was there.
#pragma once
#include <cstdint>

struct STexture;

bool GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
void GR_D3D_PopAllRenderTargets();
bool GR_D3D_SetRenderTarget(int32_t index, STexture* texture);
// Lets go of what target index 1 to 3 holds (index 0 always has a target).
void GR_D3D_UnsetRenderTarget(int32_t index);
int32_t GR_D3D_RenderTargetDepth();
// The texture bound as target at an index (null for the back buffer).
STexture* GR_D3D_BoundTargetTexture(int32_t index);
// A freed texture is cleared from every saved frame and the bound table.
void GR_RenderTargets_ForgetTexture(const STexture* texture);
