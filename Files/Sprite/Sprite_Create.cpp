// Sprites made at run time: from image files and decoded pixels, from
// bitmaps of the screen or a surface, and from other sprites.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/IO/LoadSave.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Vector.h"

namespace {

CBitmap32* FrameFrom(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha) {
  return keepAlpha ? new CBitmap32(bitmap, transparent, smooth) : CBitmap32::FromTBitmap(bitmap, transparent, smooth);
}

// The first frame of a sprite from a bitmap, and the sprite's size: a bitmap
// past the largest texture side gives the log line and a stand-in of the cut size.
CBitmap32* FirstFrameFrom(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha, int32_t* w, int32_t* h) {
  *w = bitmap->GetWidth();
  *h = bitmap->GetHeight();
  if (GR_D3D_ClampToMaxTextureSize("sprite", w, h)) return CBitmap32::CreateFilled(*w, *h, GR_OVERSIZE_STAND_IN_COLOUR);
  return FrameFrom(bitmap, transparent, smooth, keepAlpha);
}
}  // namespace

TBitmap* CSprite::GetFrameBitmap(int32_t frame) const {
  if (kind != SPRITE_KIND_BITMAP || bitmaps == nullptr || frame < 0 || frame >= frameCount || frame >= bitmapCount)
    return nullptr;
  return bitmaps[frame] != nullptr ? bitmaps[frame]->ToTBitmap() : nullptr;
}

SBitmapRect* CSprite::GetFrameBounds(int32_t frame) const {
  SBitmapRect* r = static_cast<SBitmapRect*>(MEM_ALLOC(sizeof(SBitmapRect)));
  *r = SBitmapRect{0, 0, 0, 0};
  if (frame < 0 || frame >= frameCount) return r;
  if (pageEntries != nullptr && pageEntries[frame] != nullptr) {
    const TPAGE_ENTRY* e = pageEntries[frame];
    int32_t x = e->Get(TPAGE_ENTRY::XOFFSET), y = e->Get(TPAGE_ENTRY::YOFFSET);
    *r = SBitmapRect{x, y, x + e->Get(TPAGE_ENTRY::W), y + e->Get(TPAGE_ENTRY::H)};
  } else if (kind == SPRITE_KIND_VECTOR) {
    if (vector != nullptr && frame < vector->frameCount) {
      const SVectorFrame& f = vector->frames[frame];
      *r = SBitmapRect{int32_t(f.left), int32_t(f.top), int32_t(f.right), int32_t(f.bottom)};
    }
  } else if (kind == SPRITE_KIND_BITMAP && bitmaps != nullptr && frame < bitmapCount && bitmaps[frame] != nullptr) {
    if (SBitmapRect* b = bitmaps[frame]->GetOpaqueBounds()) {
      *r = *b;
      MEM_FREE(b);
    }
  }
  return r;
}

bool CSprite::LoadFromFile(const char* name, int32_t n, bool precise, bool transparent, bool smooth, bool preload,
                           int32_t xo, int32_t yo, bool keepAlpha) {
  (void)preload;  // file sprites are always preloaded
  size_t length = strlen(name);
  // A ".json" name is a skeleton beside its ".atlas"; when that fails, the file is tried as an image.
  if (length > 4 && strncasecmp(name + length - 5, ".json", 5) == 0 && LoadSkeletonFile(name)) return true;
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadFile(name, &size);
  if (data == nullptr || size <= 0) {
    MEM_FREE(data);
    return false;
  }
  uint32_t n32 = uint32_t(size);
  // JPEG and GIF data go to their own decoder alone: the PNG one could never
  // read them, and would only log a PNG failure for them. PNG is tried on the rest.
  bool ok = false;
  EImageFormat format = Image_Sniff(data, n32);
  if (format == IMAGE_FORMAT_JPEG)
    ok = LoadFromJPEG(data, n32, n, precise, transparent, smooth, xo, yo, keepAlpha);
  else if (format == IMAGE_FORMAT_GIF)
    ok = LoadFromGIF(data, n32, n, precise, transparent, smooth, xo, yo, keepAlpha);
  else
    ok = LoadFromPNG(data, n32, n, precise, transparent, smooth, xo, yo, keepAlpha);
  MEM_FREE(data);
  return ok;
}

bool CSprite::LoadFromPNG(const uint8_t* data, uint32_t size, int32_t n, bool precise, bool transparent, bool smooth,
                          int32_t xo, int32_t yo, bool keepAlpha) {
  int32_t w = 0, h = 0;
  ReleasePNGReader();  // the cached reader would answer an earlier image
  uint32_t* pixels = LoadPNGFromMemory(data, size, &w, &h, 0);
  bool ok = pixels != nullptr && LoadFromPixels(pixels, w, h, n, precise, transparent, smooth, xo, yo, keepAlpha);
  ReleasePNGReader();
  return ok;
}

bool CSprite::LoadFromJPEG(const uint8_t* data, uint32_t size, int32_t n, bool precise, bool transparent,
                           bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = LoadJPEGFromMemory(data, size, &w, &h, 0);
  if (pixels == nullptr) return false;
  bool ok = LoadFromPixels(pixels, w, h, n, precise, transparent, smooth, xo, yo, keepAlpha);
  MEM_FREE(pixels);
  return ok;
}

bool CSprite::LoadFromGIF(const uint8_t* data, uint32_t size, int32_t n, bool precise, bool transparent, bool smooth,
                          int32_t xo, int32_t yo, bool keepAlpha) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = LoadGIFFromMemory(data, size, &w, &h, 0);
  if (pixels == nullptr) return false;
  bool ok = LoadFromPixels(pixels, w, h, n, precise, transparent, smooth, xo, yo, keepAlpha);
  MEM_FREE(pixels);
  return ok;
}

bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t n, bool precise,
                             bool transparent, bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
  BitmapLoader* loader = CreateBitmapLoader(pixels, w, h);
  Free();
  this->transparent = transparent;
  this->smooth = smooth;
  IBitmap* image = loader != nullptr ? loader->GetBitmap(0) : nullptr;
  if (image == nullptr) {
    DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
  } else {
    // A frame narrower than one pixel has nothing to show: more frames than
    // the image is wide are cut to one per column.
    int32_t frames = n < 1 ? 1 : n;
    if (frames > w) frames = w;
    int32_t fw = w / frames, sw = fw, sh = h;
    bool standIn = GR_D3D_ClampToMaxTextureSize("sprite", &sw, &sh);
    CBitmap32* whole = standIn ? nullptr
                               : CBitmap32::FromTBitmapConverted(static_cast<TBitmap*>(image),
                                                                 keepAlpha ? false : transparent,
                                                                 keepAlpha ? false : smooth, keepAlpha ? 1 : 0);
    bitmaps = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*) * frames));
    for (int32_t i = 0; i < frames; ++i)
      bitmaps[i] = standIn ? CBitmap32::CreateFilled(sw, sh, GR_OVERSIZE_STAND_IN_COLOUR)
                           : CBitmap32::CopyRect(whole, i * fw, 0, fw, h);
    bitmapCount = frames;
    frameCount = frames;
    width = sw;
    height = sh;
    delete whole;
    delete image;
  }
  delete loader;
  xOrigin = xo;
  yOrigin = yo;
  bboxMode = 0;
  preload = true;
  this->precise = precise;
  InitTexture();
  InitLocalTPE();
  ComputeBoundingBox();
  CreatePreciseMasks();
  return true;
}

void CSprite::CreateFromBitmap(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t xo,
                               int32_t yo, bool keepAlpha) {
  Free();
  frameCount = 1;
  this->transparent = transparent;
  this->smooth = smooth;
  this->preload = preload;
  this->precise = precise;
  xOrigin = xo;
  yOrigin = yo;
  bboxMode = 0;
  bitmaps = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*)));
  bitmaps[0] = FirstFrameFrom(bitmap, transparent, smooth, keepAlpha, &width, &height);
  bitmapCount = 1;
  DebugConsole->Output("Init Texture\n");
  InitTexture();
  DebugConsole->Output("Init local TPE\n");
  InitLocalTPE();
  DebugConsole->Output("Compute Bounding Box\n");
  ComputeBoundingBox();
  DebugConsole->Output("Create Mask\n");
  CreatePreciseMasks();
  framesAppendable = true;
}

namespace {
// Room for one more element in a tracked array of count elements: doubled
// when its block is full, so frames added one by one are not quadratic.
template <typename T>
T* GrowForOne(T* items, int32_t count) {
  if (items != nullptr && size_t(MemoryManager::GetSize(items)) >= sizeof(T) * (size_t(count) + 1)) return items;
  size_t capacity = count < 4 ? 8 : size_t(count) * 2;
  return static_cast<T*>(MEM_REALLOC(items, sizeof(T) * capacity));
}
}  // namespace

bool CSprite::AddFrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha) {
  // Frames on asset-file pages have no bitmaps to add beside; the sprite must
  // be duplicated first.
  if (frameCount > 0 && bitmapCount < frameCount) return false;
  CBitmap32* frame = frameCount == 0 ? FirstFrameFrom(bitmap, transparent, smooth, keepAlpha, &width, &height)
                                      : FrameFrom(bitmap, transparent, smooth, keepAlpha);
  frame->Resize(width, height);
  if (AppendFrame(frame)) return true;
  FreePageEntries();
  bitmaps = GrowForOne(bitmaps, bitmapCount);
  bitmaps[bitmapCount++] = frame;
  frameCount = bitmapCount;
  InitTexture();
  InitLocalTPE();
  ComputeBoundingBox();
  CreatePreciseMasks();
  framesAppendable = kind == SPRITE_KIND_BITMAP;
  return true;
}

// The new frame's texture, page entry, box and mask, as rebuilding all of
// them would make them; false (nothing changed) when the sprite's state is
// not one a frame add left.
bool CSprite::AppendFrame(CBitmap32* frame) {
  if (!framesAppendable || kind != SPRITE_KIND_BITMAP || frameCount <= 0 || bitmapCount != frameCount ||
      textureCount != frameCount || !localEntries || localEntryCount != frameCount || pageEntries == nullptr)
    return false;
  bool masked = precise && transparent;
  if (masked ? maskCount != frameCount : maskCount != 0) return false;
  // The automatic box is the union of the frames' opaque bounds; it is one
  // only when some frame was measured, which the first frame tells cheaply.
  bool automatic = bboxMode == 0 && transparent;
  SBitmapRect* first = automatic && bitmaps[0] != nullptr ? bitmaps[0]->GetOpaqueBounds() : nullptr;
  if (automatic && first == nullptr) return false;
  MEM_FREE(first);

  int32_t n = frameCount;
  bitmaps = GrowForOne(bitmaps, n);
  bitmaps[n] = frame;
  textures = GrowForOne(textures, n);
  textures[n] = GR_Texture_CreateFromBitmap(frame);
  if (preload && textures[n] >= 0) GR_Texture_Preload(textures[n]);
  pageEntries = GrowForOne(pageEntries, n);
  TPAGE_ENTRY* t = static_cast<TPAGE_ENTRY*>(MEM_ALLOC(sizeof(TPAGE_ENTRY)));
  int16_t w = int16_t(frame->GetWidth()), h = int16_t(frame->GetHeight());
  t->Set(TPAGE_ENTRY::W, w);
  t->Set(TPAGE_ENTRY::H, h);
  t->Set(TPAGE_ENTRY::CROPW, w);
  t->Set(TPAGE_ENTRY::CROPH, h);
  t->Set(TPAGE_ENTRY::ORIGW, w);
  t->Set(TPAGE_ENTRY::ORIGH, h);
  t->Set(TPAGE_ENTRY::PAGE, int16_t(textures[n]));
  pageEntries[n] = t;
  bitmapCount = frameCount = textureCount = localEntryCount = n + 1;

  ComputeBoundingRadius();
  if (automatic) {
    if (SBitmapRect* rc = frame->GetOpaqueBounds()) {
      bboxLeft = std::min(bboxLeft, rc->left);
      bboxTop = std::min(bboxTop, rc->top);
      bboxRight = std::max(bboxRight, rc->right);
      bboxBottom = std::max(bboxBottom, rc->bottom);
      MEM_FREE(rc);
    }
  } else if (bboxMode != 2) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
  }
  if (masked) {
    masks = GrowForOne(masks, n);
    masks[n].size = width * height;
    masks[n].bytes = static_cast<uint8_t*>(MEM_ALLOC(masks[n].size > 0 ? masks[n].size : 1));
    CreateMask(nullptr, &masks[n], frame, 0, 0);
    maskCount = n + 1;
    hasMasks = true;
  }
  return true;
}

void CSprite::Assign(const CSprite* source) {
  if (source == nullptr || source->kind != SPRITE_KIND_BITMAP || source == this) return;
  Free();
  width = source->width;
  height = source->height;
  bboxLeft = source->bboxLeft;
  bboxTop = source->bboxTop;
  bboxRight = source->bboxRight;
  bboxBottom = source->bboxBottom;
  transparent = source->transparent;
  smooth = source->smooth;
  preload = source->preload;
  bboxMode = source->bboxMode;
  precise = source->precise;
  xOrigin = source->xOrigin;
  yOrigin = source->yOrigin;
  frameCount = source->frameCount;
  boundingRadius = source->boundingRadius;
  if (source->DrawsFromAssetEntries()) {
    // Asset-file entries live as long as the file: share the list's entries.
    pageEntries = static_cast<TPAGE_ENTRY**>(MEM_ALLOC(sizeof(TPAGE_ENTRY*) * (frameCount > 0 ? frameCount : 1)));
    memcpy(pageEntries, source->pageEntries, sizeof(TPAGE_ENTRY*) * frameCount);
  }
  if (source->bitmapCount > 0) {
    bitmaps = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*) * source->bitmapCount));
    for (int32_t i = 0; i < source->bitmapCount; ++i)
      bitmaps[i] = source->bitmaps[i] != nullptr ? CBitmap32::CopyFrom(source->bitmaps[i]) : nullptr;
    bitmapCount = source->bitmapCount;
  }
  InitTexture();
  if (!source->DrawsFromAssetEntries()) InitLocalTPE();
  CreatePreciseMasks();
}

bool CSprite::ReadBackFrames() {
  if (kind != SPRITE_KIND_BITMAP || pageEntries == nullptr || frameCount <= 0) return false;
  for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
  MEM_FREE(bitmaps);
  bitmaps = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*) * frameCount));
  bitmapCount = 0;
  // A frame that cannot be read leaves the sprite without bitmaps, as before.
  auto fail = [this]() {
    for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
    MEM_FREE(bitmaps);
    bitmaps = nullptr;
    bitmapCount = 0;
    return false;
  };
  for (int32_t f = 0; f < frameCount; ++f) {
    const TPAGE_ENTRY* e = pageEntries[f];
    if (e == nullptr) return fail();
    int32_t w = e->Get(TPAGE_ENTRY::W), h = e->Get(TPAGE_ENTRY::H);
    int32_t ow = e->Get(TPAGE_ENTRY::ORIGW), oh = e->Get(TPAGE_ENTRY::ORIGH);
    int32_t tx = e->Get(TPAGE_ENTRY::XOFFSET), ty = e->Get(TPAGE_ENTRY::YOFFSET);
    if (w <= 0 || h <= 0 || ow <= 0 || oh <= 0 || tx < 0 || ty < 0) return fail();
    uint32_t* read =
        GR_Texture_ReadPixels(GR_Texture_Get(e->Get(TPAGE_ENTRY::PAGE)), e->Get(TPAGE_ENTRY::X), e->Get(TPAGE_ENTRY::Y), w, h);
    if (read == nullptr) return fail();
    uint32_t* full = static_cast<uint32_t*>(MEM_ALLOC(size_t(ow) * oh * 4));
    memset(full, 0, size_t(ow) * oh * 4);
    // The cropped image sits at its target offset; parts beyond the original size are dropped.
    int32_t cw = tx + w > ow ? ow - tx : w, ch = ty + h > oh ? oh - ty : h;
    for (int32_t y = 0; y < ch; ++y) memcpy(full + size_t(ty + y) * ow + tx, read + size_t(y) * w, size_t(cw > 0 ? cw : 0) * 4);
    MEM_FREE(read);
    BitmapLoader* loader = CreateBitmapLoader(full, ow, oh);
    MEM_FREE(full);
    IBitmap* image = loader != nullptr ? loader->GetBitmap(0) : nullptr;
    if (image == nullptr) {
      delete loader;
      return fail();
    }
    bitmaps[bitmapCount++] = new CBitmap32(image, false, false);
    delete image;
    delete loader;
  }
  return true;
}

void CSprite::Merge(const CSprite* source) {
  if (source == nullptr) return;
  if (frameCount == 0) {
    width = source->width;
    height = source->height;
  }
  bool refused = false;
  if (bitmapCount == 0) {
    Error_Report("sprite_merge() requires the destination sprite to have been duplicated", false);
    refused = true;
  }
  if (source->bitmapCount == 0) {
    Error_Report("sprite_merge() requires the source sprite to have been duplicated", false);
    refused = true;
  }
  if (refused) return;
  // Copied first: a sprite merged with itself copies the frames it had.
  int32_t added = source->bitmapCount;
  CBitmap32** copies = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*) * size_t(added)));
  for (int32_t i = 0; i < added; ++i) {
    copies[i] = CBitmap32::CopyFrom(source->bitmaps[i]);
    copies[i]->Resize(width, height);
  }
  // Only the new frames' textures, entries and masks where the state allows,
  // so merging frames in one at a time is not quadratic.
  int32_t appended = 0;
  while (appended < added && AppendFrame(copies[appended])) ++appended;
  if (appended < added) {
    for (int32_t i = appended; i < added; ++i) {
      bitmaps = GrowForOne(bitmaps, bitmapCount);
      bitmaps[bitmapCount++] = copies[i];
    }
    frameCount = bitmapCount;
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreatePreciseMasks();
    framesAppendable = kind == SPRITE_KIND_BITMAP;
  }
  MEM_FREE(copies);
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (source == nullptr || source->frameCount <= 0) return;
  if (DrawsFromAssetEntries() || bitmapCount == 0) {
    Error_Report("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source->DrawsFromAssetEntries() || source->bitmapCount == 0) {
    Error_Report("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
    return;
  }
  for (int32_t i = 0; i < bitmapCount; ++i) {
    const CBitmap32* from = source->bitmaps[i % source->bitmapCount];
    if (bitmaps[i] != nullptr && from != nullptr) bitmaps[i]->SetAlphaFromBitmap(from);
  }
  // The box and masks still tell the old pixels: the next frame add rebuilds them.
  framesAppendable = false;
  InitTexture();
  InitLocalTPE();
}
