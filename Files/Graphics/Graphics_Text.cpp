/*
 * Measures and draws text in the current font, with the font number and the two alignments kept as
 * file-wide state that stays set between calls. Measuring and drawing run the same path:
 * GR_Text_FontInUse picks the font, GR_Text_Layout breaks the string into lines, and the lines are
 * then walked in order. What is measured therefore breaks exactly where it will be drawn, as long
 * as font and width limit are the same. GR_Text_Shutdown has to come after the last such call,
 * since asking for the font in use builds the default one again.
 */
#include "Files/Graphics/Graphics_Text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Base/TStringList.h"
#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_BuiltInPages.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Run/Run_InputQuery.h"
#include "Platform/MemoryManager.h"

namespace {
int32_t g_Font = -1;
// 0 is left or top, 1 the middle, 2 right or bottom; the setters turn other values into 0.
int32_t g_HAlign = 0, g_VAlign = 0;
CFontLC* g_DefaultFont = nullptr;
bool g_MadeDefaultFont = false;  // its slot owns the overlay's font texture

uint32_t DrawColourWord() {
  // The draw colour is held in device order; the fonts take 0x00BBGGRR.
  uint32_t c = g_DrawState.colour;
  // Swaps the outer two bytes and drops the top one: 0x00FF8000 becomes 0x000080FF.
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
float DrawAlpha() { return float(g_DrawState.alpha) / 255.0f; }

// Cuts one line: writes its end and appends it.
void Cut(TStringList* list, uint16_t* buf, int32_t start, int32_t end) {
  // The terminator overwrites the character at end, so a caller must continue after it; end may
  // equal the text length because the buffer has one unit to spare.
  buf[end] = 0;
  list->Append(buf + start);
}

int32_t DropTrailingSpaces(const uint16_t* buf, int32_t start, int32_t pos) {
  while (pos > start && buf[pos - 1] == 32) --pos;
  return pos;
}
}  // namespace

void GR_Text_SetFont(int32_t font) {
  g_Font = Font_Exists(font) ? font : -1;
  if (g_Font < 0) GR_Text_CreateDefaultFont();
}

void GR_Text_CreateDefaultFont() {
  if (g_DefaultFont != nullptr) return;
  STexture* texture = DebugOverlay_FontTexture();
  // Without a device there is no image: the font still measures.
  int32_t slot = texture != nullptr ? GR_Texture_CreateFromRecord(texture, BUILTIN_FONT_WIDTH, BUILTIN_FONT_HEIGHT) : -1;
  g_MadeDefaultFont = slot >= 0;
  g_DefaultFont = new CFontLC(GR_BuiltInFontRects(), BUILTIN_FONT_FIRST, BUILTIN_FONT_LAST, slot);
}
int32_t GR_Text_GetFont() { return g_Font; }
void GR_Text_SetHAlign(int32_t v) { g_HAlign = v >= 0 && v <= 2 ? v : 0; }
void GR_Text_SetVAlign(int32_t v) { g_VAlign = v >= 0 && v <= 2 ? v : 0; }
int32_t GR_Text_GetHAlign() { return g_HAlign; }
int32_t GR_Text_GetVAlign() { return g_VAlign; }

// The font is looked up on each call, so one deleted after being set gives way to the default font
// instead of being used.
CFontLC* GR_Text_FontInUse() {
  if (Font_Exists(g_Font)) return Font_Get(g_Font);
  GR_Text_CreateDefaultFont();
  return g_DefaultFont;
}

void GR_Text_SetDefaultFont(CFontLC* font) {
  // Installing the font already held must not delete it.
  if (g_DefaultFont != font) delete g_DefaultFont;
  g_DefaultFont = font;
  if (font == nullptr && g_MadeDefaultFont) DebugOverlay_ForgetFontTexture();
  g_MadeDefaultFont = false;
}

void GR_Text_Layout(const char* text, int32_t limit, TStringList* list) {
  list->Clear();
  if (text == nullptr) return;
  if (limit < 0) limit = TEXT_NO_WRAP;
  // The hash conversion edits its string in place, so it works on a copy and the caller's text
  // stays as it was.
  char* copy = String_Dup(text);
  Text_HashToNewline(copy);
  size_t bytes = strlen(copy);
  uint16_t* buf = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * (bytes + 1)));
  int32_t n = 0;
  for (const char* p = copy; *p != 0;) buf[n++] = UTF8_Decode(&p);
  buf[n] = 0;
  MEM_FREE(copy);
  // The lines cut below point into this buffer, so it goes to the list and is not freed here.
  list->SetBuffer(buf);
  CFontLC* font = GR_Text_FontInUse();
  int32_t start = 0;
  while (start < n) {
    int32_t pos = start;
    if (limit == TEXT_NO_WRAP) {
      while (pos < n && buf[pos] != 13 && buf[pos] != 10) ++pos;
      Cut(list, buf, start, pos);
      // Skips the break itself. A break at the very end adds no empty line: for "a" and a CR,
      // start becomes 2, which is n.
      start = pos + 1;
      continue;
    }
    while (pos < n && buf[pos] == 32) ++pos;
    int32_t width = 0;
    // Leading spaces were passed over without adding to the width, though they stay in the line
    // that is cut.
    while (pos < n && width < limit && buf[pos] != 13) {
      width += font != nullptr ? font->CharWidth(buf[pos]) : 0;
      ++pos;
    }
    // The last character may have overshot and is given back. With 8-wide characters and a limit
    // of 20 the loop stops at 24 after three, and two are kept; a width equal to the limit keeps
    // all.
    if (width > limit) --pos;
    uint16_t c = pos < n ? buf[pos] : 0;
    // Tested before the check for no progress, so a break right at the start gives an empty line
    // instead of ending the layout.
    if (c == 13) {
      Cut(list, buf, start, pos);
    } else if (pos == start) {
      break;  // not even one character fits
    } else if (c == 32 || pos >= n) {
      pos = DropTrailingSpaces(buf, start, pos);
      if (pos != start) Cut(list, buf, start, pos);
    } else {
      // The limit fell inside a word, so go back to the last space. If "one two" fits up to index
      // 5, back stops at 3, "one" is cut and the next line starts at 4.
      int32_t back = pos;
      while (back > start && buf[back] != 32) --back;
      if (back > start) {
        pos = DropTrailingSpaces(buf, start, back);
        if (pos != start) Cut(list, buf, start, pos);
        // Continue from the space found, not from the trimmed end, or the dropped spaces would
        // open the next line.
        pos = back;
      } else {
        // A word with no space before it is not split; it runs on to the next space and may be
        // wider than the limit.
        pos = start;
        while (pos < n && buf[pos] != 32) ++pos;
        Cut(list, buf, start, pos);
      }
    }
    start = pos + 1;
  }
}

int32_t GR_Text_GetWidth(const char* text, int32_t, int32_t limit) {
  CFontLC* font = GR_Text_FontInUse();
  if (font == nullptr) return 0;
  TStringList list;
  GR_Text_Layout(text, limit, &list);
  int32_t widest = 0;
  for (TStringList::Node* n = list.First; n != nullptr; n = n->Next)
    if (font->TextWidth(n->Text) > widest) widest = font->TextWidth(n->Text);
  return widest;
}

// The first line counts its full height, each further one the separation: three lines of height 16
// at separation 20 give 16 + 2 x 20 = 56.
int32_t GR_Text_GetHeight(const char* text, int32_t sep, int32_t limit) {
  CFontLC* font = GR_Text_FontInUse();
  if (font == nullptr) return 0;
  TStringList list;
  GR_Text_Layout(text, limit, &list);
  if (list.Count == 0) return 0;
  int32_t h = font->TextHeight(nullptr);
  if (sep < 0) sep = h;
  // A separation from a script may be huge: the sum is kept in range.
  int64_t total = int64_t(h) + int64_t(sep) * (list.Count - 1);
  return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

namespace {
const uint16_t kM[2] = {'M', 0};

void DrawPlain(float x, float y, const char* text, int32_t sep, int32_t limit, bool coloured, uint32_t c1, uint32_t c2,
               uint32_t c3, uint32_t c4, float alpha) {
  CFontLC* font = GR_Text_FontInUse();
  if (font == nullptr) return;
  TStringList list;
  GR_Text_Layout(text, limit, &list);
  int32_t n = list.Count;
  if (sep < 0) sep = font->TextHeight(kM);
  // The block moves up by line count times separation, in 64 bits because a script's separation
  // may be huge. Three lines at 15 move up 22 for the middle (halves are cut) and 45 for the
  // bottom.
  if (g_VAlign == 1) y -= float((int64_t(n) * sep) / 2);
  if (g_VAlign == 2) y -= float(int64_t(n) * sep);
  for (TStringList::Node* node = list.First; node != nullptr; node = node->Next) {
    // An empty line draws nothing but still advances y below.
    if (node->Text[0] != 0) {
      int32_t w = font->TextWidth(node->Text);
      int32_t off = g_HAlign == 1 ? -(w / 2) : g_HAlign == 2 ? -w : 0;
      if (coloured)
        font->DrawColour(x + off, y, node->Text, c1, c2, c3, c4, alpha);
      else
        font->Draw(x + off, y, node->Text, DrawColourWord(), DrawAlpha());
    }
    y += float(sep);
  }
}

void DrawTurned(float x, float y, const char* text, int32_t sep, int32_t limit, float xs, float ys, float angle,
                bool coloured, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  CFontLC* font = GR_Text_FontInUse();
  if (font == nullptr) return;
  TStringList list;
  GR_Text_Layout(text, limit, &list);
  int32_t n = list.Count;
  if (sep < 0) sep = font->TextHeight(kM);
  float a = angle * 3.1415927f / 180.0f, s = std::sin(a), c = std::cos(a);
  // The step from one line to the next, turned with the text. With ys 1 and separation 20 it is
  // (0, 20) at angle 0 and about (20, 0) at 90 degrees, where the text runs upwards.
  float stepX = s * ys * sep, stepY = c * ys * sep;
  if (g_VAlign == 1) {
    x -= n * stepX * 0.5f;
    y -= n * stepY * 0.5f;
  } else if (g_VAlign == 2) {
    x -= n * stepX;
    y -= n * stepY;
  }
  for (TStringList::Node* node = list.First; node != nullptr; node = node->Next) {
    if (node->Text[0] != 0) {
      float w = float(font->TextWidth(node->Text));
      float off = g_HAlign == 1 ? -(w * xs * 0.5f) : g_HAlign == 2 ? -(w * xs) : 0;
      if (coloured)
        font->DrawTransformedColour(x + off * c, y - off * s, node->Text, xs, ys, angle, c1, c2, c3, c4, alpha);
      else
        font->DrawTransformed(x + off * c, y - off * s, node->Text, xs, ys, angle, DrawColourWord(), DrawAlpha());
    }
    x += stepX;
    y += stepY;
  }
}
}  // namespace

void GR_Text_Draw(float x, float y, const char* text, int32_t sep, int32_t limit) {
  DebugOverlay_BeginSection(0x00FFFF00u, "Text");
  // The zero colours and the alpha of 1 are not used: without the coloured flag, colour and alpha
  // come from the draw state.
  DrawPlain(x, y, text, sep, limit, false, 0, 0, 0, 0, 1);
  DebugOverlay_EndSection();
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t sep, int32_t limit, float xs, float ys,
                             float angle) {
  DebugOverlay_BeginSection(0x00FFFF00u, "Text");
  DrawTurned(x, y, text, sep, limit, xs, ys, angle, false, 0, 0, 0, 0, 1);
  DebugOverlay_EndSection();
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t sep, int32_t limit, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha) {
  DrawPlain(x, y, text, sep, limit, true, c1, c2, c3, c4, alpha);
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t sep, int32_t limit, float xs, float ys,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  DrawTurned(x, y, text, sep, limit, xs, ys, angle, true, c1, c2, c3, c4, alpha);
}

char* GR_Text_ValueToString(const ScriptValue* value) {
  TextBuffer tb;
  Value_ToText(&tb, value);
  // Copied before the buffer is freed; a value that leaves no text still gives the caller a string
  // of its own to free.
  char* text = String_Dup(tb.start != nullptr ? tb.start : "");
  TextBuffer_Free(&tb);
  return text;
}

STARTUP_CODE void GR_Text_Shutdown() {
  GR_Text_SetDefaultFont(nullptr);
  g_HAlign = g_VAlign = 0;
  g_Font = -1;
}
