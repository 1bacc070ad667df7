#include <cstring>

#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Image.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Graphics_API/Graphics_RenderTarget.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

namespace {
// A w x h block of 0 words (transparent black); null past the largest image,
// whose size could not even be counted in the allocator's terms.
uint32_t* NewPixelBlock(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || int64_t(w) * h > IMAGE_MAX_PIXELS) return nullptr;
  return static_cast<uint32_t*>(MemoryManager::Alloc(size_t(w) * size_t(h) * 4, "Graphics_FunctionsM", __LINE__, true));
}

// Copies the target's top-left w x h pixels into `out`, whose rows are `stride` words apart.
bool CopyOut(IHostRenderDevice* d, HostSurface* target, uint32_t* out, int32_t w, int32_t h, int32_t stride) {
  HostLockedRect locked;
  if (!d->LockSurface(target, &locked, HLOCK_READONLY)) return false;
  for (int32_t y = 0; y < h; ++y)
    memcpy(out + int64_t(y) * stride, static_cast<uint8_t*>(locked.bits) + int64_t(y) * locked.pitch, size_t(w) * 4);
  d->UnlockSurface(target);
  return true;
}

// Bytes a texel of a lockable texture's stored level as the read-back
// converts it: 4 (32-bit ARGB), 2 (16-bit A4R4G4B4, format code 11), or 0 for
// the kinds it cannot turn into 32-bit words (block-compressed, depth, 16-bit float).
int32_t ReadableTexelBytes(int32_t code) {
  if (code == 11) return 2;
  return (code >= 1 && code <= 5) || (code >= 7 && code <= 9) ? 0 : 4;
}

// One row of `n` stored texels as 32-bit ARGB words; each 4-bit channel of a
// 16-bit texel widens to 8 bits as n * 17, so 0xF reads 0xFF.
void RowToWords(const uint8_t* row, int32_t texelBytes, int32_t n, uint32_t* out) {
  if (texelBytes == 4) {
    memcpy(out, row, size_t(n) * 4);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint32_t v = uint32_t(row[i * 2]) | uint32_t(row[i * 2 + 1]) << 8;
    out[i] = (v >> 12 & 0xF) * 0x11000000u | (v >> 8 & 0xF) * 0x110000u | (v >> 4 & 0xF) * 0x1100u | (v & 0xF) * 0x11u;
  }
}
}  // namespace

uint32_t* GR_D3D_ReadScreenPixels(int32_t lw, int32_t lh, int32_t x, int32_t y, int32_t* width, int32_t* height) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || !width || !height) return nullptr;
  GraphicsFlush();
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  int32_t w = *width, h = *height;
  if (int64_t(x) + w > lw) w = lw - x;
  if (int64_t(y) + h > lh) h = lh - y;
  if (w <= 0 || h <= 0) return nullptr;
  STexture* bound = GR_D3D_BoundTargetTexture(0);
  HostSurface* source;
  int32_t sw, sh;
  bool taken = false;
  if (!bound) {
    source = d->GetBackBuffer();
    taken = true;
    sw = g_Graphics.screenWidth;
    sh = g_Graphics.screenHeight;
  } else {
    source = bound->surface;
    sw = bound->Width();
    sh = bound->Height();
  }
  if (!source) return nullptr;
  if (int64_t(x) + w > sw) w = sw - x;
  if (int64_t(y) + h > sh) h = sh - y;
  if (w <= 0 || h <= 0) {
    if (taken) d->ReleaseSurface(source);
    return nullptr;
  }
  *width = w;
  *height = h;
  HostSurface* target = d->CreateRenderTarget((w + 7) & ~7, (h + 7) & ~7, HFMT_A8R8G8B8, 0, true);
  HostRect from{x, y, x + w, y + h}, to{0, 0, w, h};
  bool ok = target && d->StretchRect(source, &from, target, &to, HTEXF_LINEAR);
  if (taken) d->ReleaseSurface(source);
  uint32_t* out = ok ? NewPixelBlock(w, h) : nullptr;
  if (out && !CopyOut(d, target, out, w, h, w)) {
    MEM_FREE(out);
    out = nullptr;
  }
  d->ReleaseSurface(target);
  return out;
}

// The result is always w x h: what lies outside the texture stays transparent black.
uint32_t* GR_D3D_ReadTexturePixels(STexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || !t || !t->texture) return nullptr;
  GraphicsFlush();
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (w <= 0 || h <= 0) return nullptr;
  int32_t rw = w < t->Width() - x ? w : t->Width() - x, rh = h < t->Height() - y ? h : t->Height() - y;
  if (rw <= 0 || rh <= 0) return nullptr;
  int32_t texelBytes = ReadableTexelBytes(t->format);
  if ((t->flags & TEXFLAG_MANAGED) && !texelBytes) return nullptr;
  uint32_t* out = NewPixelBlock(w, h);
  if (!out) return nullptr;
  if (t->flags & TEXFLAG_MANAGED) {
    HostRect rect{x, y, x + rw, y + rh};
    HostLockedRect locked;
    if (!d->LockRect(t->texture, 0, &rect, &locked, HLOCK_READONLY)) {
      MEM_FREE(out);
      return nullptr;
    }
    // A 16-bit page's rows hold two bytes a texel: each is widened, not copied.
    for (int32_t row = 0; row < rh; ++row)
      RowToWords(static_cast<uint8_t*>(locked.bits) + int64_t(row) * locked.pitch, texelBytes, rw, out + int64_t(row) * w);
    d->UnlockRect(t->texture, 0);
    return out;
  }
  // Render targets: newer content lives in the target surface. Only the
  // readable part passes through the temporary target.
  HostSurface* source = t->surface;
  HostSurface* target = source ? d->CreateRenderTarget(rw, rh, HFMT_A8R8G8B8, 0, true) : nullptr;
  HostRect from{x, y, x + rw, y + rh}, to{0, 0, rw, rh};
  bool ok = target && d->StretchRect(source, &from, target, &to, HTEXF_LINEAR) && CopyOut(d, target, out, rw, rh, w);
  if (target) d->ReleaseSurface(target);
  if (ok) return out;
  MEM_FREE(out);
  return nullptr;
}

uint32_t* GR_Texture_ReadPixels(STexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  return GR_D3D_ReadTexturePixels(t, x, y, w, h);
}

void GR_D3D_CopySurfaceRegion(STexture* dst, int32_t dx, int32_t dy, STexture* src, int32_t sx, int32_t sy, int32_t w,
                              int32_t h) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || !dst || !src) return;
  GraphicsFlush();
  if (sx < 0) { w += sx; dx -= sx; sx = 0; }
  if (sy < 0) { h += sy; dy -= sy; sy = 0; }
  if (dx < 0) { w += dx; sx -= dx; dx = 0; }
  if (dy < 0) { h += dy; sy -= dy; dy = 0; }
  if (int64_t(dx) + w > dst->Width()) w = dst->Width() - dx;
  if (int64_t(dy) + h > dst->Height()) h = dst->Height() - dy;
  if (int64_t(sx) + w > src->Width()) w = src->Width() - sx;
  if (int64_t(sy) + h > src->Height()) h = src->Height() - sy;
  if (w <= 0 || h <= 0) return;
  HostRect from{sx, sy, sx + w, sy + h}, to{dx, dy, dx + w, dy + h};
  bool overlap = src->surface == dst->surface && sx < dx + w && dx < sx + w && sy < dy + h && dy < sy + h;
  if (overlap) {
    // A blit within one surface whose rectangles overlap reads pixels it has
    // already written: the source goes through a copy of its own first.
    HostSurface* copy = d->CreateRenderTarget(w, h, HFMT_A8R8G8B8, 0, false);
    HostRect whole{0, 0, w, h};
    if (copy && d->StretchRect(src->surface, &from, copy, &whole, HTEXF_POINT))
      d->StretchRect(copy, &whole, dst->surface, &to, HTEXF_POINT);
    if (copy) d->ReleaseSurface(copy);
  } else {
    d->StretchRect(src->surface, &from, dst->surface, &to, HTEXF_LINEAR);
  }
  dst->flags |= TEXFLAG_RT_NEWER;
}

bool GR_D3D_CopyToBoundTarget(STexture* src, int32_t w, int32_t h, int32_t x, int32_t y) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || !src || !src->surface || (src->flags & TEXFLAG_MANAGED) || w <= 0 || h <= 0 || x < 0 || y < 0 ||
      w > src->Width() || h > src->Height())
    return false;
  GraphicsFlush();
  STexture* bound = GR_D3D_BoundTargetTexture(0);
  int32_t tw = bound ? bound->Width() : g_Graphics.screenWidth, th = bound ? bound->Height() : g_Graphics.screenHeight;
  if (bound == src || int64_t(x) + w > tw || int64_t(y) + h > th) return false;
  HostSurface* target = d->GetRenderTarget(0);
  if (!target) return false;
  HostRect from{0, 0, w, h}, to{x, y, x + w, y + h};
  bool ok = d->StretchRect(src->surface, &from, target, &to, HTEXF_POINT);
  d->ReleaseSurface(target);
  return ok;
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return;
  d->SetViewport(HostViewport{x, y, w, h, 0.0f, 1.0f});
}
