// Texture slots: the small integer ids that sprites, backgrounds, fonts,
// surfaces and scripts hold for a texture, each owning one texture record;
// and the quad emitters that draw a slot or a texture-page entry through
// the batcher.
#pragma once
#include <cstdint>

struct STexture;
class CBitmap32;

struct STextureSlot {
  STexture* texture;
  int16_t width, height;
  float texelWidth, texelHeight;
  uint8_t inUse;
};

// A texture-page entry as the asset file stores it: eleven little-endian
// 16-bit fields, read in place (entries live in the writable file image).
struct TPAGE_ENTRY {
  uint8_t bytes[22];
  enum Field { X, Y, W, H, XOFFSET, YOFFSET, CROPW, CROPH, ORIGW, ORIGH, PAGE };
  int16_t Get(Field f) const { return int16_t(uint16_t(bytes[2 * f] | bytes[2 * f + 1] << 8)); }
  void Set(Field f, int16_t v) {
    bytes[2 * f] = uint8_t(uint16_t(v));
    bytes[2 * f + 1] = uint8_t(uint16_t(v) >> 8);
  }
};
static_assert(sizeof(TPAGE_ENTRY) == 22, "page entry layout");

// Slots are numbered 0 to GR_TEXTURE_SLOT_LIMIT - 1: a page entry names its
// texture in 16 bits, so no slot is made past the ones it can name.
constexpr int32_t GR_TEXTURE_SLOT_LIMIT = 32768;

int32_t GR_Texture_AllocSlot();
int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget);
int32_t GR_Texture_CreateFromRecord(STexture* record, int32_t width, int32_t height);
int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, uint8_t* data, uint32_t size);
// The texture maker of the asset reader: texture pages become slots.
int32_t GR_Texture_CreateFromPage(const uint8_t* data, uint32_t size, int32_t flags);
int32_t GR_Texture_CreateFromBitmap(CBitmap32* bitmap);
int32_t GR_Texture_CreateAlphaTexture(int32_t width, int32_t height, const uint8_t* coverage);
bool GR_Texture_Exists(int32_t id);
STexture* GR_Texture_Get(int32_t id);
const STextureSlot* GR_Texture_GetSlot(int32_t id);
int32_t GR_Texture_Count();
void GR_Texture_Free(int32_t id);
void GR_Texture_FreeAll();
void GR_Texture_EmptyTable();
float GR_Texture_GetUExtent(int32_t id);
float GR_Texture_GetVExtent(int32_t id);
void GR_Texture_Preload(int32_t id);
void GR_Texture_SetPriority(int32_t id, int32_t priority);
void GR_Texture_FlushAll();
// Installs GR_Texture_CreateFromPage as the asset reader's texture maker.
void GR_Texture_InstallPageLoader();

// The corner-id option of shaders (shader_enable_corner_id).
extern bool g_CornerIds;

bool GR_Texture_Draw(int32_t id, float x, float y);
bool GR_Texture_DrawExt(int32_t id, float xo, float yo, float x, float y, float xs, float ys, float angle,
                        uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                            float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool GR_Texture_DrawTiled(int32_t id, float xo, float yo, float x, float y, float xs, float ys, bool htiled,
                          bool vtiled, float areaX, float areaY, float areaW, float areaH, uint32_t colour,
                          float alpha);
bool GR_PageEntry_Draw(TPAGE_ENTRY* entry, float x, float y);
bool GR_PageEntry_DrawPos(TPAGE_ENTRY* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                          float y4, uint32_t colour, float alpha);
bool GR_PageEntry_DrawExt(TPAGE_ENTRY* entry, float xo, float yo, float x, float y, float xs, float ys, float angle,
                          uint32_t colour, float alpha);
bool GR_PageEntry_DrawPart(TPAGE_ENTRY* entry, float left, float top, float width, float height, float x, float y,
                           float xs, float ys, float angle, uint32_t colour, float alpha);
bool GR_PageEntry_DrawGeneral(TPAGE_ENTRY* entry, float left, float top, float width, float height, float x, float y,
                              float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha);
bool GR_PageEntry_DrawTiled(TPAGE_ENTRY* entry, float xo, float yo, float x, float y, float xs, float ys, bool htiled,
                            bool vtiled, float, float, float, float, uint32_t colour, float alpha);
