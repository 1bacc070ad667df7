/*
 * Holds one background image and draws it from one of two places: a page entry inside the loaded
 * file image, or a bitmap owned here with a texture slot made from it. The draw methods prefer the
 * page entry and turn to the slot when that pointer is null. File data runs from LoadFromFile
 * through DecodeImage and LoadFromPixels to CreateFromBitmap, which replaces the old content.
 * Release clears size and flags, so a method that uses it sets them afterwards, and one that
 * installs or changes the bitmap finishes with InitTexture so that the slot matches the pixels.
 */
#include "Files/Background/Background_Class.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/IO/LoadSave.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Runner/Runner_FormCheck.h"

namespace {
constexpr float kDegToRad = 3.1415927410125732f / 180.0f;
}  // namespace

// The slot starts at -1 because 0 counts as a real slot in FreeTexture and InitTexture.
CBackground::CBackground()
    : width(0), height(0), transparent(false), smooth(false), preload(false), textureSlot(-1), bitmap(nullptr),
      pageEntry(nullptr) {}

CBackground::~CBackground() { Release(); }

// Brings the object back to its constructed state. The bitmap is owned and deleted; pageEntry is
// merely dropped, because it points into the file image.
void CBackground::Release() {
  FreeTexture();
  delete bitmap;
  bitmap = nullptr;
  pageEntry = nullptr;
  width = height = 0;
  transparent = smooth = preload = false;
}

bool CBackground::LoadFromChunk(const uint8_t* base, uint32_t length, uint32_t offset) {
  Release();
  // Subtracting after the first test keeps the unsigned arithmetic from wrapping, which offset +
  // 20 could do. With length 100, offset 80 leaves exactly 20 bytes and passes, while offset 84
  // leaves 16 and is refused.
  if (offset >= length || length - offset < 20) {
    DebugConsole->Output("Background entry at %u refused: the entry does not fit in the file\n", offset);
    return false;
  }
  const uint8_t* e = base + offset;
  transparent = Form_ReadU32(e + 4) != 0;
  smooth = Form_ReadU32(e + 8) != 0;
  preload = Form_ReadU32(e + 12) != 0;
  // Zero means the entry has no page entry: the load still succeeds, with size 0 x 0 and nothing
  // to draw from.
  uint32_t at = Form_ReadU32(e + 16);
  if (at != 0) {
    if (at >= length || length - at < sizeof(TPAGE_ENTRY)) {
      DebugConsole->Output("Background entry at %u refused: its page entry lies outside the file\n", offset);
      return false;
    }
    // Points into the file image instead of copying, so that buffer must outlive this background
    // and any other that received the pointer through Assign.
    pageEntry = reinterpret_cast<TPAGE_ENTRY*>(const_cast<uint8_t*>(base) + at);
    width = pageEntry->Get(TPAGE_ENTRY::ORIGW);
    height = pageEntry->Get(TPAGE_ENTRY::ORIGH);
  }
  return true;
}

void CBackground::SetBitmap(CBitmap32* image) {
  // The old bitmap is deleted here, so the one passed in must not be the one already held. The
  // flags are cleared too, so the new texture is not preloaded.
  Release();
  bitmap = image;
  if (image != nullptr) {
    width = image->GetWidth();
    height = image->GetHeight();
  }
  InitTexture();
}

// Can be called repeatedly, since the old slot is given back first. A background drawn from its
// page entry has no bitmap and ends with slot -1.
void CBackground::InitTexture() {
  FreeTexture();
  textureSlot = bitmap != nullptr ? GR_Texture_CreateFromBitmap(bitmap) : -1;
  if (preload && textureSlot >= 0) GR_Texture_Preload(textureSlot);
}

void CBackground::FreeTexture() {
  if (textureSlot >= 0) GR_Texture_Free(textureSlot);
  // Resetting the slot makes a second call harmless, such as the one Release makes after
  // Background_Free has already freed the texture.
  textureSlot = -1;
}

int64_t CBackground::GetTexture() const {
  return pageEntry != nullptr ? GR_PageEntry_Handle(pageEntry) : int64_t(textureSlot);
}

bool CBackground::Draw(float x, float y) {
  return pageEntry != nullptr ? GR_PageEntry_Draw(pageEntry, x, y) : GR_Texture_Draw(textureSlot, x, y);
}

bool CBackground::DrawExt(float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
  // The graphics calls get radians: 90 degrees becomes about 1.5708.
  float a = angle * kDegToRad;
  return pageEntry != nullptr ? GR_PageEntry_DrawExt(pageEntry, 0, 0, x, y, xs, ys, a, colour, alpha)
                              : GR_Texture_DrawExt(textureSlot, 0, 0, x, y, xs, ys, a, colour, alpha);
}

bool CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
  // Guards the divisions below and refuses empty or negative targets. An image 100 wide drawn with
  // w = 200 gets an x scale of 2.0.
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return false;
  return DrawExt(x, y, w / float(width), h / float(height), 0, colour, alpha);
}

bool CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xs, float ys,
                           uint32_t colour, float alpha) {
  return pageEntry != nullptr ? GR_PageEntry_DrawPart(pageEntry, left, top, w, h, x, y, xs, ys, 0, colour, alpha)
                              : GR_Texture_DrawPart(textureSlot, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
}

bool CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  float a = angle * kDegToRad;
  return pageEntry != nullptr
             ? GR_PageEntry_DrawGeneral(pageEntry, left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha)
             : GR_Texture_DrawGeneral(textureSlot, left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  return pageEntry != nullptr ? GR_PageEntry_DrawTiled(pageEntry, 0, 0, x, y, xs, ys, htiled, vtiled, areaLeft,
                                                       areaTop, areaWidth, areaHeight, colour, alpha)
                              : GR_Texture_DrawTiled(textureSlot, 0, 0, x, y, xs, ys, htiled, vtiled, areaLeft,
                                                     areaTop, areaWidth, areaHeight, colour, alpha);
}

namespace {
bool SizeFits(int32_t w, int32_t h) {
  int32_t limit = GR_D3D_GetMaxTextureSize();
  return w <= limit && h <= limit;
}
}  // namespace

// A new bitmap of w x h that make() fills; a size past the texture limit is
// refused with a log line.
template <typename Make>
bool CBackground::CreateSized(int32_t w, int32_t h, bool preloadFlag, Make make) {
  // Runs before the size check, so a refused size also leaves the background empty.
  Release();
  if (!SizeFits(w, h)) {
    DebugConsole->Output("Error creating background: %d x %d exceeds the maximum texture size of %d\n", w, h,
                         GR_D3D_GetMaxTextureSize());
    return false;
  }
  preload = preloadFlag;
  width = w;
  height = h;
  bitmap = make();
  InitTexture();
  return true;
}

bool CBackground::CreateFilled(int32_t w, int32_t h, uint32_t colour, bool preloadFlag) {
  // Capturing by reference is fine because CreateSized runs the lambda before it returns.
  return CreateSized(w, h, preloadFlag, [&] { return CBitmap32::CreateFilled(w, h, colour); });
}

bool CBackground::CreateGradient(int32_t w, int32_t h, uint32_t c1, uint32_t c2, int32_t kind, bool preloadFlag) {
  return CreateSized(w, h, preloadFlag, [&] { return CBitmap32::CreateGradient(w, h, c1, c2, kind); });
}

// The image stays the caller's; LoadFromPixels deletes it after this call. With keepAlpha the
// CBitmap32 constructor does the conversion, otherwise FromTBitmap does.
void CBackground::CreateFromBitmap(TBitmap* image, bool transparentFlag, bool smoothFlag, bool preloadFlag,
                                   bool keepAlpha) {
  Release();
  transparent = transparentFlag;
  smooth = smoothFlag;
  preload = preloadFlag;
  // Set before the clamp, which works on these two fields in place, so an oversized image ends up
  // with the reduced size in both the fields and its replacement bitmap.
  width = image->GetWidth();
  height = image->GetHeight();
  // The stand-in is made as it shows: a trip through a TBitmap would swap red
  // and blue, and removing its background colour would leave nothing.
  if (GR_D3D_ClampToMaxTextureSize("background", &width, &height))
    bitmap = CBitmap32::CreateFilled(width, height, GR_OVERSIZE_STAND_IN_COLOUR);
  else
    bitmap = keepAlpha ? new CBitmap32(image, transparent, smooth) : CBitmap32::FromTBitmap(image, transparent, smooth);
  InitTexture();
}

// Wraps the raw pixels in a TBitmap for CreateFromBitmap. When no loader or image comes back, the
// answer is false and the current content is untouched. The pixels remain the caller's to free.
bool CBackground::LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool transparentFlag, bool smoothFlag,
                                 bool preloadFlag, bool keepAlpha) {
  BitmapLoader* loader = CreateBitmapLoader(pixels, w, h);
  IBitmap* image = loader != nullptr ? loader->GetBitmap(0) : nullptr;
  if (image != nullptr)
    CreateFromBitmap(static_cast<TBitmap*>(image), transparentFlag, smoothFlag, preloadFlag, keepAlpha);
  delete image;
  delete loader;
  return image != nullptr;
}

bool CBackground::DecodeImage(const char* fileName, const uint8_t* data, uint32_t size, bool transparentFlag,
                              bool smoothFlag, bool preloadFlag, bool keepAlpha) {
  int32_t w = 0, h = 0;
  bool ok = false;
  // The format is taken from the data, not from fileName, which serves for the log line alone. The
  // old image survives a failed decode because Release is not reached until CreateFromBitmap.
  EImageFormat format = Image_Sniff(data, size);
  // Backgrounds come from PNG, JPEG or GIF only.
  if (format == IMAGE_FORMAT_PNG || format == IMAGE_FORMAT_JPEG || format == IMAGE_FORMAT_GIF) {
    uint32_t* px = Image_DecodeToBlock(data, size, &w, &h);
    ok = px != nullptr && LoadFromPixels(px, w, h, transparentFlag, smoothFlag, preloadFlag, keepAlpha);
    MEM_FREE(px);
  }
  if (!ok) DebugConsole->Output("Failed to decode background data in %s\n", fileName);
  return ok;
}

bool CBackground::LoadFromFile(const char* name, bool transparentFlag, bool smoothFlag, bool preloadFlag,
                               bool keepAlpha) {
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadFile(name, &size);
  FreeTexture();
  // The size test precedes the cast because a negative size would turn into a huge unsigned one:
  // -1 would become 4294967295.
  bool ok = data != nullptr && size > 0 &&
            DecodeImage(name, data, uint32_t(size), transparentFlag, smoothFlag, preloadFlag, keepAlpha);
  MEM_FREE(data);
  return ok;
}

void CBackground::Assign(const CBackground* source) {
  // Assigning to itself has to stop here, since Release would destroy the content about to be
  // copied.
  if (source == nullptr || source == this) return;
  Release();
  width = source->width;
  height = source->height;
  transparent = source->transparent;
  smooth = source->smooth;
  preload = source->preload;
  // The page entry is shared, as neither side owns it, while the bitmap below is duplicated and
  // gets its own slot, so each background can free what it holds.
  pageEntry = source->pageEntry;
  if (source->bitmap != nullptr) bitmap = CBitmap32::CopyFrom(source->bitmap);
  InitTexture();
}

bool CBackground::ReadBackFromPage() {
  // Applies just to a background that still draws from its page; one with its own bitmap gets
  // false and stays as it is.
  if (bitmap != nullptr || pageEntry == nullptr) return false;
  int32_t w = pageEntry->Get(TPAGE_ENTRY::W), h = pageEntry->Get(TPAGE_ENTRY::H);
  if (w <= 0 || h <= 0) return false;
  uint32_t* read = GR_Texture_ReadPixels(GR_Texture_Get(pageEntry->Get(TPAGE_ENTRY::PAGE)),
                                         pageEntry->Get(TPAGE_ENTRY::X), pageEntry->Get(TPAGE_ENTRY::Y), w, h);
  if (read == nullptr) return false;
  BitmapLoader* loader = CreateBitmapLoader(read, w, h);
  MEM_FREE(read);
  IBitmap* image = loader != nullptr ? loader->GetBitmap(0) : nullptr;
  if (image != nullptr) {
    bitmap = new CBitmap32(image, false, false);
    // Clearing the pointer switches drawing over to the new slot. This happens once the bitmap
    // exists, so a failed read leaves the background drawing from the page.
    pageEntry = nullptr;
    InitTexture();
  }
  delete image;
  delete loader;
  return bitmap != nullptr;
}

void CBackground::SetAlphaFrom(const CBackground* other) {
  // A background loaded from a page entry has no bitmap until ReadBackFromPage makes one, which
  // Background_Duplicate does for its copy.
  if (other == nullptr || bitmap == nullptr || other->bitmap == nullptr) {
    DebugConsole->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  bitmap->SetAlphaFromBitmap(other->bitmap);
  // The texture was made from the pixels before the alpha change, so it has to be rebuilt.
  InitTexture();
}
