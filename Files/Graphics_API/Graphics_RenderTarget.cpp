/*
 * Saves and restores the device's render targets so that drawing into a texture can be nested. A
 * push stores the device's current surfaces and the bound textures in the next frame without
 * changing what is bound; the caller then sets new targets, and a pop puts the frame back. The
 * bound table mirrors the device, so set, unset and pop update both. Surfaces stored by a push
 * stay held until the matching pop releases them.
 */
#include "Graphics_API/Graphics_RenderTarget.h"

#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Texture.h"

namespace {
struct STargetFrame {
  HostSurface* surfaces[4];
  STexture* textures[4];
  HostSurface* depth;
};
STargetFrame g_frames[8];
int32_t g_depth = 0;
STexture* g_bound[4];
}  // namespace

int32_t GR_D3D_RenderTargetDepth() { return g_depth; }
STexture* GR_D3D_BoundTargetTexture(int32_t index) { return index >= 0 && index < 4 ? g_bound[index] : nullptr; }

bool GR_D3D_PushRenderTargets() {
  IHostRenderDevice* d = GR_D3D_Device();
  // A push beyond eight frames stores nothing, so a caller that gets false must not pop for it.
  if (!d || g_depth >= 8) return false;
  STargetFrame& f = g_frames[g_depth];
  for (int32_t i = 0; i < 4; ++i) {
    f.surfaces[i] = i < g_Graphics.renderTargetCount ? d->GetRenderTarget(i) : nullptr;
    f.textures[i] = i < g_Graphics.renderTargetCount ? g_bound[i] : nullptr;
  }
  f.depth = d->GetDepthStencilSurface();
  ++g_depth;
  return true;
}

bool GR_D3D_PopRenderTargets() {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || g_depth == 0) return false;
  // Drawing still in the batch belongs to the targets being left, so it goes out before they
  // change.
  GraphicsFlush();
  --g_depth;
  STargetFrame& f = g_frames[g_depth];
  bool ok = true;
  for (int32_t i = 0; i < g_Graphics.renderTargetCount && i < 4; ++i) {
    // Failing to clear an empty index 1 to 3 is tolerated; index 0 must succeed. After a failure
    // the loop only releases.
    if (ok && !d->SetRenderTarget(i, f.surfaces[i]) && (i == 0 || f.surfaces[i])) ok = false;
    // Surfaces are released even after a failure so nothing is held past the frame.
    d->ReleaseSurface(f.surfaces[i]);
    f.surfaces[i] = nullptr;
    if (!ok) continue;
    g_bound[i] = f.textures[i];
    if (g_bound[i]) g_bound[i]->flags |= TEXFLAG_RT_NEWER;
  }
  if (!ok) {
    d->ReleaseSurface(f.depth);
    f.depth = nullptr;
    return false;
  }
  ok = d->SetDepthStencilSurface(f.depth);
  d->ReleaseSurface(f.depth);
  f.depth = nullptr;
  return ok;
}

void GR_D3D_PopAllRenderTargets() {
  // Every pop lowers the depth once a device exists, even when a call fails.
  while (g_depth > 0 && GR_D3D_Device()) GR_D3D_PopRenderTargets();
}

bool GR_D3D_SetRenderTarget(int32_t index, STexture* texture) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return false;
  GraphicsFlush();
  if (index < 0 || index >= g_Graphics.renderTargetCount || !texture) return false;
  if (!d->SetRenderTarget(index, texture->surface)) return false;
  // The depth surface follows target 0 alone.
  bool ok = index != 0 || d->SetDepthStencilSurface(texture->depthSurface);
  g_bound[index] = texture;
  texture->flags |= TEXFLAG_RT_NEWER;
  return ok;
}

void GR_D3D_UnsetRenderTarget(int32_t index) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || index <= 0 || index >= 4 || index >= g_Graphics.renderTargetCount) return;
  GraphicsFlush();
  d->SetRenderTarget(index, nullptr);
  g_bound[index] = nullptr;
}

void GR_RenderTargets_ForgetTexture(const STexture* texture) {
  for (int32_t i = 0; i < 4; ++i) {
    if (g_bound[i] == texture) g_bound[i] = nullptr;
    for (int32_t f = 0; f < 8; ++f)
      if (g_frames[f].textures[i] == texture) g_frames[f].textures[i] = nullptr;
  }
}
