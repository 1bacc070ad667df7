#include "Files/Function/Function_Graphics.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/DS_Common.h"
#include "Files/Window/Window_Main.h"
#include "Platform/MemoryManager.h"

#define BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
// Every routine is safe with fewer arguments than registered: it does nothing.
#define NEED(n)                             \
  (void)self, (void)other, (void)result;    \
  if (argc < (n) || (n > 0 && !args)) return

namespace {

// The number in an argument; other kinds read as 0 (their payload is no number).
double Num(const ScriptValue* args, int i) {
  const ScriptValue& v = args[i];
  switch (v.Kind()) {
    case VALUE_REAL: return v.real;
    case VALUE_INT64: return double(v.i64);
    case VALUE_INT32: return double(v.i32);
    default: return 0.0;
  }
}
// Nearest, ties to even; NaN and out-of-range values give the lowest integer.
int32_t Int(const ScriptValue* args, int i) { return Value_TruncInt32(std::nearbyint(Num(args, i))); }
// The same through a 32-bit float first.
int32_t IntF(const ScriptValue* args, int i) { return Value_TruncInt32(std::nearbyint(double(float(Num(args, i))))); }
uint32_t ColF(const ScriptValue* args, int i) { return uint32_t(IntF(args, i)); }
float F(const ScriptValue* args, int i) { return float(Num(args, i)); }
bool FlagF(const ScriptValue* args, int i) { return F(args, i) >= 0.5f; }
bool Above(const ScriptValue* args, int i) { return F(args, i) > 0.5f; }

void SetReal(ScriptValue* r, double d) {
  Value_Free(r);
  Value_SetReal(r, d);
}
const char* Str(const ScriptValue* args, int i) { return args[i].Kind() == VALUE_STRING ? args[i].str : nullptr; }

// --- Display, window and screen

BUILTIN(F_DisplayGetWidth) { NEED(0); SetReal(result, GR_GetScreenWidth()); }
BUILTIN(F_DisplayGetHeight) { NEED(0); SetReal(result, GR_GetScreenHeight()); }
BUILTIN(F_DisplayGetColourDepth) { NEED(0); SetReal(result, GR_GetDisplayColourDepth()); }
BUILTIN(F_DisplayGetFrequency) { NEED(0); SetReal(result, GR_GetDisplayFrequency()); }
BUILTIN(F_DisplayGetOrientation) { NEED(0); SetReal(result, 0); }
BUILTIN(F_DisplaySetSize) {
  NEED(2);
  SetReal(result, GR_ChangeDisplayMode(Int(args, 0), Int(args, 1), 0, 0) ? 1 : 0);
}
BUILTIN(F_DisplaySetColourDepth) { NEED(1); SetReal(result, GR_ChangeDisplayMode(0, 0, 0, Int(args, 0)) ? 1 : 0); }
BUILTIN(F_DisplaySetFrequency) { NEED(1); SetReal(result, GR_ChangeDisplayMode(0, 0, Int(args, 0), 0) ? 1 : 0); }
BUILTIN(F_DisplaySetAll) {
  NEED(4);
  SetReal(result, GR_ChangeDisplayMode(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)) ? 1 : 0);
}
BUILTIN(F_DisplayTestAll) {
  NEED(4);
  SetReal(result, GR_TestDisplayMode(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)) ? 1 : 0);
}
BUILTIN(F_DisplayReset) {
  NEED(2);
  GR_SetAntiAliasing(Value_TruncInt32(Num(args, 0)));
  GR_SetVSync(Value_TruncInt32(Num(args, 1)) > 0);
  Run_DeviceResetPending = true;
}
BUILTIN(F_DisplayMouseGetX) { NEED(0); SetReal(result, GR_GetDisplayMouseX()); }
BUILTIN(F_DisplayMouseGetY) { NEED(0); SetReal(result, GR_GetDisplayMouseY()); }
BUILTIN(F_DisplayMouseSet) { NEED(2); GR_SetDisplayMouse(Int(args, 0), Int(args, 1)); }

// The switches with their own checks: count 1 and a real.
bool SwitchArgument(int32_t argc, const ScriptValue* args) {
  if (argc != 1) {
    Error_Report("Illegal argument count", false);
    return false;
  }
  if (args[0].Kind() != VALUE_REAL) {
    Error_Report("Illegal argument type", false);
    return false;
  }
  return true;
}
BUILTIN(F_DrawEnableDrawEvent) {
  NEED(0);
  if (SwitchArgument(argc, args)) Run_DrawEventEnabled = args[0].real >= 0.5;
}
BUILTIN(F_DrawEnableSwfAA) {
  NEED(0);
  if (SwitchArgument(argc, args)) g_SwfAntiAlias = args[0].real >= 0.5;
}
BUILTIN(F_DrawSetSwfAALevel) {
  NEED(0);
  if (!SwitchArgument(argc, args)) return;
  double v = args[0].real;
  // NaN keeps the level: it is no level at all.
  if (v == v) g_SwfAntiAliasLevel = float(v < 0 ? 0 : v > 1 ? 1 : v);
}
BUILTIN(F_DrawGetSwfAALevel) {
  NEED(0);
  if (argc != 0) {
    Error_Report("Illegal argument count", false);
    return;
  }
  SetReal(result, g_SwfAntiAliasLevel);
}

BUILTIN(F_Nothing) { NEED(0); }
BUILTIN(F_WindowGetVisible) { NEED(0); SetReal(result, 1); }
BUILTIN(F_Zero) { NEED(0); SetReal(result, 0); }
BUILTIN(F_WindowSetFullscreen) { NEED(1); Window_SetFullscreen(FlagF(args, 0)); }
BUILTIN(F_WindowGetFullscreen) { NEED(0); SetReal(result, Window_GetFullscreen() ? 1 : 0); }
BUILTIN(F_WindowSetCaption) {
  NEED(1);
  // A value that is no text leaves the caption as it is.
  if (args[0].Kind() == VALUE_STRING) Window_SetCaption(args[0].str);
}
BUILTIN(F_WindowGetCaption) {
  NEED(0);
  Value_Free(result);
  Value_SetString(result, Window_GetCaption() ? Window_GetCaption() : "");
}
BUILTIN(F_WindowSetCursor) {
  NEED(1);
  int32_t code = Int(args, 0);
  Window_SetCursor(code);
  Window_CursorVisible = code != -1;
}
BUILTIN(F_WindowGetCursor) { NEED(0); SetReal(result, Window_GetCursor()); }
BUILTIN(F_WindowSetColour) { NEED(1); Window_SetColour(uint32_t(Int(args, 0))); }
BUILTIN(F_WindowGetColour) { NEED(0); SetReal(result, Window_GetColour()); }
BUILTIN(F_WindowSetPosition) { NEED(2); Window_SetPosition(Int(args, 0), Int(args, 1)); }
BUILTIN(F_WindowSetSize) { NEED(2); Window_SetSize(Int(args, 0), Int(args, 1)); }
BUILTIN(F_WindowSetRectangle) {
  NEED(4);
  Window_SetPosition(Int(args, 0), Int(args, 1));
  Window_SetSize(Int(args, 2), Int(args, 3));
  g_WindowSize.centringSuppressed = true;
}
BUILTIN(F_WindowCenter) { NEED(0); Window_Center(); }
BUILTIN(F_WindowGetX) { NEED(0); SetReal(result, Window_GetX()); }
BUILTIN(F_WindowGetY) { NEED(0); SetReal(result, Window_GetY()); }
BUILTIN(F_WindowGetWidth) { NEED(0); SetReal(result, Window_GetWidth()); }
BUILTIN(F_WindowGetHeight) { NEED(0); SetReal(result, Window_GetHeight()); }
BUILTIN(F_WindowMouseGetX) { NEED(0); SetReal(result, Window_MouseGetX()); }
BUILTIN(F_WindowMouseGetY) { NEED(0); SetReal(result, Window_MouseGetY()); }
BUILTIN(F_WindowMouseSet) { NEED(2); Window_SetMousePosition(Int(args, 0), Int(args, 1)); }
BUILTIN(F_WindowViewMouseGetX) { NEED(1); SetReal(result, Window_ViewMouseGetX(Int(args, 0))); }
BUILTIN(F_WindowViewMouseGetY) { NEED(1); SetReal(result, Window_ViewMouseGetY(Int(args, 0))); }
BUILTIN(F_WindowViewsMouseGetX) { NEED(0); SetReal(result, Window_GetRoomMouseX(0)); }
BUILTIN(F_WindowViewsMouseGetY) { NEED(0); SetReal(result, Window_GetRoomMouseY(0)); }

void SaveScreen(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!name || !*name) {
    Error_Report("Trying to save screen to empty image file name.", false);
    return;
  }
  int32_t cw = g_Graphics.clientWidth, ch = g_Graphics.clientHeight;
  if (x < 0) {
    w = int32_t(int64_t(w) + x);
    x = 0;
  }
  if (y < 0) {
    h = int32_t(int64_t(h) + y);
    y = 0;
  }
  if (int64_t(w) > int64_t(cw) - x) w = cw - x;
  if (int64_t(h) > int64_t(ch) - y) h = ch - y;
  if (w < 1 || h < 1) return;
  uint32_t* pixels = GR_D3D_ReadScreenPixels(cw, ch, x, y, &w, &h);
  if (!pixels) return;
  Image_SwapRedBlue(pixels, w, h);
  Image_SetOpaque(pixels, w, h);
  write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), w, h);
  MEM_FREE(pixels);
}
BUILTIN(F_ScreenSave) {
  NEED(1);
  SaveScreen(Str(args, 0), 0, 0, g_Graphics.clientWidth, g_Graphics.clientHeight);
}
BUILTIN(F_ScreenSavePart) {
  NEED(5);
  SaveScreen(Str(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}
uint32_t PixelAt(const ScriptValue* args) {
  int32_t wx, wy;
  Window_RoomToWindow(Run_ViewCurrent, F(args, 0), F(args, 1), &wx, &wy);
  return GR_GetScreenPixel(wx, wy);
}
BUILTIN(F_DrawGetPixelExt) { NEED(2); SetReal(result, PixelAt(args)); }
BUILTIN(F_DrawGetPixel) { NEED(2); SetReal(result, PixelAt(args) & 0xFFFFFFu); }

// --- Colour and draw state

BUILTIN(F_DrawSetColour) { NEED(1); GR_SetColour(uint32_t(Int(args, 0))); }
BUILTIN(F_DrawSetAlpha) { NEED(1); GR_SetAlpha(F(args, 0)); }
BUILTIN(F_DrawGetColour) { NEED(0); SetReal(result, GR_GetColour() & 0xFFFFFFu); }
BUILTIN(F_DrawGetAlpha) { NEED(0); SetReal(result, GR_GetAlpha()); }
BUILTIN(F_MakeColourRGB) {
  NEED(3);
  int64_t r = Value_TruncInt32(Num(args, 0)), g = Value_TruncInt32(Num(args, 1)), b = Value_TruncInt32(Num(args, 2));
  // Unmasked, in 32 bits as the word always was.
  SetReal(result, double(int32_t(uint32_t((b * 256 + g) * 256 + r))));
}
BUILTIN(F_MakeColourHSV) {
  NEED(3);
  uint8_t hsv[3] = {uint8_t(Int(args, 0)), uint8_t(Int(args, 1)), uint8_t(Int(args, 2))};
  SetReal(result, Colour_FromHSV(hsv));
}
template <int kShift>
BUILTIN(F_ColourGetChannel) {
  NEED(1);
  int32_t c = Int(args, 0);
  SetReal(result, (c / (1 << kShift)) % 256);
}
template <int kIndex>
BUILTIN(F_ColourGetHSV) {
  NEED(1);
  uint8_t hsv[3];
  Colour_ToHSV(uint32_t(Int(args, 0)), hsv);
  SetReal(result, hsv[kIndex]);
}
BUILTIN(F_MergeColour) {
  NEED(3);
  SetReal(result, GR_MergeColour(ColF(args, 0), ColF(args, 1), F(args, 2)));
}
BUILTIN(F_DrawSetBlendMode) { NEED(1); GR_SetBlendMode(IntF(args, 0)); }
BUILTIN(F_DrawSetBlendModeExt) { NEED(2); GR_SetBlendModeExt(IntF(args, 0), IntF(args, 1)); }
BUILTIN(F_DrawSetColourWriteEnable) {
  NEED(4);
  GR_SetColourWriteEnable(Above(args, 0), Above(args, 1), Above(args, 2), Above(args, 3));
}
BUILTIN(F_DrawSetAlphaTest) { NEED(1); GR_SetAlphaTest(Above(args, 0)); }
BUILTIN(F_DrawGetAlphaTest) { NEED(0); SetReal(result, GR_GetAlphaTest() ? 1 : 0); }
BUILTIN(F_DrawSetAlphaTestRef) { NEED(1); GR_SetAlphaTestRef(Int(args, 0)); }
BUILTIN(F_DrawGetAlphaTestRef) { NEED(0); SetReal(result, GR_GetAlphaTestRef()); }
BUILTIN(F_ShaderEnableCornerId) {
  NEED(0);
  SetReal(result, -1);
  if (argc != 1) {
    Error_Report("draw_enable_corner_id: Illegal argument count", false);
    return;
  }
  if (args[0].Kind() != VALUE_REAL) {
    Error_Report("draw_enable_corner_id: Illegal argument type", false);
    return;
  }
  g_CornerIds = float(args[0].real) > 0.5f;
}
BUILTIN(F_DrawClear) { NEED(1); GR_DrawClear(ColF(args, 0) | 0xFF000000u); }
BUILTIN(F_DrawClearAlpha) { NEED(2); GR_DrawClearAlpha(ColF(args, 0), F(args, 1)); }

// --- Shapes

BUILTIN(F_DrawPoint) { NEED(2); GR_DrawPoint(F(args, 0), F(args, 1)); }
BUILTIN(F_DrawLine) { NEED(4); GR_DrawLine(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_DrawLineWidth) { NEED(5); GR_DrawLineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawRectangle) {
  NEED(5);
  GR_DrawRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), FlagF(args, 4));
}
BUILTIN(F_DrawRoundRect) {
  NEED(5);
  GR_DrawRoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, FlagF(args, 4));
}
BUILTIN(F_DrawRoundRectExt) {
  NEED(7);
  GR_DrawRoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), FlagF(args, 6));
}
BUILTIN(F_DrawTriangle) {
  NEED(7);
  GR_DrawTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), FlagF(args, 6));
}
BUILTIN(F_DrawCircle) { NEED(4); GR_DrawCircle(F(args, 0), F(args, 1), F(args, 2), FlagF(args, 3)); }
BUILTIN(F_DrawEllipse) {
  NEED(5);
  GR_DrawEllipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), FlagF(args, 4));
}
BUILTIN(F_DrawArrow) { NEED(5); GR_DrawArrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawButton) { NEED(5); GR_DrawButton(F(args, 0), F(args, 1), F(args, 2), F(args, 3), FlagF(args, 4)); }
BUILTIN(F_DrawHealthbar) {
  NEED(11);
  uint32_t minimum = ColF(args, 6), maximum = ColF(args, 7);
  GR_DrawHealthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), ColF(args, 5), minimum,
                   GR_MergeColour(minimum, maximum, 0.5), maximum, IntF(args, 8), FlagF(args, 9), FlagF(args, 10));
}
BUILTIN(F_DrawPointColour) { NEED(3); GR_DrawPointColour(F(args, 0), F(args, 1), ColF(args, 2)); }
BUILTIN(F_DrawLineColour) {
  NEED(6);
  GR_DrawLineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), ColF(args, 4), ColF(args, 5));
}
BUILTIN(F_DrawLineWidthColour) {
  NEED(7);
  GR_DrawLineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), ColF(args, 5), ColF(args, 6));
}
BUILTIN(F_DrawRectangleColour) {
  NEED(9);
  GR_DrawRectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), ColF(args, 4), ColF(args, 5), ColF(args, 6),
                         ColF(args, 7), FlagF(args, 8));
}
BUILTIN(F_DrawRoundRectColour) {
  NEED(7);
  GR_DrawRoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, ColF(args, 4), ColF(args, 5),
                         FlagF(args, 6));
}
BUILTIN(F_DrawRoundRectColourExt) {
  NEED(9);
  GR_DrawRoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), ColF(args, 6),
                         ColF(args, 7), FlagF(args, 8));
}
BUILTIN(F_DrawTriangleColour) {
  NEED(10);
  GR_DrawTriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), ColF(args, 6),
                        ColF(args, 7), ColF(args, 8), FlagF(args, 9));
}
BUILTIN(F_DrawCircleColour) {
  NEED(6);
  GR_DrawCircleColour(F(args, 0), F(args, 1), F(args, 2), ColF(args, 3), ColF(args, 4), FlagF(args, 5));
}
BUILTIN(F_DrawEllipseColour) {
  NEED(7);
  GR_DrawEllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), ColF(args, 4), ColF(args, 5), FlagF(args, 6));
}
BUILTIN(F_DrawSetCirclePrecision) { NEED(1); GR_SetCirclePrecision(IntF(args, 0)); }
BUILTIN(F_DrawPrimitiveBegin) { NEED(1); GR_PrimitiveBegin(IntF(args, 0), -1); }
BUILTIN(F_DrawPrimitiveBeginTexture) { NEED(2); GR_PrimitiveBegin(IntF(args, 0), Graphic_ArgumentHandle(args, 1)); }
BUILTIN(F_DrawPrimitiveEnd) { NEED(0); GR_PrimitiveEnd(); }
BUILTIN(F_DrawVertex) { NEED(2); GR_PrimitiveVertex(F(args, 0), F(args, 1)); }
BUILTIN(F_DrawVertexColour) { NEED(4); GR_PrimitiveVertexColour(F(args, 0), F(args, 1), ColF(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTexture) { NEED(4); GR_PrimitiveVertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTextureColour) {
  NEED(6);
  GR_PrimitiveVertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), ColF(args, 4), F(args, 5));
}
BUILTIN(F_DrawPath) {
  NEED(4);
  int32_t n = Int(args, 0);
  if (!Path_Exists(n)) {
    Error_Report("Trying to drawn non-existing path.", false);
    return;
  }
  bool absolute = FlagF(args, 3);
  Path_Get(n)->Draw(absolute ? 0.0f : F(args, 1), absolute ? 0.0f : F(args, 2), absolute);
}

// --- Textures

int32_t SlotOf(const ScriptValue* args, int i) {
  int64_t h = Graphic_ArgumentHandle(args, i);
  return Value_TruncInt32(std::nearbyint(double(float(h))));
}
BUILTIN(F_TextureExists) { NEED(1); SetReal(result, GR_Texture_Exists(SlotOf(args, 0)) ? 1 : 0); }
template <bool kWidth>
BUILTIN(F_TextureGetSize) {
  NEED(1);
  int32_t slot = SlotOf(args, 0);
  const STextureSlot* s = GR_Texture_Exists(slot) ? GR_Texture_GetSlot(slot) : nullptr;
  if (!s) {
    SetReal(result, 1);
    return;
  }
  SetReal(result, kWidth ? double(s->width) * s->texelWidth : double(s->height) * s->texelHeight);
}
BUILTIN(F_TextureSetInterpolation) { NEED(1); GR_SetTextureInterpolation(FlagF(args, 0)); }
BUILTIN(F_TextureSetInterpolationExt) { NEED(2); GR_SetTextureInterpolationExt(IntF(args, 0), FlagF(args, 1)); }
BUILTIN(F_TextureSetBlending) { NEED(1); GR_SetTextureBlending(FlagF(args, 0)); }
BUILTIN(F_TextureSetRepeat) { NEED(1); GR_SetTextureRepeat(FlagF(args, 0)); }
BUILTIN(F_TextureSetRepeatExt) { NEED(2); GR_SetTextureRepeatExt(IntF(args, 0), FlagF(args, 1)); }
BUILTIN(F_TexturePreload) { NEED(1); GR_Texture_Preload(SlotOf(args, 0)); }
BUILTIN(F_TextureSetPriority) { NEED(2); GR_Texture_SetPriority(SlotOf(args, 0), IntF(args, 1)); }

// --- Skeleton animation

// Names of the draw and bone built-ins are taken as strings; other kinds read as no name.
void SetText(ScriptValue* r, const char* text) {
  Value_Free(r);
  Value_SetString(r, text ? text : "");
}
CSkeletonInstance* SkeletonOf(CInstance* self) { return self != nullptr ? self->GetSkeletonInstance() : nullptr; }
CSkeletonSprite* SkeletonSprite(const ScriptValue* args, int i) {
  CSprite* s = Sprite_Get(Int(args, i));
  return s != nullptr && s->kind == SPRITE_KIND_SKELETON && s->skeleton != nullptr ? s->skeleton : nullptr;
}

BUILTIN(F_SkeletonAnimationSet) {
  (void)other;
  SetReal(result, -1);
  if (argc != 1) return Error_Report("skeleton_animation_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_STRING) return Error_Report("skeleton_animation_set: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  k->SetAnimation(args[0].str);
  self->image_index = 0;
  SetReal(result, 1);
}
BUILTIN(F_SkeletonAnimationSetExt) {
  (void)other;
  SetReal(result, -1);
  if (argc != 2) return Error_Report("skeleton_animation_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_REAL)
    return Error_Report("skeleton_animation_set_ext: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  k->SetAnimationExt(args[0].str, Int(args, 1));
  SetReal(result, 1);
}
BUILTIN(F_SkeletonAnimationGet) {
  (void)other;
  CSkeletonInstance* k = SkeletonOf(self);
  int32_t track = argc >= 1 && args ? Int(args, 0) : 0;
  SetText(result, k ? k->GetAnimation(track) : "");
}
BUILTIN(F_SkeletonAnimationGetDuration) {
  NEED(1);
  SetReal(result, 0);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k != nullptr) SetReal(result, k->GetAnimationDuration(Str(args, 0)));
}
BUILTIN(F_SkeletonAnimationClear) {
  NEED(1);
  SetReal(result, 0);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k != nullptr) k->ClearTrack(Int(args, 0));
}
BUILTIN(F_SkeletonAnimationMix) {
  (void)other;
  SetReal(result, -1);
  if (argc != 3) return Error_Report("skeleton_animation_mix: Illegal argument count", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  k->SetMix(Str(args, 0), Str(args, 1), F(args, 2));
  SetReal(result, 1);
}
BUILTIN(F_SkeletonSkinSet) {
  (void)other;
  SetReal(result, -1);
  if (argc != 1) return Error_Report("skeleton_skin_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_STRING) return Error_Report("skeleton_skin_set: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  k->SetSkin(args[0].str);
  SetReal(result, 1);
}
BUILTIN(F_SkeletonSkinGet) {
  (void)other, (void)argc, (void)args;
  CSkeletonInstance* k = SkeletonOf(self);
  SetText(result, k ? k->GetSkin() : "");
}
BUILTIN(F_SkeletonAttachmentSet) {
  (void)other;
  SetReal(result, -1);
  if (argc != 2) return Error_Report("skeleton_attachment_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_STRING) return Error_Report("skeleton_attachment_set: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  const char* name;
  if (args[1].Kind() == VALUE_REAL) {
    // A sprite index names the attachment made from that sprite; a missing sprite clears the slot.
    CSprite* s = Sprite_Get(Int(args, 1));
    name = s != nullptr ? Sprite_GetName(s->index) : nullptr;
  } else {
    name = Str(args, 1);
  }
  k->SetAttachment(args[0].str, name);
  SetReal(result, 1);
}
BUILTIN(F_SkeletonAttachmentGet) {
  NEED(1);
  CSkeletonInstance* k = SkeletonOf(self);
  SetText(result, k ? k->GetAttachment(Str(args, 0)) : "");
}
BUILTIN(F_SkeletonAttachmentCreate) {
  (void)other;
  SetReal(result, -1);
  if (argc != 8) return Error_Report("skeleton_attachment_create: Illegal argument count", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  int32_t sprite = Int(args, 1), frame = Int(args, 2);
  if (Sprite_Exists(sprite) && frame >= 0)
    k->CreateAttachment(Str(args, 0), sprite, frame, F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7));
  SetReal(result, 1);
}
BUILTIN(F_SkeletonCollisionDrawSet) {
  (void)other;
  SetReal(result, -1);
  if (argc != 1) return Error_Report("skeleton_collision_draw_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_REAL) return Error_Report("skeleton_collision_draw_set: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  k->drawCollision = args[0].real > 0.5;
  SetReal(result, 1);
}
template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
void BoneOp(ScriptValue* result, CInstance* self, int32_t argc, ScriptValue* args, const char* message) {
  SetReal(result, -1);
  if (argc != 2) return Error_Report(message, false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  SetReal(result, (k->*Op)(Str(args, 0), Int(args, 1)) ? 1 : 0);
}
BUILTIN(F_SkeletonBoneDataGet) {
  (void)other;
  SetReal(result, -1);
  if (argc != 2) return Error_Report("skeleton_bone_data_get: Illegal argument count", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k != nullptr) SetReal(result, k->GetBoneData(Str(args, 0), Int(args, 1)) ? 1 : 0);
}
BUILTIN(F_SkeletonBoneDataSet) {
  (void)other;
  BoneOp<&CSkeletonInstance::SetBoneData>(result, self, argc, args, "skeleton_bone_data_set: Illegal argument count");
}
BUILTIN(F_SkeletonBoneStateGet) {
  (void)other;
  SetReal(result, -1);
  if (argc != 2) return Error_Report("skeleton_bone_data_get: Illegal argument count", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k != nullptr) SetReal(result, k->GetBoneState(Str(args, 0), Int(args, 1)) ? 1 : 0);
}
BUILTIN(F_SkeletonBoneStateSet) {
  (void)other;
  BoneOp<&CSkeletonInstance::SetBoneState>(result, self, argc, args, "skeleton_bone_data_set: Illegal argument count");
}
BUILTIN(F_DrawSkeleton) {
  (void)self, (void)other;
  SetReal(result, -1);
  if (argc != 11) return Error_Report("draw_skeleton: Illegal argument count", false);
  CSkeletonSprite* k = SkeletonSprite(args, 0);
  if (k != nullptr)
    k->Draw(Str(args, 1), Str(args, 2), Int(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
            uint32_t(Value_TruncInt32(Num(args, 9))), F(args, 10));
}
BUILTIN(F_DrawSkeletonTime) {
  (void)self, (void)other;
  SetReal(result, -1);
  if (argc != 11) return Error_Report("draw_skeleton: Illegal argument count", false);
  CSkeletonSprite* k = SkeletonSprite(args, 0);
  if (k != nullptr)
    k->DrawTime(Str(args, 1), Str(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                uint32_t(Value_TruncInt32(Num(args, 9))), F(args, 10));
}
BUILTIN(F_DrawSkeletonCollision) {
  (void)self, (void)other;
  SetReal(result, -1);
  if (argc != 9) return Error_Report("draw_skeleton_collision: Illegal argument count", false);
  CSkeletonSprite* k = SkeletonSprite(args, 0);
  if (k != nullptr) k->DrawCollision(Str(args, 1), Int(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7));
}
void SkeletonList(ScriptValue* result, int32_t argc, ScriptValue* args, const char* who, int which) {
  SetReal(result, -1);
  char message[96];
  if (argc != 2) {
    snprintf(message, sizeof message, "%s: Illegal argument count", who);
    return Error_Report(message, false);
  }
  CSkeletonSprite* k = SkeletonSprite(args, 0);
  if (k == nullptr) {
    snprintf(message, sizeof message, "%s: Sprite is not a Skeleton", who);
    return Error_Report(message, false);
  }
  int32_t list = Int(args, 1);
  if (DsList_Get(list) == nullptr) return Error_Report("Data structure with index does not exist.", false);
  if (which == 0) k->ListAnimations(list);
  else if (which == 1) k->ListSkins(list);
  else k->ListSlots(list);
}
BUILTIN(F_SkeletonAnimationList) { (void)self, (void)other; SkeletonList(result, argc, args, "skeleton_animation_list", 0); }
BUILTIN(F_SkeletonSkinList) { (void)self, (void)other; SkeletonList(result, argc, args, "skeleton_skin_list", 1); }
BUILTIN(F_SkeletonSlotData) { (void)self, (void)other; SkeletonList(result, argc, args, "skeleton_slot_map", 2); }

struct SGraphicEntry {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;
};

// The fixed order of the graphics ids. Null routines belong to the text,
// sprite, background, surface, tile and skeleton modules.
const SGraphicEntry kEntries[] = {
    {"draw_set_font", nullptr, 1},
    {"draw_set_halign", nullptr, 1},
    {"draw_set_valign", nullptr, 1},
    {"string_width", nullptr, 1},
    {"string_height", nullptr, 1},
    {"string_width_ext", nullptr, 3},
    {"string_height_ext", nullptr, 3},
    {"draw_text", nullptr, 3},
    {"draw_text_ext", nullptr, 5},
    {"draw_text_transformed", nullptr, 6},
    {"draw_text_ext_transformed", nullptr, 8},
    {"draw_text_color", nullptr, 8},
    {"draw_text_colour", nullptr, 8},
    {"draw_text_ext_color", nullptr, 10},
    {"draw_text_ext_colour", nullptr, 10},
    {"draw_text_transformed_color", nullptr, 11},
    {"draw_text_transformed_colour", nullptr, 11},
    {"draw_text_ext_transformed_color", nullptr, 13},
    {"draw_text_ext_transformed_colour", nullptr, 13},
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
    {"window_set_visible", F_Nothing, 1},
    {"window_set_showborder", F_Nothing, 1},
    {"window_set_showicons", F_Nothing, 1},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_get_showborder", F_Zero, 0},
    {"window_get_showicons", F_Zero, 0},
    {"window_get_stayontop", F_Zero, 0},
    {"window_get_sizeable", F_Zero, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_Nothing, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_Nothing, 2},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color", F_MakeColourRGB, 3},
    {"make_colour", F_MakeColourRGB, 3},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"color_get_red", F_ColourGetChannel<0>, 1},
    {"colour_get_red", F_ColourGetChannel<0>, 1},
    {"color_get_green", F_ColourGetChannel<8>, 1},
    {"colour_get_green", F_ColourGetChannel<8>, 1},
    {"color_get_blue", F_ColourGetChannel<16>, 1},
    {"colour_get_blue", F_ColourGetChannel<16>, 1},
    {"color_get_hue", F_ColourGetHSV<0>, 1},
    {"colour_get_hue", F_ColourGetHSV<0>, 1},
    {"color_get_saturation", F_ColourGetHSV<1>, 1},
    {"colour_get_saturation", F_ColourGetHSV<1>, 1},
    {"color_get_value", F_ColourGetHSV<2>, 1},
    {"colour_get_value", F_ColourGetHSV<2>, 1},
    {"merge_color", F_MergeColour, 3},
    {"merge_colour", F_MergeColour, 3},
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_alpha_test", F_DrawSetAlphaTest, 1},
    {"draw_get_alpha_test", F_DrawGetAlphaTest, 0},
    {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1},
    {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"draw_path", F_DrawPath, 4},
    {"sprite_get_texture", nullptr, 2},
    {"background_get_texture", nullptr, 1},
    {"font_get_texture", nullptr, 1},
    {"sprite_get_uvs", nullptr, 2},
    {"background_get_uvs", nullptr, 1},
    {"font_get_uvs", nullptr, 1},
    {"texture_exists", F_TextureExists, 1},
    {"texture_get_width", F_TextureGetSize<true>, 1},
    {"texture_get_height", F_TextureGetSize<false>, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
    {"texture_set_blending", F_TextureSetBlending, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"draw_self", nullptr, 0},
    {"draw_sprite", nullptr, 4},
    {"draw_sprite_ext", nullptr, 9},
    {"draw_sprite_pos", nullptr, 11},
    {"draw_sprite_part", nullptr, 8},
    {"draw_sprite_part_ext", nullptr, 12},
    {"draw_sprite_general", nullptr, 16},
    {"draw_sprite_stretched", nullptr, 6},
    {"draw_sprite_stretched_ext", nullptr, 8},
    {"draw_sprite_tiled", nullptr, 4},
    {"draw_sprite_tiled_ext", nullptr, 8},
    {"draw_background", nullptr, 3},
    {"draw_background_ext", nullptr, 8},
    {"draw_background_part", nullptr, 7},
    {"draw_background_part_ext", nullptr, 11},
    {"draw_background_general", nullptr, 15},
    {"draw_background_stretched", nullptr, 5},
    {"draw_background_stretched_ext", nullptr, 7},
    {"draw_background_tiled", nullptr, 3},
    {"draw_background_tiled_ext", nullptr, 7},
    {"draw_surface", nullptr, 3},
    {"draw_surface_ext", nullptr, 8},
    {"draw_surface_part", nullptr, 7},
    {"draw_surface_part_ext", nullptr, 11},
    {"draw_surface_general", nullptr, 15},
    {"draw_surface_stretched", nullptr, 5},
    {"draw_surface_stretched_ext", nullptr, 7},
    {"draw_surface_tiled", nullptr, 3},
    {"draw_surface_tiled_ext", nullptr, 7},
    {"surface_create", nullptr, 2},
    {"surface_create_ext", nullptr, 3},
    {"surface_resize", nullptr, 3},
    {"surface_exists", nullptr, 1},
    {"surface_free", nullptr, 1},
    {"surface_get_width", nullptr, 1},
    {"surface_get_height", nullptr, 1},
    {"surface_get_texture", nullptr, 1},
    {"surface_set_target", nullptr, 1},
    {"surface_set_target_ext", nullptr, 2},
    {"surface_reset_target", nullptr, 0},
    {"surface_save", nullptr, 2},
    {"surface_save_part", nullptr, 6},
    {"surface_getpixel_ext", nullptr, 3},
    {"surface_getpixel", nullptr, 3},
    {"surface_copy", nullptr, 4},
    {"surface_copy_part", nullptr, 8},
    {"tile_get_x", nullptr, 1},
    {"tile_get_y", nullptr, 1},
    {"tile_get_left", nullptr, 1},
    {"tile_get_top", nullptr, 1},
    {"tile_get_width", nullptr, 1},
    {"tile_get_height", nullptr, 1},
    {"tile_get_depth", nullptr, 1},
    {"tile_get_visible", nullptr, 1},
    {"tile_get_xscale", nullptr, 1},
    {"tile_get_yscale", nullptr, 1},
    {"tile_get_blend", nullptr, 1},
    {"tile_get_alpha", nullptr, 1},
    {"tile_get_background", nullptr, 1},
    {"tile_set_position", nullptr, 3},
    {"tile_set_visible", nullptr, 2},
    {"tile_set_background", nullptr, 2},
    {"tile_set_region", nullptr, 5},
    {"tile_set_depth", nullptr, 2},
    {"tile_set_scale", nullptr, 3},
    {"tile_set_blend", nullptr, 2},
    {"tile_set_alpha", nullptr, 2},
    {"tile_delete", nullptr, 1},
    {"tile_exists", nullptr, 1},
    {"tile_get_count", nullptr, 0},
    {"tile_add", nullptr, 8},
    {"tile_layer_hide", nullptr, 1},
    {"tile_layer_show", nullptr, 1},
    {"tile_layer_delete", nullptr, 1},
    {"tile_layer_shift", nullptr, 3},
    {"tile_layer_delete_at", nullptr, 3},
    {"tile_layer_depth", nullptr, 2},
    {"tile_layer_find", nullptr, 3},
    {"tile_get_id", nullptr, 1},
    {"tile_get_ids", nullptr, 0},
    {"tile_get_ids_at_depth", nullptr, 1},
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_skin_set", F_SkeletonSkinSet, 1},
    {"skeleton_skin_get", F_SkeletonSkinGet, 0},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 1},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
};

}  // namespace

void InitGraphicFunctions() {
  for (const SGraphicEntry& e : kEntries) Function_Add(e.name, e.routine, e.argCount);
}

int32_t Graphic_FunctionCount() { return int32_t(sizeof kEntries / sizeof kEntries[0]); }

void Result_MakeRealArray(ScriptValue* result, int32_t n, ...) {
  Value_Free(result);
  Value_SetReal(result, 0);
  va_list ap;
  va_start(ap, n);
  for (int32_t i = 0; i < n; ++i) {
    ScriptValue v;
    Value_SetReal(&v, va_arg(ap, double));
    Value_SetElement(result, &v, i);
  }
  va_end(ap);
}

void GR_Handle_GetUVs(int64_t handle, float uvs[4]) {
  uvs[0] = uvs[1] = 0;
  uvs[2] = uvs[3] = 1;
  if (handle == -1 || handle <= GR_Texture_Count()) return;
  const TPAGE_ENTRY* e = GR_PageEntry_FromHandle(handle);
  STexture* t = e ? GR_Texture_Get(e->Get(TPAGE_ENTRY::PAGE)) : nullptr;
  if (!t) return;
  float rw = 1.0f / float(t->Width()), rh = 1.0f / float(t->Height());
  int32_t x = e->Get(TPAGE_ENTRY::X), y = e->Get(TPAGE_ENTRY::Y);
  uvs[0] = float(x) * rw;
  uvs[1] = float(y) * rh;
  uvs[2] = float(x + e->Get(TPAGE_ENTRY::CROPW)) * rw;
  uvs[3] = float(y + e->Get(TPAGE_ENTRY::CROPH)) * rh;
}

int64_t Graphic_ArgumentHandle(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  if (v.Kind() == VALUE_PTR) return int64_t(reinterpret_cast<intptr_t>(v.ptr));
  if (v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT32 || v.Kind() == VALUE_INT64)
    return Value_TruncInt64(std::nearbyint(Num(args, index)));
  return -1;
}
