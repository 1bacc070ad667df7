/*
 * Holds the fonts of the program in a table of named slots and fills it from the FONT chunk or
 * from calls made while running. Font_InstallLoader hooks the chunk reader and the reset into the
 * asset loader; Font_Load then empties the table, reads the code map and puts each entry at its
 * own index. The add functions append a slot, while the replace functions swap the font inside
 * one. Sprite fonts made from a first character share a helper that writes their characters as
 * UTF-8 text, using the code map kept from the chunk where asked.
 */
#include "Files/Font/Font_Main.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstring>

#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Class.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/NamedSlots.h"

namespace {
// Fonts and their names. A font replaced into a deleted index has no name.
CNamedSlots<CFontLC> g_Slots;
// Meaningful only while g_HasCodeMap is true; Font_Init drops the flag and leaves the old entries
// in place.
uint16_t g_CodeMap[256];
bool g_HasCodeMap = false;

// Fonts added this way share one name, so Font_Find cannot tell them apart; callers keep the
// returned index.
int32_t Append(CFontLC* font) { return g_Slots.Append(font, "__newfont"); }

// Fits Font_Load to the loader's signature, which carries no length for base; that length comes
// from the form state.
bool LoadFONT(const uint8_t* payload, uint32_t length, uint8_t* base) {
  return Font_Load(payload, length, base, Form_State().length);
}
}  // namespace

FT_LibraryRec_* Font_FreeTypeLibrary() {
  static FT_Library library = nullptr;
  static bool tried = false;
  if (!tried) {
    // Set before the attempt, so a failed start is logged once and not repeated; later calls
    // return null.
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
  g_Slots.FreeAll();
  g_HasCodeMap = false;
}

bool Font_Load(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength) {
  // The length is tested first, since the count can only be read if it is there. Dividing keeps a
  // huge count from wrapping: 0x40000001 * 4 would be 4 in 32 bits. A chunk of 524 bytes leaves 8
  // for offsets, so at most 2 entries.
  if (length < 4 + 512 || Form_ReadU32(payload) > (length - 4 - 512) / 4) {
    DebugConsole->Output("FONT chunk refused: its entry table and code map do not fit in %u bytes\n", length);
    return false;
  }
  uint32_t count = Form_ReadU32(payload);
  // Comes after the check, so a refused chunk leaves the present table alone, and before the map
  // is read, because it clears g_HasCodeMap.
  Font_Init();
  const uint8_t* map = payload + length - 512;
  // Entries are little-endian: the bytes 0x41 0x01 give 0x0141.
  for (int32_t c = 0; c < 256; ++c) g_CodeMap[c] = uint16_t(map[2 * c] | map[2 * c + 1] << 8);
  g_HasCodeMap = true;
  g_Slots.Resize(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = Form_ReadU32(payload + 4 + 4 * i);
    // The slot stays empty but keeps its number, so later fonts are still found at the index the
    // chunk gave them.
    if (off == 0) continue;
    CFontLC* f = new CFontLC();
    if (!f->LoadFromChunk(base, baseLength, off)) {
      delete f;
      // Fonts stored before the damaged entry remain in the table, as does the code map.
      return false;
    }
    // The first word of an entry is the offset of its name. It is read only after LoadFromChunk
    // has accepted the entry.
    const char* text = FormCheck_TextAt(base, baseLength, Form_ReadU32(base + off));
    if (text == nullptr) text = "";
    g_Slots.Put(int32_t(i), f, text);
  }
  return true;
}

bool Font_Exists(int32_t index) { return g_Slots.Exists(index); }

CFontLC* Font_Get(int32_t index) { return g_Slots.Get(index); }

const char* Font_GetName(int32_t index) {
  const char* name = g_Slots.Name(index);
  return name != nullptr ? name : "<undefined>";
}

int32_t Font_Find(const char* name) { return g_Slots.Find(name); }

int32_t Font_Count() { return g_Slots.Count(); }

namespace {
// The characters of a sprite font made from `first`: frame k is character
// first + k, through the code map where `mapped` and the map has an entry.
// Fonts hold 16-bit characters: one outside 1..65535 (0 would end the text)
// is U+FFFF, which no text draws, never a character wrapped into range.
char* SpriteFontText(const CSprite* s, int32_t first, bool mapped) {
  int32_t frames = s->frameCount < 65536 ? s->frameCount : 65536;
  if (frames < 0) frames = 0;
  // A 16-bit character takes at most 3 bytes in UTF-8, and one more byte ends the text: 65536
  // frames need 196609 bytes.
  char* text = static_cast<char*>(MEM_ALLOC_RAW(uint32_t(frames) * 3 + 1));
  char* p = text;
  for (int32_t k = 0; k < frames; ++k) {
    // Summed in 64 bits, as first + k could pass the int32_t range. With first = 65535, frame 1
    // gives 65536 and is written as U+FFFF.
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
  // The text is a temporary that lives just until the font has been constructed.
  MEM_FREE(text);
  return index;
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  if (!Sprite_Exists(sprite)) return -1;
  return Append(new CFontLC(sprite, characters, proportional, separation));
}

// A deleted or empty index gives false here, while the replace functions test the range alone and
// can fill such a slot again.
bool Font_Delete(int32_t index) {
  if (!Font_Exists(index)) return false;
  g_Slots.Free(index);
  return true;
}

void Font_InitTextures() {}

void Font_FreeTextures() {
  for (int32_t i = 0; i < g_Slots.Count(); ++i)
    if (CFontLC* f = Font_Get(i)) f->FreeTexture();
}

// Textures go first, while the fonts that hold them still exist; Font_Init then frees the fonts.
STARTUP_CODE void Font_Free() {
  Font_FreeTextures();
  Font_Init();
}

STARTUP_CODE void Font_InstallLoader() {
  Chunk_SetLoader("FONT", LoadFONT);
  // Font_Init serves as the reset, so it has to cope with a table that is already empty.
  Chunk_SetReset(eReset_Font, Font_Init);
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
  // Tested before the new font is built, so a bad index opens no file.
  if (index < 0 || index >= g_Slots.Count()) return false;
  // The slot keeps its name; the font it held goes.
  g_Slots.Replace(index, new CFontLC(fileName, size, bold, italic, first, last));
  return true;
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  CSprite* s = Sprite_Get(sprite);
  if (index < 0 || index >= g_Slots.Count() || s == nullptr) return false;
  // Unlike Font_AddSprite, characters are first + k themselves, without the code map.
  char* text = SpriteFontText(s, first, false);
  g_Slots.Replace(index, new CFontLC(sprite, text, proportional, separation));
  MEM_FREE(text);
  return true;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  if (index < 0 || index >= g_Slots.Count() || !Sprite_Exists(sprite)) return false;
  // A null character list becomes an empty one.
  g_Slots.Replace(index, new CFontLC(sprite, characters != nullptr ? characters : "", proportional, separation));
  return true;
}
