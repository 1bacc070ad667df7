// Text layout and drawing with the current font: alignment, line breaks
// ('#' and CR/LF), word wrap against a width, measuring and the draw forms.
#pragma once
#include <cstdint>

class TStringList;
class CFontLC;
struct ScriptValue;

constexpr int32_t TEXT_NO_WRAP = 10000000;

void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t value);
void GR_Text_SetVAlign(int32_t value);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();
// The font of the operation under way: the current font when it exists,
// else the default font (null until one is installed).
CFontLC* GR_Text_FontInUse();
// Makes the built-in font on the overlay font image when there is none yet.
void GR_Text_CreateDefaultFont();
// Installs the built-in font used when no font is set; the text layer owns it.
void GR_Text_SetDefaultFont(CFontLC* font);

// Lays UTF-8 text out into lines of 16-bit characters; a negative width
// limit means no wrap.
void GR_Text_Layout(const char* text, int32_t widthLimit, TStringList* list);
int32_t GR_Text_GetWidth(const char* text, int32_t separation, int32_t widthLimit);
int32_t GR_Text_GetHeight(const char* text, int32_t separation, int32_t widthLimit);
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t widthLimit);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t widthLimit, float xs,
                             float ys, float angle);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t widthLimit, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t widthLimit,
                                   float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha);
// The text form of a value as a new tracked string that the caller frees.
char* GR_Text_ValueToString(const ScriptValue* value);
// Teardown: the default font goes, alignments and the font are reset.
void GR_Text_Shutdown();
