#include "Files/Font/Font_Main.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstdio>
#include <cstring>

#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Class.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {
CFontLC** g_Fonts = nullptr;
char** g_Names = nullptr;
int32_t g_Count = 0, g_Capacity = 0;
uint16_t g_CodeMap[256];
bool g_HasCodeMap = false;

void Reserve(int32_t n) {
  g_Fonts = static_cast<CFontLC**>(MEM_REALLOC(g_Fonts, sizeof(CFontLC*) * n));
  g_Names = static_cast<char**>(MEM_REALLOC(g_Names, sizeof(char*) * n));
  for (int32_t i = g_Capacity; i < n; ++i) {
    g_Fonts[i] = nullptr;
    g_Names[i] = nullptr;
  }
  g_Capacity = n;
}

int32_t Append(CFontLC* font) {
  if (g_Count == g_Capacity) Reserve(g_Count + 5);
  int32_t i = g_Count++;
  char buf[32];
  snprintf(buf, sizeof buf, "__newfont%d", i);
  g_Names[i] = String_Dup(buf);
  g_Fonts[i] = font;
  return i;
}

bool LoadFONT(const uint8_t* payload, uint32_t length, uint8_t* base) {
  return Font_Load(payload, length, base, Form_State().length);
}
}  // namespace

FT_LibraryRec_* Font_FreeTypeLibrary() {
  static FT_Library library = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    FT_Error e = FT_Init_FreeType(&library);
    if (e != 0) {
      DebugConsole->Output("Error while initialising FreeType %d\n", e);
      library = nullptr;
    }
  }
  return library;
}

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  return Append(new CFontLC(fileName, size, bold, italic, first, last));
}

STARTUP_CODE void Font_Init() {
  for (int32_t i = 0; i < g_Count; ++i) {
    delete g_Fonts[i];
    MEM_FREE(g_Names[i]);
  }
  MEM_FREE(g_Fonts);
  MEM_FREE(g_Names);
  g_Fonts = nullptr;
  g_Names = nullptr;
  g_Count = g_Capacity = 0;
  g_HasCodeMap = false;
}

bool Font_Load(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength) {
  if (length < 4 + 512 || Form_ReadU32(payload) > (length - 4 - 512) / 4) {
    DebugConsole->Output("FONT chunk refused: its entry table and code map do not fit in %u bytes\n", length);
    return false;
  }
  uint32_t count = Form_ReadU32(payload);
  Font_Init();
  const uint8_t* map = payload + length - 512;
  for (int32_t c = 0; c < 256; ++c) g_CodeMap[c] = uint16_t(map[2 * c] | map[2 * c + 1] << 8);
  g_HasCodeMap = true;
  if (count > 0) Reserve(int32_t(count));
  g_Count = int32_t(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Form_ReadU32(payload + 4 + 4 * i);
    if (off == 0) continue;
    CFontLC* f = new CFontLC();
    if (!f->LoadFromChunk(base, baseLength, off)) {
      delete f;
      return false;
    }
    const char* text = FormCheck_TextAt(base, baseLength, Form_ReadU32(base + off));
    if (text == nullptr) text = "";
    g_Names[i] = String_Dup(text);
    g_Fonts[i] = f;
  }
  return true;
}

bool Font_Exists(int32_t index) { return index >= 0 && index < g_Count && g_Fonts[index] != nullptr; }

CFontLC* Font_Get(int32_t index) { return index >= 0 && index < g_Count ? g_Fonts[index] : nullptr; }

const char* Font_GetName(int32_t index) {
  if (!Font_Exists(index) || g_Names[index] == nullptr) return "<undefined>";
  return g_Names[index];
}

int32_t Font_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Count; ++i)
    if (g_Fonts[i] != nullptr && g_Names[i] != nullptr && strcmp(g_Names[i], name) == 0) return i;
  return -1;
}

int32_t Font_Count() { return g_Count; }

namespace {
// The characters of a sprite font made from `first`: frame k is character
// first + k, through the code map where `mapped` and the map has an entry.
// Fonts hold 16-bit characters: one outside 1..65535 (0 would end the text)
// is U+FFFF, which no text draws, never a character wrapped into range.
char* SpriteFontText(const CSprite* s, int32_t first, bool mapped) {
  int32_t frames = s->frameCount < 65536 ? s->frameCount : 65536;
  if (frames < 0) frames = 0;
  char* text = static_cast<char*>(MEM_ALLOC_RAW(uint32_t(frames) * 3 + 1));
  char* p = text;
  for (int32_t k = 0; k < frames; ++k) {
    int64_t c = int64_t(first) + k;
    if (mapped && g_HasCodeMap && c >= 0 && c < 256) c = g_CodeMap[c];
    UTF8_Encode(&p, c > 0 && c < 0x10000 ? uint16_t(c) : 0xFFFF);
  }
  *p = 0;
  return text;
}
}  // namespace

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr) return -1;
  char* text = SpriteFontText(s, first, true);
  int32_t index = Append(new CFontLC(sprite, text, proportional, separation));
  MEM_FREE(text);
  return index;
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  if (!Sprite_Exists(sprite)) return -1;
  return Append(new CFontLC(sprite, characters, proportional, separation));
}

bool Font_Delete(int32_t index) {
  if (!Font_Exists(index)) return false;
  delete g_Fonts[index];
  g_Fonts[index] = nullptr;
  MEM_FREE(g_Names[index]);
  g_Names[index] = nullptr;
  return true;
}

void Font_InitTextures() {}

void Font_FreeTextures() {
  for (int32_t i = 0; i < g_Count; ++i)
    if (g_Fonts[i] != nullptr) g_Fonts[i]->FreeTexture();
}

STARTUP_CODE void Font_Free() {
  Font_FreeTextures();
  Font_Init();
}

STARTUP_CODE void Font_InstallLoader() {
  Chunk_SetLoader("FONT", LoadFONT);
  Chunk_SetReset(eReset_Font, Font_Init);
}

namespace {
// The slot keeps its name; the font it held goes.
bool ReplaceAt(int32_t index, CFontLC* font) {
  delete g_Fonts[index];
  g_Fonts[index] = font;
  return true;
}
}  // namespace

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
  if (index < 0 || index >= g_Count) return false;
  return ReplaceAt(index, new CFontLC(fileName, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  CSprite* s = Sprite_Get(sprite);
  if (index < 0 || index >= g_Count || s == nullptr) return false;
  // Unlike Font_AddSprite, characters are first + k themselves, without the code map.
  char* text = SpriteFontText(s, first, false);
  bool ok = ReplaceAt(index, new CFontLC(sprite, text, proportional, separation));
  MEM_FREE(text);
  return ok;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  if (index < 0 || index >= g_Count || !Sprite_Exists(sprite)) return false;
  return ReplaceAt(index, new CFontLC(sprite, characters != nullptr ? characters : "", proportional, separation));
}
