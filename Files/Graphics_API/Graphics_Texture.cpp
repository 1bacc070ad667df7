/*
 * Creates, fills, binds and frees textures. Creation makes the device objects first and then a
 * record, linked into one list, that holds a copy of the pixels in main memory. Uploads write that
 * copy and then send it to the device, by a direct lock for managed textures and through a staging
 * texture for targets. Binding notes the texture of a stage, so that a draw can swap in temporary
 * copies for textures it is also writing, and swap them back afterwards. Freeing a texture clears
 * it from the batch, the target tables and the stages before its memory goes.
 */
#include "Graphics_API/Graphics_Texture.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Image.h"
#include "Graphics_API/Graphics_RenderTarget.h"
#include "Platform/MemoryManager.h"
#include "Shader/Shader_Main.h"

namespace {
STexture* g_textures = nullptr;  // newest first
// Only the pointer is kept, and it is read whenever a page texture is made, so the table must
// outlive those calls.
const uint8_t* g_pageTable = nullptr;
uint32_t g_pageTableSize = 0;
// One value shared by all stages, used only to count changes.
HostTexture* g_lastBound = nullptr;
// The texture each stage was last given, so that a draw can tell which stages read a target.
STexture* g_stageTexture[9] = {};
int32_t g_textureChanges = 0;

HostFormat Translate(int32_t code) {
  switch (code) {
    case 0: return HFMT_A8R8G8B8;  // the decoders give 32-bit pixels
    case 1: return HFMT_DXT1;
    case 2: return HFMT_DXT2;
    case 3: return HFMT_DXT3;
    case 4: return HFMT_DXT4;
    case 5: return HFMT_DXT5;
    case 6: return HFMT_A8R8G8B8;
    case 7: return HFMT_D32;
    case 8: return HFMT_D24S8;
    case 9: return HFMT_R16F;
    case 10: return HFMT_R32F;
    case 11: return HFMT_A4R4G4B4;
    // Other codes are taken to be host format values already and pass through unchanged.
    default: return HostFormat(code);
  }
}

HostPool TexturePool() { return HPOOL_MANAGED; }

// Width and height take 13 bits each and the level count 6, all stored minus one, so 8192 is the
// largest side that fits. For example 256x128 with one level gives 255 | 127 << 13 = 1040639. A
// level count of 0 is stored as 1.
uint32_t Pack(int32_t w, int32_t h, int32_t levels) {
  if (levels < 1) levels = 1;
  return (uint32_t(w - 1) & 0x1FFF) | (uint32_t(h - 1) & 0x1FFF) << 13 | (uint32_t(levels - 1) & 0x3F) << 26;
}

STexture* NewRecord(int32_t w, int32_t h, int32_t levels, int32_t code) {
  auto* r = static_cast<STexture*>(MEM_ALLOC(sizeof(STexture)));
  r->format = code;
  r->packedSize = Pack(w, h, levels);
  r->next = g_textures;
  if (g_textures) g_textures->previous = r;
  g_textures = r;
  // Four bytes per pixel are reserved whatever the format. The 16 spare bytes leave room to round
  // the start up to a multiple of 16; the unrounded pointer is kept because that is the one to
  // free.
  r->pixelBlock = static_cast<uint8_t*>(MemoryManager::Alloc(uint32_t(w) * h * 4 + 16, "TexturesM", 322, true));
  r->pixels = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(r->pixelBlock) + 15) & ~uintptr_t(15));
  return r;
}

bool BytesPerPixel2(const STexture* r) { return r->format == 11; }

// Rows of the pixel copy into a locked level.
void CopyRows(const STexture* r, int32_t level, const HostLockedRect& locked) {
  int32_t bpp = BytesPerPixel2(r) ? 2 : 4;
  // Sides halve with each level but never fall below one texel: for 256x64 at level 7 the row
  // count 64 >> 7 = 0 becomes 1, and a row is 2 texels or 8 bytes. Locked rows are stepped by the
  // device's pitch, which can be wider than the pixels, and source rows by the full texture width.
  int32_t rows = r->Height() >> level, rowBytes = (r->Width() >> level) * bpp;
  if (rows < 1) rows = 1;
  if (rowBytes < bpp) rowBytes = bpp;
  for (int32_t y = 0; y < rows; ++y)
    memcpy(static_cast<uint8_t*>(locked.bits) + int64_t(y) * locked.pitch, r->pixels + int64_t(y) * r->Width() * bpp,
           size_t(rowBytes));
}
}  // namespace

int32_t GR_D3D_GetMaxTextureSize() { return 4096; }

// Changes the sizes in place and returns true only if something was cut, after telling the
// console. Each side is cut on its own, so the proportions can change.
bool GR_D3D_ClampToMaxTextureSize(const char* what, int32_t* width, int32_t* height) {
  int32_t limit = GR_D3D_GetMaxTextureSize();
  if (*width <= limit && *height <= limit) return false;
  OutputConsole->Output("Error creating %s: image width or height exceeds maximum texture size of %d\n", what, limit);
  if (*width > limit) *width = limit;
  if (*height > limit) *height = limit;
  return true;
}

// The smallest power of two that is not below the side, capped at 4096: 100 gives 128, 5000 gives
// 4096, and zero or less gives 1.
int32_t GR_D3D_RoundTextureSide(int32_t side) {
  int32_t s = 1;
  while (s < side) {
    s *= 2;
    if (s > 4094 && s != 4096) return 4096;
    if (s >= 4096) return 4096;
  }
  return s;
}

namespace {
// Makes the device objects and then the record; on failure it returns null and leaves no record
// behind. Targets keep their exact size and have one level; other textures are rounded if asked.
// The levels argument is only written into the record, while deviceLevels is what the device is
// asked for, with 0 meaning a full chain.
STexture* CreateRecord(int32_t width, int32_t height, int32_t levels, uint32_t flags, int32_t code, bool round,
                       int32_t deviceLevels = 1) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || width < 1 || height < 1) return nullptr;
  bool target = (flags & 1) != 0;
  if (!target && round) {
    width = GR_D3D_RoundTextureSide(width);
    height = GR_D3D_RoundTextureSide(height);
  }
  // Larger sides would not fit the 13-bit fields of the packed size.
  if (width > 8192 || height > 8192) return nullptr;
  HostFormat format = Translate(code);
  HostTexture* tex;
  HostSurface* surface = nullptr;
  HostSurface* depth = nullptr;
  bool ok;
  if (target) {
    tex = d->CreateTexture(width, height, 1, HUSAGE_RENDERTARGET, format, HPOOL_DEFAULT);
    // Without multisampling the texture is its own target: nothing is copied before it is drawn.
    if (g_Graphics.antiAliasLevel > 1)
      surface = d->CreateRenderTarget(width, height, format, g_Graphics.antiAliasLevel, false);
    else if (tex)
      surface = d->GetSurfaceLevel(tex, 0);
    // Colour and depth surfaces used together must have the same multisampling, so both are made
    // with the same level.
    depth = d->CreateDepthStencilSurface(width, height, g_Graphics.params.depthStencilFormat, g_Graphics.antiAliasLevel);
    ok = tex && surface && depth;
  } else {
    tex = d->CreateTexture(width, height, deviceLevels, 0, format, TexturePool());
    ok = tex != nullptr;
  }
  if (!ok) {
    DebugConsole->Output("CreateTexture failed - %08x\n", 0x8876086Cu);
    if (tex) d->ReleaseTexture(tex);
    d->ReleaseSurface(surface);
    d->ReleaseSurface(depth);
    return nullptr;
  }
  STexture* r = NewRecord(width, height, levels, code);
  r->texture = tex;
  // A texture that is only drawn from gets no surface: the driver's framebuffer
  // for one would make every later upload walk all of them (made one by one,
  // as frames are, that is quadratic).
  r->surface = surface;
  r->depthSurface = depth;
  // This flag later decides how uploads travel: managed textures are locked directly, default-pool
  // ones go through a staging texture.
  r->flags = target || TexturePool() == HPOOL_DEFAULT ? TEXFLAG_DEFAULT_POOL : TEXFLAG_MANAGED;
  return r;
}
// Each lower level of a 32-bit managed texture as the average of 2x2 texels
// of the level above, starting from the pixel copy.
void FillLowerLevels(STexture* r) {
  IHostRenderDevice* d = GR_D3D_Device();
  int32_t w = r->Width(), h = r->Height();
  if (!(r->flags & TEXFLAG_MANAGED) || (w == 1 && h == 1)) return;
  uint32_t* above = static_cast<uint32_t*>(MEM_ALLOC_RAW(size_t(w) * h * 4));
  memcpy(above, r->pixels, size_t(w) * h * 4);
  for (int32_t level = 1; w > 1 || h > 1; ++level) {
    // A side that has reached 1 stays there while the other goes on halving: 8x2, 4x1, 2x1, 1x1.
    int32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    uint32_t* below = static_cast<uint32_t*>(MEM_ALLOC_RAW(size_t(nw) * nh * 4));
    for (int32_t y = 0; y < nh; ++y)
      for (int32_t x = 0; x < nw; ++x) {
        // Where a side is only one texel there is no neighbour, so the same texel is used twice
        // instead of reading past the row or the last line.
        int32_t x1 = x * 2 + 1 < w ? x * 2 + 1 : x * 2, y1 = y * 2 + 1 < h ? y * 2 + 1 : y * 2;
        const uint32_t q[4] = {above[y * 2 * w + x * 2], above[y * 2 * w + x1], above[y1 * w + x * 2], above[y1 * w + x1]};
        uint32_t out = 0;
        // Each 8-bit channel is averaged separately so that no carry reaches the next one. Adding
        // 2 rounds to nearest: 1, 2, 2, 2 sum to 7, and (7 + 2) / 4 gives 2, not 1.
        for (int32_t s = 0; s < 32; s += 8)
          out |= (((q[0] >> s & 0xFF) + (q[1] >> s & 0xFF) + (q[2] >> s & 0xFF) + (q[3] >> s & 0xFF) + 2) / 4) << s;
        below[y * nw + x] = out;
      }
    HostLockedRect locked;
    bool ok = d->LockRect(r->texture, level, nullptr, &locked, 0);
    if (ok) {
      for (int32_t y = 0; y < nh; ++y)
        memcpy(static_cast<uint8_t*>(locked.bits) + int64_t(y) * locked.pitch, below + y * nw, size_t(nw) * 4);
      d->UnlockRect(r->texture, level);
    }
    // The new level becomes the source of the next one. One buffer is therefore left at the end,
    // also after a failed lock, and the free after the loop takes it.
    MEM_FREE(above);
    above = below;
    w = nw;
    h = nh;
    if (!ok) break;
  }
  MEM_FREE(above);
}
}  // namespace

STexture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t flags, int32_t code) {
  return CreateRecord(width, height, levels, flags, code, true);
}

STexture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height, STextureInfo* info) {
  // The image lands in the top left corner of a texture with rounded sides, and info receives the
  // rounded size: 100x60 reports 128x64.
  int32_t tw = GR_D3D_RoundTextureSide(width), th = GR_D3D_RoundTextureSide(height);
  if (info) *info = STextureInfo{tw, th, 32, 0, 6, -1, 6};
  STexture* r = GR_D3D_CreateTexture(tw, th, 0, 0, 6);
  if (r) GR_D3D_UpdateTexture(r, 0, width, height, pixels);
  return r;
}

// Accepts a RAW block or an image file. A RAW block is converted inside the caller's buffer, so
// the data must be writable and is changed afterwards. A refused RAW block gives null, whereas an
// image that cannot be decoded gives an empty 1x1 record.
STexture* GR_D3D_CreateTextureFromPage(uint8_t* data, uint32_t size, STextureInfo* info, int32_t code) {
  STextureInfo scratch;
  if (!info) info = &scratch;
  *info = STextureInfo{0, 0, 0, 0, code, -1, 0};
  if (!data) return nullptr;
  // The header is 16 bytes: the tag, then width, height and format as little-endian 32-bit
  // numbers. The pixels follow.
  if (size >= 16 && memcmp(data, "RAW ", 4) == 0) {
    auto u32 = [&](uint32_t at) {
      return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
    };
    uint32_t w = u32(4), h = u32(8), fmt = u32(12);
    if (w < 1 || h < 1 || w > 8192 || h > 8192) {
      DebugConsole->Output("texture page: RAW block of %ux%u refused\n", w, h);
      return nullptr;
    }
    uint64_t bpp = fmt == 0 ? 4 : fmt == 1 ? 2 : 0;
    if (!bpp) return nullptr;
    uint64_t bytes = uint64_t(w) * h * bpp;
    // Checked before the conversion loops, which write across the whole pixel range. A 64x64 block
    // of format 0 needs 16384 bytes after the header.
    if (bytes > size - 16) {
      DebugConsole->Output("texture page: RAW block holds %u bytes, %llu needed\n", size - 16,
                           static_cast<unsigned long long>(bytes));
      return nullptr;
    }
    uint8_t* p = data + 16;
    info->width = int32_t(w);
    info->height = int32_t(h);
    info->mipLevels = 0;
    info->resourceType = -1;
    if (fmt == 0) {
      info->depth = 32;
      info->format = 6;
      info->imageFormat = 6;
      // Swaps the first and third byte of each pixel, turning red-first order into the blue-first
      // order that A8R8G8B8 has in little-endian memory. Green and alpha stay in place.
      for (uint64_t i = 0; i < bytes; i += 4) {
        uint8_t t = p[i];
        p[i] = p[i + 2];
        p[i + 2] = t;
      }
    } else {
      info->depth = 16;
      info->format = 11;
      info->imageFormat = 11;
      for (uint64_t i = 0; i < bytes; i += 2) {
        uint16_t v = uint16_t(p[i] | p[i + 1] << 8);
        // Reverses the order of the four 4-bit channels: 0x1234 becomes 0x4321.
        v = uint16_t((v & 0xF) << 12 | (v & 0xF0) << 4 | (v & 0xF00) >> 4 | (v & 0xF000) >> 12);
        p[i] = uint8_t(v);
        p[i + 1] = uint8_t(v >> 8);
      }
    }
    // The texture's sides are rounded up here, but info keeps the size of the block itself.
    STexture* r = GR_D3D_CreateTexture(int32_t(w), int32_t(h), 0, 0, info->format);
    if (r) GR_D3D_UpdateTexture(r, 0, int32_t(w), int32_t(h), p);
    return r;
  }
  // An image file: decoded here, then made a texture of the image's own size.
  int32_t w = 0, h = 0;
  uint32_t* pixels = Image_DecodeToBlock(data, size, &w, &h);
  if (!pixels || w < 1 || h < 1 || w > 8192 || h > 8192) {
    MEM_FREE(pixels);
    // A record without a texture: binding it unbinds the stage.
    STexture* r = NewRecord(1, 1, 1, code);
    return r;
  }
  info->width = w;
  info->height = h;
  info->depth = 32;
  info->mipLevels = 1;
  info->imageFormat = 3;
  info->resourceType = 3;
  // Decoded pages keep their own size, as the image loader makes them, and
  // get a full chain of smaller levels for minified drawing.
  STexture* r = CreateRecord(w, h, 1, 0, 6, false, 0);
  if (r) {
    GR_D3D_UpdateTexture(r, 0, w, h, pixels);
    FillLowerLevels(r);
    // The caller's code is stored only after the uploads, because the upload picks its bytes per
    // pixel from the record's format and the decoded pixels are 32-bit.
    r->format = code;
  }
  MEM_FREE(pixels);
  return r;
}

// Replaces the top left part of the pixel copy and then sends the copy to the device. If the
// device step fails the result is false, though the pixel copy already holds the new pixels.
bool GR_D3D_UpdateTexture(STexture* r, int32_t level, int32_t width, int32_t height, const void* pixels) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!r || !d || !r->texture || !pixels) return false;
  int32_t tw = r->Width(), th = r->Height();
  if (width < 1 || height < 1) return false;
  // Pixels wider or taller than the texture are cut at its edge; source rows
  // stay `width` apart so that no row takes another's pixels.
  int32_t bpp = BytesPerPixel2(r) ? 2 : 4;
  int32_t copyWidth = width < tw ? width : tw, rows = height < th ? height : th;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  // The two row steps differ: a 100-wide 32-bit image in a 128-wide texture advances 400 bytes in
  // the source and 512 in the copy.
  for (int32_t y = 0; y < rows; ++y)
    memcpy(r->pixels + size_t(y) * tw * bpp, src + size_t(y) * width * bpp, size_t(copyWidth) * bpp);
  HostLockedRect locked;
  if (r->flags & TEXFLAG_MANAGED) {
    if (!d->LockRect(r->texture, level, nullptr, &locked, 0)) return false;
    CopyRows(r, level, locked);
    return d->UnlockRect(r->texture, level);
  }
  // Default-pool textures cannot be filled through a plain lock, so the pixels go into a
  // system-memory texture that the device copies from.
  HostTexture* staging = d->CreateTexture(tw, th, 1, 0, Translate(r->format), HPOOL_SYSTEMMEM);
  if (!staging) {
    DebugConsole->Output("Failed CreateTexture on SystemMem\n");
    return false;
  }
  bool ok = d->LockRect(staging, level, nullptr, &locked, 0);
  if (ok) {
    CopyRows(r, level, locked);
    ok = d->UnlockRect(staging, level);
  }
  if (ok) {
    d->AddDirtyRect(r->texture, nullptr);
    d->UpdateTexture(staging, r->texture);
  }
  d->ReleaseTexture(staging);
  return ok;
}

// Sends a rectangle of the pixel copy, which the caller has already changed, to level 0. Having
// nothing to send, because the device or texture is absent or the rectangle lies outside, counts
// as success.
bool GR_D3D_UpdateTextureRegion(STexture* r, int32_t x, int32_t y, int32_t width, int32_t height) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!r || !r->pixels) return false;
  if (!r->texture || !d) return true;
  int32_t tw = r->Width(), th = r->Height();
  if (x >= tw || y >= th || int64_t(x) + width < 0 || int64_t(y) + height < 0) return true;
  // The sums are made in 64 bits so that a huge width cannot wrap. The right edge is worked out
  // before x is raised to 0: x = -10 with width 50 gives right = 40 and then x = 0, so 40 columns
  // are sent.
  int32_t right = int32_t(int64_t(x) + width < tw ? x + width : tw);
  int32_t bottom = int32_t(int64_t(y) + height < th ? y + height : th);
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (right - x <= 0 || bottom - y <= 0) return true;
  int32_t bpp = BytesPerPixel2(r) ? 2 : 4;
  HostLockedRect locked;
  if (r->flags & TEXFLAG_MANAGED) {
    HostRect rect{x, y, right, bottom};
    if (!d->LockRect(r->texture, 0, &rect, &locked, 0)) return false;
    // The locked bits begin at the rectangle's corner, so only the source side adds x and y.
    for (int32_t row = 0; row < bottom - y; ++row)
      memcpy(static_cast<uint8_t*>(locked.bits) + int64_t(row) * locked.pitch,
             r->pixels + (size_t(x) + size_t(tw) * (y + row)) * bpp, size_t(right - x) * bpp);
    return d->UnlockRect(r->texture, 0);
  }
  HostTexture* staging = d->CreateTexture(tw, th, 1, 0, Translate(r->format), HPOOL_SYSTEMMEM);
  if (!staging) {
    DebugConsole->Output("Failed CreateTexture on SystemMem\n");
    return false;
  }
  bool ok = d->LockRect(staging, 0, nullptr, &locked, HLOCK_NO_DIRTY_UPDATE);
  if (ok) {
    CopyRows(r, 0, locked);
    ok = d->UnlockRect(staging, 0);
  }
  if (ok) {
    d->AddDirtyRect(r->texture, nullptr);
    ok = d->UpdateTexture(staging, r->texture);
  }
  d->ReleaseTexture(staging);
  return ok;
}

void GR_D3D_CopyRenderTargetToTexture(STexture* r) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!r || !d) return;
  r->flags &= ~TEXFLAG_RT_NEWER;
  HostSurface* level0 = d->GetSurfaceLevel(r->texture, 0);
  if (!level0) return;
  HostRect rect{0, 0, r->Width(), r->Height()};
  // With multisampling the surface is separate and its picture is resolved into the texture here.
  // Without it both are the same surface and there is nothing to copy.
  if (level0 != r->surface) d->StretchRect(r->surface, &rect, level0, &rect, HTEXF_LINEAR);
  d->ReleaseSurface(level0);
}

void GR_D3D_SetTexture(int32_t stage, STexture* r) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (stage < 0 || stage > 8 || !d) return;
  // Noted before the null test, so that unbinding a stage clears its entry as well.
  g_stageTexture[stage] = r;
  if (!r) {
    d->SetTexture(stage, nullptr);
    return;
  }
  // A target drawn to since its last copy is brought up to date before anything reads it.
  if (r->flags & TEXFLAG_RT_NEWER) GR_D3D_CopyRenderTargetToTexture(r);
  d->SetTexture(stage, r->texture);
  // The comparison is with the last texture bound on whichever stage: one texture put on two
  // stages in a row counts once, while two textures taking turns count every time.
  if (r->texture != g_lastBound) {
    ++g_textureChanges;
    g_lastBound = r->texture;
  }
}

namespace {
// A copy of a texture that is its own current target surface, taken now; null
// when the texture is not being written or the copy cannot be made.
HostTexture* TargetCopy(IHostRenderDevice* d, STexture* r, STexture* const targets[4]) {
  if (!r || !r->texture || (r != targets[0] && r != targets[1] && r != targets[2] && r != targets[3])) return nullptr;
  HostSurface* level0 = d->GetSurfaceLevel(r->texture, 0);
  // Only a texture whose own level 0 is the target surface needs a copy. With a separate
  // multisampled surface, reading the texture does not touch what is being written.
  bool own = level0 && level0 == r->surface;
  d->ReleaseSurface(level0);
  if (!own) return nullptr;
  HostTexture* copy =
      d->CreateTexture(r->Width(), r->Height(), 1, HUSAGE_RENDERTARGET, Translate(r->format), HPOOL_DEFAULT);
  HostSurface* to = copy ? d->GetSurfaceLevel(copy, 0) : nullptr;
  HostRect rect{0, 0, r->Width(), r->Height()};
  bool ok = to && d->StretchRect(r->surface, &rect, to, &rect, HTEXF_POINT);
  d->ReleaseSurface(to);
  if (!ok) {
    if (copy) d->ReleaseTexture(copy);
    return nullptr;
  }
  r->flags &= ~TEXFLAG_RT_NEWER;
  return copy;
}
}  // namespace

// A texture cannot be read reliably while the same draw writes to it, so affected stages get a
// copy. Call this before the draw and GR_D3D_ReleaseTargetCopies with the same structure after it.
void GR_D3D_BindTargetCopies(STargetCopies* copies) {
  *copies = STargetCopies{};
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return;
  STexture* targets[4];
  bool any = false;
  // The assignment stands left of the || so that it runs for all four entries; with the flag
  // first, the loop would stop filling the table after the first hit.
  for (int32_t i = 0; i < 4; ++i) any = (targets[i] = GR_D3D_BoundTargetTexture(i)) != nullptr || any;
  if (!any) return;
  // Without a shader only stage 0 is read: a texture left on another stage costs no copy.
  int32_t stages = g_ShaderState.applied ? 9 : 1;
  for (int32_t stage = 0; stage < stages; ++stage)
    if ((copies->copy[stage] = TargetCopy(d, g_stageTexture[stage], targets))) {
      d->SetTexture(stage, copies->copy[stage]);
      g_lastBound = nullptr;
    }
}

void GR_D3D_ReleaseTargetCopies(STargetCopies* copies) {
  IHostRenderDevice* d = GR_D3D_Device();
  for (int32_t stage = 0; stage < 9; ++stage) {
    if (!copies->copy[stage]) continue;
    if (d) {
      STexture* r = g_stageTexture[stage];
      // The stage gets its own texture back before the copy is released. Going straight to the
      // device keeps this out of the change count.
      d->SetTexture(stage, r ? r->texture : nullptr);
      d->ReleaseTexture(copies->copy[stage]);
    }
    copies->copy[stage] = nullptr;
  }
}

void GR_D3D_FreeTexture(STexture* r) {
  if (!r) return;
  bool onStage = false;
  // Worked out before the stage table is cleared below, since the batch needs to know whether the
  // texture was still on a stage.
  for (STexture* bound : g_stageTexture) onStage = onStage || bound == r;
  GR_Batch_ForgetTexture(r, onStage);
  GR_RenderTargets_ForgetTexture(r);
  for (STexture*& bound : g_stageTexture)
    if (bound == r) bound = nullptr;
  IHostRenderDevice* d = GR_D3D_Device();
  if (d) {
    if (r->surface) d->ReleaseSurface(r->surface);
    if (r->depthSurface) d->ReleaseSurface(r->depthSurface);
    if (r->texture) d->ReleaseTexture(r->texture);
  }
  // A later texture could be given the same address and would then be taken for the one already
  // bound.
  if (g_lastBound == r->texture) g_lastBound = nullptr;
  MEM_FREE(r->pixelBlock);
  if (r->previous)
    r->previous->next = r->next;
  else
    g_textures = r->next;
  if (r->next) r->next->previous = r->previous;
  MEM_FREE(r);
}

STARTUP_CODE void GR_D3D_SetTexturePageData(const uint8_t* table, uint32_t size) {
  g_pageTable = table;
  g_pageTableSize = size;
}

// The table starts with a page count, followed by 8 bytes per page: size, then offset from the
// table's start, both little-endian. Page 2 has its size at byte 20 and its offset at 24, so the
// table must hold at least 28 bytes. A bad index or entry gives null.
STexture* GR_D3D_CreatePageTexture(int32_t index) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  auto i32 = [](const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); };
  if (g_pageTable && g_pageTableSize >= 4 && index >= 0) {
    int32_t count = i32(g_pageTable);
    if (index < count && 4 + uint64_t(index) * 8 + 8 <= g_pageTableSize) {
      int32_t s = i32(g_pageTable + 4 + index * 8), o = i32(g_pageTable + 8 + index * 8);
      // The 64-bit sum keeps a large offset plus size from wrapping round and passing the test.
      if (s > 0 && o >= 0 && uint64_t(o) + uint64_t(s) <= g_pageTableSize) {
        data = g_pageTable + o;
        size = uint32_t(s);
      }
    }
  }
  if (!data) return nullptr;
  // The page is converted in place when it is a RAW block: work on a copy.
  uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size));
  memcpy(copy, data, size);
  STextureInfo info;
  STexture* r = GR_D3D_CreateTextureFromPage(copy, size, &info, 0);
  MEM_FREE(copy);
  return r;
}

void GR_D3D_VisitTextures(void (*visit)(STexture*)) {
  // The link is read after the visit, so the callback must not free the record it is given.
  for (STexture* r = g_textures; r; r = r->next) visit(r);
}

int32_t GR_D3D_TextureChanges(bool reset) {
  int32_t n = g_textureChanges;
  if (reset) g_textureChanges = 0;
  return n;
}

// Stage entries and texture records are left alone; the next texture bound counts as a change.
void GR_D3D_ResetTextureState() {
  g_lastBound = nullptr;
  g_textureChanges = 0;
}
