#include "Files/Background/Background_Class.h"

#include "Files/Debug/Debug_Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"

namespace {
constexpr float kDegToRad = 3.1415927410125732f / 180.0f;

inline uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

CBackground::CBackground()
    : width(0), height(0), transparent(false), smooth(false), preload(false), textureSlot(-1), bitmap(nullptr),
      pageEntry(nullptr) {}

CBackground::~CBackground() { Release(); }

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
  if (offset >= length || length - offset < 20) {
    DebugConsole->Output("Background entry at %u refused: the entry does not fit in the file\n", offset);
    return false;
  }
  const uint8_t* e = base + offset;
  transparent = ReadU32(e + 4) != 0;
  smooth = ReadU32(e + 8) != 0;
  preload = ReadU32(e + 12) != 0;
  uint32_t at = ReadU32(e + 16);
  if (at != 0) {
    if (at >= length || length - at < sizeof(TPAGE_ENTRY)) {
      DebugConsole->Output("Background entry at %u refused: its page entry lies outside the file\n", offset);
      return false;
    }
    pageEntry = reinterpret_cast<TPAGE_ENTRY*>(const_cast<uint8_t*>(base) + at);
    width = pageEntry->Get(TPAGE_ENTRY::ORIGW);
    height = pageEntry->Get(TPAGE_ENTRY::ORIGH);
  }
  return true;
}

void CBackground::SetBitmap(CBitmap32* image) {
  Release();
  bitmap = image;
  if (image != nullptr) {
    width = image->GetWidth();
    height = image->GetHeight();
  }
  InitTexture();
}

void CBackground::InitTexture() {
  FreeTexture();
  textureSlot = bitmap != nullptr ? GR_Texture_CreateFromBitmap(bitmap) : -1;
  if (preload && textureSlot >= 0) GR_Texture_Preload(textureSlot);
}

void CBackground::FreeTexture() {
  if (textureSlot >= 0) GR_Texture_Free(textureSlot);
  textureSlot = -1;
}

int64_t CBackground::GetTexture() const {
  return pageEntry != nullptr ? GR_PageEntry_Handle(pageEntry) : int64_t(textureSlot);
}

bool CBackground::Draw(float x, float y) {
  return pageEntry != nullptr ? GR_PageEntry_Draw(pageEntry, x, y) : GR_Texture_Draw(textureSlot, x, y);
}

bool CBackground::DrawExt(float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
  float a = angle * kDegToRad;
  return pageEntry != nullptr ? GR_PageEntry_DrawExt(pageEntry, 0, 0, x, y, xs, ys, a, colour, alpha)
                              : GR_Texture_DrawExt(textureSlot, 0, 0, x, y, xs, ys, a, colour, alpha);
}

bool CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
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
