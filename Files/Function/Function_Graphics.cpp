/*
 * Gives scripts their display, window, drawing, texture, skeleton, text, sprite, background,
 * surface and tile calls. A call arrives as a count and an array of script values; its routine
 * checks the count, turns the values into numbers, colours or text with small readers, finds the
 * resource named by an index and hands the work to the graphics, window, room or resource code.
 * The lookup helpers report a missing resource and return null or -1, and the routine then stops.
 * The current room, the view, the draw alpha and the application surface's pending size are shared
 * globals, so results depend on when in the frame a call is made. InitGraphicFunctions registers
 * the table, after which scripts can reach the routines by name.
 */
#include "Files/Function/Function_Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/DS_Common.h"
#include "Files/Window/Window_Main.h"
#include "Platform/MemoryManager.h"

// Every routine is safe with fewer arguments than registered: it does nothing.
#define NEED(n) if (!Argument_Have(argc, args, (n))) return

namespace GraphicsBuiltin {

// The number in an argument; other kinds read as 0 (their payload is no number).
// Nearest, ties to even; NaN and out-of-range values give the lowest integer.
// The same through a 32-bit float first.
int32_t IntF(const ScriptValue* args, int i) {
  // The trip through a 32-bit float is part of the result: whole numbers above 2^24 can shift, so
  // 16777217 reads as 16777216. Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  // Arguments that must keep large whole numbers, such as tile ids, are read with
  // Argument_GetNumberRound instead.
  return Value_TruncInt32(std::nearbyint(double(float(Argument_GetNumber(args, i)))));
}
// Every colour argument, by the one colour rule (its low 24 bits draw).
uint32_t Col(const ScriptValue* args, int i) { return Argument_GetNumberColour(args, i); }
// Exactly 0.5 counts as true here and as false in Above below, so the two are not interchangeable.
bool FlagF(const ScriptValue* args, int i) { return Argument_GetNumberFloat(args, i) >= 0.5f; }
bool Above(const ScriptValue* args, int i) { return Argument_GetNumberFloat(args, i) > 0.5f; }

// --- Display, window and screen

BUILTIN(F_DisplayGetWidth) { NEED(0); Result_SetReal(result, GR_GetScreenWidth()); }
BUILTIN(F_DisplayGetHeight) { NEED(0); Result_SetReal(result, GR_GetScreenHeight()); }
BUILTIN(F_DisplayGetColourDepth) { NEED(0); Result_SetReal(result, GR_GetDisplayColourDepth()); }
BUILTIN(F_DisplayGetFrequency) { NEED(0); Result_SetReal(result, GR_GetDisplayFrequency()); }
// Nothing is looked up; the answer is the constant 0.
BUILTIN(F_DisplayGetOrientation) { NEED(0); Result_SetReal(result, 0); }
// The mode call takes width, height, frequency and colour depth in that order, as the two setters
// below show by filling just the fourth or the third place. A place the script does not name is
// passed as 0.
BUILTIN(F_DisplaySetSize) {
  NEED(2);
  Result_SetReal(
      result, GR_ChangeDisplayMode(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1), 0, 0) ? 1 : 0);
}
BUILTIN(F_DisplaySetColourDepth) {
  NEED(1);
  Result_SetReal(result, GR_ChangeDisplayMode(0, 0, 0, Argument_GetNumberRound(args, 0)) ? 1 : 0);
}
BUILTIN(F_DisplaySetFrequency) {
  NEED(1);
  Result_SetReal(result, GR_ChangeDisplayMode(0, 0, Argument_GetNumberRound(args, 0), 0) ? 1 : 0);
}
BUILTIN(F_DisplaySetAll) {
  NEED(4);
  Result_SetReal(result, GR_ChangeDisplayMode(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1),
                                              Argument_GetNumberRound(args, 2), Argument_GetNumberRound(args, 3))
                             ? 1
                             : 0);
}
BUILTIN(F_DisplayTestAll) {
  NEED(4);
  Result_SetReal(result, GR_TestDisplayMode(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1),
                                            Argument_GetNumberRound(args, 2), Argument_GetNumberRound(args, 3))
                             ? 1
                             : 0);
}
// The two settings are stored first and the flag is raised last; the device is not reset inside
// this call. Both numbers are truncated, so a second argument of 0.9 becomes 0 and turns vertical
// sync off, while 1 turns it on.
BUILTIN(F_DisplayReset) {
  NEED(2);
  GR_SetAntiAliasing(Value_TruncInt32(Argument_GetNumber(args, 0)));
  GR_SetVSync(Value_TruncInt32(Argument_GetNumber(args, 1)) > 0);
  Run_DeviceResetPending = true;
}
BUILTIN(F_DisplayMouseGetX) { NEED(0); Result_SetReal(result, GR_GetDisplayMouseX()); }
BUILTIN(F_DisplayMouseGetY) { NEED(0); Result_SetReal(result, GR_GetDisplayMouseY()); }
BUILTIN(F_DisplayMouseSet) {
  NEED(2);
  GR_SetDisplayMouse(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1));
}

// The switches with their own checks: count 1 and a real.
bool SwitchArgument(int32_t argc, const ScriptValue* args) {
  // The count must be exactly 1, which is stricter than NEED, where extra arguments pass. The kind
  // must be a real as well, so an integer value is refused even though other routines would read
  // it as a number. The callers can then read args[0].real directly.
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
  // NEED(0) demands no arguments, so the real check of count and kind is made by SwitchArgument,
  // with its own messages. A value of 0.5 or more switches on.
  if (SwitchArgument(argc, args)) Run_DrawEventEnabled = args[0].real >= 0.5;
}
BUILTIN(F_DrawEnableSwfAA) {
  NEED(0);
  if (SwitchArgument(argc, args)) g_SwfAntiAlias = args[0].real >= 0.5;
}
BUILTIN(F_DrawSetSwfAALevel) {
  NEED(0);
  if (!SwitchArgument(argc, args)) return;
  // The level is held between 0 and 1: -2 is stored as 0, 1.7 as 1, and 0.25 stays as it is.
  double v = args[0].real;
  // NaN keeps the level: it is no level at all.
  if (v == v) g_SwfAntiAliasLevel = float(v < 0 ? 0 : v > 1 ? 1 : v);
}
BUILTIN(F_DrawGetSwfAALevel) {
  NEED(0);
  // NEED(0) lets extra arguments through, so the exact count is tested here; a wrong count leaves
  // the result unwritten.
  if (argc != 0) {
    Error_Report("Illegal argument count", false);
    return;
  }
  Result_SetReal(result, g_SwfAntiAliasLevel);
}

// Shared by the table entries that accept a call and do nothing, such as window_set_showborder and
// window_default. The names stay callable and keep their places in the table, on which the ids
// depend.
BUILTIN(F_Nothing) { NEED(0); }
BUILTIN(F_WindowGetVisible) { NEED(0); Result_SetReal(result, Window_GetVisible() ? 1 : 0); }
// The counterpart of F_Nothing for queries: window_get_showborder and its neighbours answer 0
// through it.
BUILTIN(F_Zero) { NEED(0); Result_SetReal(result, 0); }
BUILTIN(F_WindowSetFullscreen) { NEED(1); Window_SetFullscreen(FlagF(args, 0)); }
BUILTIN(F_WindowGetFullscreen) { NEED(0); Result_SetReal(result, Window_GetFullscreen() ? 1 : 0); }
BUILTIN(F_WindowSetCaption) {
  NEED(1);
  // A value that is no text leaves the caption as it is.
  if (args[0].Kind() == VALUE_STRING) Window_SetCaption(args[0].str);
}
BUILTIN(F_WindowGetCaption) {
  NEED(0);
  // A null caption is answered as an empty string, so the result setter is not handed null.
  Result_SetString(result, Window_GetCaption() ? Window_GetCaption() : "");
}
BUILTIN(F_WindowSetCursor) {
  NEED(1);
  int32_t code = Argument_GetNumberRound(args, 0);
  Window_SetCursor(code);
  // Code -1 hides the pointer; any other code makes it visible again. The code itself is still
  // passed on in both cases, so window_get_cursor can be asked for it.
  Window_CursorVisible = code != -1;
}
BUILTIN(F_WindowGetCursor) { NEED(0); Result_SetReal(result, Window_GetCursor()); }
BUILTIN(F_WindowSetColour) { NEED(1); Window_SetColour(Col(args, 0)); }
BUILTIN(F_WindowGetColour) { NEED(0); Result_SetReal(result, Window_GetColour()); }
BUILTIN(F_WindowSetPosition) {
  NEED(2);
  Window_SetPosition(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1));
}
BUILTIN(F_WindowSetSize) {
  NEED(2);
  Window_SetSize(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1));
}
BUILTIN(F_WindowSetRectangle) {
  NEED(4);
  Window_SetRectangle(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1),
                      Argument_GetNumberRound(args, 2), Argument_GetNumberRound(args, 3));
}
BUILTIN(F_WindowCenter) { NEED(0); Window_Center(); }
BUILTIN(F_WindowGetX) { NEED(0); Result_SetReal(result, Window_GetX()); }
BUILTIN(F_WindowGetY) { NEED(0); Result_SetReal(result, Window_GetY()); }
BUILTIN(F_WindowGetWidth) { NEED(0); Result_SetReal(result, Window_GetWidth()); }
BUILTIN(F_WindowGetHeight) { NEED(0); Result_SetReal(result, Window_GetHeight()); }
BUILTIN(F_WindowMouseGetX) { NEED(0); Result_SetReal(result, Window_MouseGetX()); }
BUILTIN(F_WindowMouseGetY) { NEED(0); Result_SetReal(result, Window_MouseGetY()); }
BUILTIN(F_WindowMouseSet) {
  NEED(2);
  Window_SetMousePosition(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1));
}
BUILTIN(F_WindowViewMouseGetX) {
  NEED(1);
  Result_SetReal(result, Window_ViewMouseGetX(Argument_GetNumberRound(args, 0)));
}
BUILTIN(F_WindowViewMouseGetY) {
  NEED(1);
  Result_SetReal(result, Window_ViewMouseGetY(Argument_GetNumberRound(args, 0)));
}
// Takes no view number and uses the room position of mouse 0, unlike window_view_mouse_get_x
// above, where the script names the view.
BUILTIN(F_WindowViewsMouseGetX) { NEED(0); Result_SetReal(result, Window_GetRoomMouseX(0)); }
BUILTIN(F_WindowViewsMouseGetY) { NEED(0); Result_SetReal(result, Window_GetRoomMouseY(0)); }

// Cuts the wanted rectangle to the client area, reads it back, puts the channels in the order the
// PNG writer is given and writes the file. The buffer from the read belongs to this routine and is
// freed at the end. An empty name is reported; an empty rectangle or a failed read ends the call
// without a message and without a file.
void SaveScreen(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!name || !*name) {
    Error_Report("Trying to save screen to empty image file name.", false);
    return;
  }
  int32_t cw = g_Graphics.clientWidth, ch = g_Graphics.clientHeight;
  // A corner left of or above the client area is moved to 0 and the part cut off is taken from the
  // size: x -10 with w 100 becomes x 0 with w 90. The size has to change before x is set to 0,
  // since it needs the old x.
  if (x < 0) {
    w = int32_t(int64_t(w) + x);
    x = 0;
  }
  if (y < 0) {
    h = int32_t(int64_t(h) + y);
    y = 0;
  }
  // With a client width of 640, x 600 and w 100 leave w 40. If x lies past the right edge, cw - x
  // is zero or negative and the test below ends the call.
  if (int64_t(w) > int64_t(cw) - x) w = cw - x;
  if (int64_t(h) > int64_t(ch) - y) h = ch - y;
  if (w < 1 || h < 1) return;
  // The size goes in by address, so the steps below work with the width and height as the read
  // leaves them, not with the values worked out above.
  uint32_t* pixels = GR_D3D_ReadScreenPixels(cw, ch, x, y, &w, &h);
  if (!pixels) return;
  Image_SwapRedBlue(pixels, w, h);
  // Screen pictures are written fully opaque, whatever alpha the target held. SaveSurface leaves
  // this step out, so a saved surface keeps its alpha.
  Image_SetOpaque(pixels, w, h);
  write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), w, h);
  MEM_FREE(pixels);
}
BUILTIN(F_ScreenSave) {
  NEED(1);
  SaveScreen(Argument_GetStringOrNull(args, 0), 0, 0, g_Graphics.clientWidth, g_Graphics.clientHeight);
}
BUILTIN(F_ScreenSavePart) {
  NEED(5);
  SaveScreen(Argument_GetStringOrNull(args, 0), Argument_GetNumberRound(args, 1), Argument_GetNumberRound(args, 2),
             Argument_GetNumberRound(args, 3), Argument_GetNumberRound(args, 4));
}
uint32_t PixelAt(const ScriptValue* args) {
  float x = Argument_GetNumberFloat(args, 0), y = Argument_GetNumberFloat(args, 1);
  int32_t wx, wy;
  // While the room draws, the point is read where the current view put it on
  // the current target: the port alone misses it when the application surface
  // (or a surface the script set) has another size than the ports or room.
  const SViewState& v = g_View;
  // The view's own mapping is used just while the room is drawing its views and the view has a
  // size. Otherwise, as in a step event, the point goes through the room-to-screen mapping of the
  // current view number.
  if (Room_DrawingViews() && v.viewWidth != 0 && v.viewHeight != 0)
    Window_ViewToPort(SViewToPort{v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.viewAngle, float(v.viewportX),
                                  float(v.viewportY), float(v.viewportWidth), float(v.viewportHeight)},
                      x, y, &wx, &wy);
  else
    Window_RoomToScreen(Run_ViewCurrent, x, y, &wx, &wy);
  return GR_GetScreenPixel(wx, wy);
}
BUILTIN(F_DrawGetPixelExt) { NEED(2); Result_SetReal(result, PixelAt(args)); }
// The mask drops the top byte, so the answer is a plain 24-bit colour that can be compared with
// one from make_colour_rgb. The ext routine above keeps all 32 bits.
BUILTIN(F_DrawGetPixel) { NEED(2); Result_SetReal(result, PixelAt(args) & 0xFFFFFFu); }

// --- Colour and draw state

BUILTIN(F_DrawSetColour) { NEED(1); GR_SetColour(Col(args, 0)); }
BUILTIN(F_DrawSetAlpha) { NEED(1); GR_SetAlpha(Argument_GetNumberFloat(args, 0)); }
// Drops the byte above the 24 colour bits, so scripts get back a colour without alpha;
// draw_get_alpha is the way to ask for that.
BUILTIN(F_DrawGetColour) { NEED(0); Result_SetReal(result, GR_GetColour() & 0xFFFFFFu); }
BUILTIN(F_DrawGetAlpha) { NEED(0); Result_SetReal(result, GR_GetAlpha()); }
// Red goes in the lowest byte, then green, then blue: (255, 128, 0) gives 128 * 256 + 255 = 33023.
// Parts are not held to 0..255, so a larger one carries into its neighbour: (300, 0, 0) gives 300,
// which reads back as red 44 and green 1. The sums are done in 64 bits and cut to 32 at the end,
// so large parts wrap instead of overflowing a signed integer.
BUILTIN(F_MakeColourRGB) {
  NEED(3);
  int64_t r = Value_TruncInt32(Argument_GetNumber(args, 0)), g = Value_TruncInt32(Argument_GetNumber(args, 1)),
          b = Value_TruncInt32(Argument_GetNumber(args, 2));
  // Unmasked, in 32 bits as the word always was.
  Result_SetReal(result, double(int32_t(uint32_t((b * 256 + g) * 256 + r))));
}
// Parts wrap at 256 and are not clamped: a hue of 300 is used as 44, and 256 as 0.
BUILTIN(F_MakeColourHSV) {
  NEED(3);
  // The low 8 bits of each part, by the colour rule (past 32 bits too).
  uint8_t hsv[3] = {uint8_t(Col(args, 0)), uint8_t(Col(args, 1)), uint8_t(Col(args, 2))};
  Result_SetReal(result, Colour_FromHSV(hsv));
}
// The rounded colour's part by C division and remainder, so a negative colour
// gives a negative or zero part (colour_get_red(-1) is -1); wrapped at 32 bits
// first, which keeps every part of a colour past the sign bit.
template <int64_t kDivisor>
BUILTIN(F_ColourGetChannel) {
  NEED(1);
  double d = Argument_GetNumber(args, 0);
  // fmod keeps the sign of the colour and brings it below 2^32 in size, so the conversion to a
  // 64-bit integer is in range. For example 4294967551, which is 2^32 + 255, becomes 255. NaN and
  // the infinities are taken as 0.
  int64_t c = std::isfinite(d) ? int64_t(std::fmod(std::nearbyint(d), 4294967296.0)) : 0;
  // The divisor picks the byte: 1 for red, 256 for green, 65536 for blue. For 33023 this gives
  // 255, 128 and 0.
  Result_SetReal(result, double(c / kDivisor % 256));
}
// The index selects one of the three bytes that Colour_ToHSV fills: the table uses 0 for hue, 1
// for saturation and 2 for value, so the answers run from 0 to 255.
template <int kIndex>
BUILTIN(F_ColourGetHSV) {
  NEED(1);
  uint8_t hsv[3];
  Colour_ToHSV(Col(args, 0), hsv);
  Result_SetReal(result, hsv[kIndex]);
}
BUILTIN(F_MergeColour) {
  NEED(3);
  Result_SetReal(result, GR_MergeColour(Col(args, 0), Col(args, 1), Argument_GetNumberFloat(args, 2)));
}
BUILTIN(F_DrawSetBlendMode) { NEED(1); GR_SetBlendMode(IntF(args, 0)); }
BUILTIN(F_DrawSetBlendModeExt) { NEED(2); GR_SetBlendModeExt(IntF(args, 0), IntF(args, 1)); }
BUILTIN(F_DrawSetColourWriteEnable) {
  NEED(4);
  GR_SetColourWriteEnable(Above(args, 0), Above(args, 1), Above(args, 2), Above(args, 3));
}
BUILTIN(F_DrawSetAlphaTest) { NEED(1); GR_SetAlphaTest(Above(args, 0)); }
BUILTIN(F_DrawGetAlphaTest) { NEED(0); Result_SetReal(result, GR_GetAlphaTest() ? 1 : 0); }
// Unlike IntF, this reader holds numbers beyond the 32-bit range at the limits, so a huge
// reference value stays huge and does not turn into the lowest integer.
BUILTIN(F_DrawSetAlphaTestRef) { NEED(1); GR_SetAlphaTestRef(Value_RoundClampInt32(Argument_GetNumber(args, 0))); }
BUILTIN(F_DrawGetAlphaTestRef) { NEED(0); Result_SetReal(result, GR_GetAlphaTestRef()); }
BUILTIN(F_ShaderEnableCornerId) {
  NEED(0);
  // The result is -1 on every path, the successful one included, so it does not tell a script
  // whether the switch was taken.
  Result_SetReal(result, -1);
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
// Sets the top byte so the clear is opaque. draw_clear_alpha below passes the alpha as a separate
// number instead.
BUILTIN(F_DrawClear) { NEED(1); GR_DrawClear(Col(args, 0) | 0xFF000000u); }
BUILTIN(F_DrawClearAlpha) { NEED(2); GR_DrawClearAlpha(Col(args, 0), Argument_GetNumberFloat(args, 1)); }

// --- Shapes

BUILTIN(F_DrawRectangle) {
  NEED(5);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_DrawRectangle(num[0], num[1], num[2], num[3], FlagF(args, 4));
}
// Passes a fixed 10 and 10 where draw_roundrect_ext passes its arguments 4 and 5. The coloured
// pair further down does the same, so a change to the default has to be made in both places.
BUILTIN(F_DrawRoundRect) {
  NEED(5);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_DrawRoundRect(num[0], num[1], num[2], num[3], 10, 10, FlagF(args, 4));
}
BUILTIN(F_DrawRoundRectExt) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<6>(args);
  GR_DrawRoundRect(num[0], num[1], num[2], num[3], num[4], num[5], FlagF(args, 6));
}
BUILTIN(F_DrawTriangle) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<6>(args);
  GR_DrawTriangle(num[0], num[1], num[2], num[3], num[4], num[5], FlagF(args, 6));
}
BUILTIN(F_DrawCircle) {
  NEED(4);
  const auto num = Argument_GetNumberFloats<3>(args);
  GR_DrawCircle(num[0], num[1], num[2], FlagF(args, 3));
}
BUILTIN(F_DrawEllipse) {
  NEED(5);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_DrawEllipse(num[0], num[1], num[2], num[3], FlagF(args, 4));
}
BUILTIN(F_DrawButton) {
  NEED(5);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_DrawButton(num[0], num[1], num[2], num[3], FlagF(args, 4));
}
// The bar takes three colours, but the script gives just two ends; the middle one is mixed half
// and half from them. Argument 5 is a colour of its own and takes no part in the mix.
BUILTIN(F_DrawHealthbar) {
  NEED(11);
  const auto num = Argument_GetNumberFloats<5>(args);
  uint32_t minimum = Col(args, 6), maximum = Col(args, 7);
  GR_DrawHealthbar(num[0], num[1], num[2], num[3], num[4], Col(args, 5), minimum,
                   GR_MergeColour(minimum, maximum, 0.5), maximum, IntF(args, 8), FlagF(args, 9), FlagF(args, 10));
}
BUILTIN(F_DrawPointColour) {
  NEED(3);
  GR_DrawPointColour(Argument_GetNumberFloat(args, 0), Argument_GetNumberFloat(args, 1), Col(args, 2));
}
BUILTIN(F_DrawLineColour) {
  NEED(6);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_DrawLineColour(num[0], num[1], num[2], num[3], Col(args, 4), Col(args, 5));
}
BUILTIN(F_DrawLineWidthColour) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<5>(args);
  GR_DrawLineWidthColour(num[0], num[1], num[2], num[3], num[4], Col(args, 5), Col(args, 6));
}
BUILTIN(F_DrawRectangleColour) {
  NEED(9);
  const auto num = Argument_GetNumberFloats<4>(args);
  // The four colours are passed in the script's own order; which corner each belongs to is settled
  // by GR_DrawRectangleColour.
  GR_DrawRectangleColour(num[0], num[1], num[2], num[3], Col(args, 4), Col(args, 5), Col(args, 6), Col(args, 7),
                         FlagF(args, 8));
}
BUILTIN(F_DrawRoundRectColour) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_DrawRoundRectColour(num[0], num[1], num[2], num[3], 10, 10, Col(args, 4), Col(args, 5), FlagF(args, 6));
}
BUILTIN(F_DrawRoundRectColourExt) {
  NEED(9);
  const auto num = Argument_GetNumberFloats<6>(args);
  GR_DrawRoundRectColour(num[0], num[1], num[2], num[3], num[4], num[5], Col(args, 6), Col(args, 7), FlagF(args, 8));
}
BUILTIN(F_DrawTriangleColour) {
  NEED(10);
  const auto num = Argument_GetNumberFloats<6>(args);
  GR_DrawTriangleColour(num[0], num[1], num[2], num[3], num[4], num[5], Col(args, 6), Col(args, 7), Col(args, 8),
                        FlagF(args, 9));
}
BUILTIN(F_DrawCircleColour) {
  NEED(6);
  const auto num = Argument_GetNumberFloats<3>(args);
  GR_DrawCircleColour(num[0], num[1], num[2], Col(args, 3), Col(args, 4), FlagF(args, 5));
}
BUILTIN(F_DrawEllipseColour) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_DrawEllipseColour(num[0], num[1], num[2], num[3], Col(args, 4), Col(args, 5), FlagF(args, 6));
}
// Held at the 32-bit limits, so a precision past them is the most there is.
BUILTIN(F_DrawSetCirclePrecision) {
  NEED(1);
  GR_SetCirclePrecision(Value_RoundClampInt32(double(Argument_GetNumberFloat(args, 0))));
}
// Opens a primitive with -1 as the texture handle, meaning none. A script sends begin, then any
// number of draw_vertex calls, then draw_primitive_end, and the points gather in the graphics
// layer between the calls.
BUILTIN(F_DrawPrimitiveBegin) { NEED(1); GR_PrimitiveBegin(IntF(args, 0), -1); }
// A second argument that holds neither a pointer nor a number is read as handle -1, so the call
// then does the same as draw_primitive_begin.
BUILTIN(F_DrawPrimitiveBeginTexture) { NEED(2); GR_PrimitiveBegin(IntF(args, 0), Graphic_ArgumentHandle(args, 1)); }
BUILTIN(F_DrawPrimitiveEnd) { NEED(0); GR_PrimitiveEnd(); }
BUILTIN(F_DrawVertex) {
  NEED(2);
  GR_PrimitiveVertex(Argument_GetNumberFloat(args, 0), Argument_GetNumberFloat(args, 1));
}
// Argument 2 is a colour, so it is read again through Col. The plain number in num[2] is there
// just because the array covers a run of arguments, and it is not used.
BUILTIN(F_DrawVertexColour) {
  NEED(4);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_PrimitiveVertexColour(num[0], num[1], Col(args, 2), num[3]);
}
BUILTIN(F_DrawVertexTexture) {
  NEED(4);
  const auto num = Argument_GetNumberFloats<4>(args);
  GR_PrimitiveVertexTexture(num[0], num[1], num[2], num[3]);
}
BUILTIN(F_DrawVertexTextureColour) {
  NEED(6);
  const auto num = Argument_GetNumberFloats<6>(args);
  GR_PrimitiveVertexTextureColour(num[0], num[1], num[2], num[3], Col(args, 4), num[5]);
}
BUILTIN(F_DrawPath) {
  NEED(4);
  int32_t n = Argument_GetNumberRound(args, 0);
  // The existence test must come before Path_Get, whose result is used at once without a null
  // test.
  if (!Path_Exists(n)) {
    Error_Report("Trying to drawn non-existing path.", false);
    return;
  }
  // An absolute path is drawn where its own points lie, so the script's x and y are replaced by 0;
  // otherwise they are passed on with the flag off.
  bool absolute = FlagF(args, 3);
  Path_Get(n)->Draw(absolute ? 0.0f : Argument_GetNumberFloat(args, 1),
                    absolute ? 0.0f : Argument_GetNumberFloat(args, 2), absolute);
}

// --- Textures

int32_t SlotOf(const ScriptValue* args, int i) {
  // A texture argument can be a pointer value, as sprite_get_texture returns, or a number; both
  // come out as one 64-bit handle. A kind that can hold neither gives -1. The handle is then
  // narrowed to a slot number through a 32-bit float, which is exact for whole numbers up to 2^24.
  int64_t h = Graphic_ArgumentHandle(args, i);
  return Value_TruncInt32(std::nearbyint(double(float(h))));
}
BUILTIN(F_TextureExists) { NEED(1); Result_SetReal(result, GR_Texture_Exists(SlotOf(args, 0)) ? 1 : 0); }
// One routine serves both texture_get_width and texture_get_height; the flag picks the side when
// the template is made.
template <bool kWidth>
BUILTIN(F_TextureGetSize) {
  NEED(1);
  int32_t slot = SlotOf(args, 0);
  // A handle that names no existing slot answers 1 for both sides, without a message.
  const STextureSlot* s = GR_Texture_Exists(slot) ? GR_Texture_GetSlot(slot) : nullptr;
  if (!s) {
    Result_SetReal(result, 1);
    return;
  }
  // The answer is the size times the size of a texel, not a count of pixels: a width of 96 with a
  // texelWidth of 1/128 gives 0.75.
  Result_SetReal(result, kWidth ? double(s->width) * s->texelWidth : double(s->height) * s->texelHeight);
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
  // The skeleton getters may come back with null when there is no name; scripts then see an empty
  // string.
  Result_SetString(r, text ? text : "");
}
// Null when the call runs without an instance, or when the instance has no skeleton. The skeleton
// routines test for null before they use it and then leave with the result they set at the start.
CSkeletonInstance* SkeletonOf(CInstance* self) { return self != nullptr ? self->GetSkeletonInstance() : nullptr; }
CSkeletonSprite* SkeletonSprite(const ScriptValue* args, int i) {
  CSprite* s = Sprite_Get(Argument_GetNumberRound(args, i));
  // Three things must hold: the sprite exists, it is of the skeleton kind, and its skeleton data
  // is present. Testing the kind first keeps bitmap and vector sprites from being used as
  // skeletons.
  return s != nullptr && s->kind == SPRITE_KIND_SKELETON && s->skeleton != nullptr ? s->skeleton : nullptr;
}

BUILTIN(F_SkeletonAnimationSet) {
  (void)other;
  // The result starts at -1 and becomes 1 only at the end, so a wrong count, a wrong kind and an
  // instance without a skeleton all read as -1. The other skeleton setters work in the same way.
  Result_SetReal(result, -1);
  if (argc != 1) return Error_Report("skeleton_animation_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_STRING) return Error_Report("skeleton_animation_set: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  k->SetAnimation(args[0].str);
  // A new animation starts from its beginning, so the instance's frame goes back to 0. The ext
  // routine below, which names a track, leaves image_index alone.
  self->image_index = 0;
  Result_SetReal(result, 1);
}
// Argument 1 is the track for the animation. It must be a real, tested before it is rounded to a
// whole number.
BUILTIN(F_SkeletonAnimationSetExt) {
  (void)other;
  Result_SetReal(result, -1);
  if (argc != 2) return Error_Report("skeleton_animation_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_REAL)
    return Error_Report("skeleton_animation_set_ext: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  k->SetAnimationExt(args[0].str, Argument_GetNumberRound(args, 1));
  Result_SetReal(result, 1);
}
BUILTIN(F_SkeletonAnimationGet) {
  (void)other;
  CSkeletonInstance* k = SkeletonOf(self);
  // The same routine stands behind skeleton_animation_get, which has no argument and reads track
  // 0, and skeleton_animation_get_ext, whose argument names the track. The test of args guards a
  // call without an argument array.
  int32_t track = argc >= 1 && args ? Argument_GetNumberRound(args, 0) : 0;
  SetText(result, k ? k->GetAnimation(track) : "");
}
BUILTIN(F_SkeletonAnimationGetDuration) {
  NEED(1);
  // The duration is 0 unless the instance has a skeleton to ask, so a script cannot tell a missing
  // skeleton from an animation of no length.
  Result_SetReal(result, 0);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k != nullptr) Result_SetReal(result, k->GetAnimationDuration(Argument_GetStringOrNull(args, 0)));
}
BUILTIN(F_SkeletonAnimationClear) {
  NEED(1);
  Result_SetReal(result, 0);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k != nullptr) k->ClearTrack(Argument_GetNumberRound(args, 0));
}
BUILTIN(F_SkeletonAnimationMix) {
  (void)other;
  Result_SetReal(result, -1);
  if (argc != 3) return Error_Report("skeleton_animation_mix: Illegal argument count", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  // The two animation names come first and the mix amount last. The kinds are not tested here, so
  // a name argument that is no string reaches SetMix in whatever form Argument_GetStringOrNull
  // gives it.
  k->SetMix(Argument_GetStringOrNull(args, 0), Argument_GetStringOrNull(args, 1), Argument_GetNumberFloat(args, 2));
  Result_SetReal(result, 1);
}
BUILTIN(F_SkeletonSkinSet) {
  (void)other;
  Result_SetReal(result, -1);
  if (argc != 1) return Error_Report("skeleton_skin_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_STRING) return Error_Report("skeleton_skin_set: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  k->SetSkin(args[0].str);
  Result_SetReal(result, 1);
}
BUILTIN(F_SkeletonSkinGet) {
  (void)other, (void)argc, (void)args;
  CSkeletonInstance* k = SkeletonOf(self);
  SetText(result, k ? k->GetSkin() : "");
}
BUILTIN(F_SkeletonAttachmentSet) {
  (void)other;
  Result_SetReal(result, -1);
  if (argc != 2) return Error_Report("skeleton_attachment_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_STRING) return Error_Report("skeleton_attachment_set: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  const char* name;
  // The second argument may be a real, taken as a sprite index, or a name. SetAttachment gets a
  // name or null in both cases, and the slot named by argument 0 must be a string, as checked
  // above.
  if (args[1].Kind() == VALUE_REAL) {
    // A sprite index names the attachment made from that sprite; a missing sprite clears the slot.
    CSprite* s = Sprite_Get(Argument_GetNumberRound(args, 1));
    name = s != nullptr ? Sprite_GetName(s->index) : nullptr;
  } else {
    name = Argument_GetStringOrNull(args, 1);
  }
  k->SetAttachment(args[0].str, name);
  Result_SetReal(result, 1);
}
BUILTIN(F_SkeletonAttachmentGet) {
  NEED(1);
  CSkeletonInstance* k = SkeletonOf(self);
  SetText(result, k ? k->GetAttachment(Argument_GetStringOrNull(args, 0)) : "");
}
BUILTIN(F_SkeletonAttachmentCreate) {
  (void)other;
  Result_SetReal(result, -1);
  if (argc != 8) return Error_Report("skeleton_attachment_create: Illegal argument count", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  int32_t sprite = Argument_GetNumberRound(args, 1), frame = Argument_GetNumberRound(args, 2);
  // A sprite that does not exist or a negative frame makes no attachment, and no message is shown.
  // The result is still 1, which therefore says that the instance has a skeleton and not that
  // something was created.
  if (Sprite_Exists(sprite) && frame >= 0)
    k->CreateAttachment(Argument_GetStringOrNull(args, 0), sprite, frame, Argument_GetNumberFloat(args, 3),
                        Argument_GetNumberFloat(args, 4), Argument_GetNumberFloat(args, 5),
                        Argument_GetNumberFloat(args, 6), Argument_GetNumberFloat(args, 7));
  Result_SetReal(result, 1);
}
BUILTIN(F_SkeletonCollisionDrawSet) {
  (void)other;
  Result_SetReal(result, -1);
  if (argc != 1) return Error_Report("skeleton_collision_draw_set: Illegal argument count", false);
  if (args[0].Kind() != VALUE_REAL) return Error_Report("skeleton_collision_draw_set: Illegal argument type", false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  // Here the value must lie above 0.5; exactly 0.5 switches the collision drawing off.
  k->drawCollision = args[0].real > 0.5;
  Result_SetReal(result, 1);
}
// The four bone routines differ only in the member function they call and in the message, so the
// member function is a template argument. The result has three values: -1 for a wrong count or no
// skeleton, 0 when the operation reports failure, and 1 when it succeeds.
template <auto Op>
void BoneOp(ScriptValue* result, CInstance* self, int32_t argc, ScriptValue* args, const char* message) {
  Result_SetReal(result, -1);
  if (argc != 2) return Error_Report(message, false);
  CSkeletonInstance* k = SkeletonOf(self);
  if (k == nullptr) return;
  Result_SetReal(result, (k->*Op)(Argument_GetStringOrNull(args, 0), Argument_GetNumberRound(args, 1)) ? 1 : 0);
}
BUILTIN(F_SkeletonBoneDataGet) {
  (void)other;
  BoneOp<&CSkeletonInstance::GetBoneData>(result, self, argc, args, "skeleton_bone_data_get: Illegal argument count");
}
BUILTIN(F_SkeletonBoneDataSet) {
  (void)other;
  BoneOp<&CSkeletonInstance::SetBoneData>(result, self, argc, args, "skeleton_bone_data_set: Illegal argument count");
}
BUILTIN(F_SkeletonBoneStateGet) {
  (void)other;
  BoneOp<&CSkeletonInstance::GetBoneState>(result, self, argc, args, "skeleton_bone_data_get: Illegal argument count");
}
BUILTIN(F_SkeletonBoneStateSet) {
  (void)other;
  BoneOp<&CSkeletonInstance::SetBoneState>(result, self, argc, args, "skeleton_bone_data_set: Illegal argument count");
}
// Works from a sprite index alone and needs no instance. The result is -1 whether or not anything
// was drawn, and a sprite that is no skeleton is passed over without a message.
BUILTIN(F_DrawSkeleton) {
  (void)self, (void)other;
  Result_SetReal(result, -1);
  if (argc != 11) return Error_Report("draw_skeleton: Illegal argument count", false);
  CSkeletonSprite* k = SkeletonSprite(args, 0);
  if (k != nullptr)
    k->Draw(Argument_GetStringOrNull(args, 1), Argument_GetStringOrNull(args, 2), Argument_GetNumberRound(args, 3),
            Argument_GetNumberFloat(args, 4), Argument_GetNumberFloat(args, 5), Argument_GetNumberFloat(args, 6),
            Argument_GetNumberFloat(args, 7), Argument_GetNumberFloat(args, 8),
            Col(args, 9), Argument_GetNumberFloat(args, 10));
}
// Differs from draw_skeleton in argument 3: there it is a rounded frame number, here it stays a
// float and goes to DrawTime.
BUILTIN(F_DrawSkeletonTime) {
  (void)self, (void)other;
  Result_SetReal(result, -1);
  if (argc != 11) return Error_Report("draw_skeleton: Illegal argument count", false);
  CSkeletonSprite* k = SkeletonSprite(args, 0);
  if (k != nullptr)
    k->DrawTime(Argument_GetStringOrNull(args, 1), Argument_GetStringOrNull(args, 2), Argument_GetNumberFloat(args, 3),
                Argument_GetNumberFloat(args, 4), Argument_GetNumberFloat(args, 5), Argument_GetNumberFloat(args, 6),
                Argument_GetNumberFloat(args, 7), Argument_GetNumberFloat(args, 8),
                Col(args, 9), Argument_GetNumberFloat(args, 10));
}
BUILTIN(F_DrawSkeletonCollision) {
  (void)self, (void)other;
  Result_SetReal(result, -1);
  if (argc != 9) return Error_Report("draw_skeleton_collision: Illegal argument count", false);
  CSkeletonSprite* k = SkeletonSprite(args, 0);
  if (k != nullptr)
    k->DrawCollision(Argument_GetStringOrNull(args, 1), Argument_GetNumberRound(args, 2),
                     Argument_GetNumberFloat(args, 3), Argument_GetNumberFloat(args, 4),
                     Argument_GetNumberFloat(args, 5), Argument_GetNumberFloat(args, 6),
                     Argument_GetNumberFloat(args, 7));
}
// The shared body of the three list built-ins: who goes into the messages and which picks the
// list, 0 for animations, 1 for skins and anything else for slots. The checks run from count to
// sprite to list, and the first one that fails ends the call. The result is -1 even when the list
// was filled, so the script has to look in the list.
void SkeletonList(ScriptValue* result, int32_t argc, ScriptValue* args, const char* who, int which) {
  Result_SetReal(result, -1);
  char message[96];
  if (argc != 2) {
    // snprintf cuts the text to the 96-byte buffer, so a longer name would shorten the message but
    // not write past the end.
    snprintf(message, sizeof message, "%s: Illegal argument count", who);
    return Error_Report(message, false);
  }
  CSkeletonSprite* k = SkeletonSprite(args, 0);
  if (k == nullptr) {
    snprintf(message, sizeof message, "%s: Sprite is not a Skeleton", who);
    return Error_Report(message, false);
  }
  int32_t list = Argument_GetNumberRound(args, 1);
  // The skeleton gets the list by id and not by pointer, so the id is checked here before it is
  // passed on.
  if (DsList_Get(list) == nullptr) return Error_Report("Data structure with index does not exist.", false);
  if (which == 0) k->ListAnimations(list);
  else if (which == 1) k->ListSkins(list);
  else k->ListSlots(list);
}
BUILTIN(F_SkeletonAnimationList) {
  (void)self, (void)other;
  SkeletonList(result, argc, args, "skeleton_animation_list", 0);
}
BUILTIN(F_SkeletonSkinList) { (void)self, (void)other; SkeletonList(result, argc, args, "skeleton_skin_list", 1); }
BUILTIN(F_SkeletonSlotData) { (void)self, (void)other; SkeletonList(result, argc, args, "skeleton_slot_map", 2); }
// --- Text

// The text a draw built-in shows: a string as it is, any other value in its
// text form, which the holder frees.
class CTextArgument {
 public:
  // A string is used in place and owned_ stays null; any other kind is turned into text that
  // owned_ holds. text_ is worked out from owned_, and C++ initialises fields in the order they
  // are declared, so owned_ must stay declared before text_.
  CTextArgument(const ScriptValue* args, int i)
      : owned_(args[i].Kind() == VALUE_STRING ? nullptr : GR_Text_ValueToString(&args[i])),
        text_(owned_ ? owned_ : args[i].str) {}
  // For a string argument owned_ is null and the script's text is left alone. For converted text
  // this ends its life, so a pointer taken from Get must not be kept after the holder is gone.
  ~CTextArgument() { MEM_FREE(owned_); }
  // A copy would hold the same owned_ pointer and both destructors would free it, so copying is
  // ruled out.
  CTextArgument(const CTextArgument&) = delete;
  CTextArgument& operator=(const CTextArgument&) = delete;
  const char* Get() const { return text_; }

 private:
  // The converted text, or null when the argument already was a string; it also decides what the
  // destructor frees.
  char* owned_;
  // The text to draw. It points either into the script value or at owned_, and is not freed
  // through this pointer.
  const char* text_;
};

BUILTIN(F_DrawSetFont) { NEED(1); GR_Text_SetFont(IntF(args, 0)); }
BUILTIN(F_DrawSetHAlign) { NEED(1); GR_Text_SetHAlign(IntF(args, 0)); }
BUILTIN(F_DrawSetVAlign) { NEED(1); GR_Text_SetVAlign(IntF(args, 0)); }
// The holder is a temporary, so it lives until the whole statement has ended and the text is valid
// during the measuring call. Moving Get into a variable of its own would leave a dangling pointer
// for converted values. The two -1 arguments take the places that string_width_ext fills from the
// script.
BUILTIN(F_StringWidth) { NEED(1); Result_SetReal(result, GR_Text_GetWidth(CTextArgument(args, 0).Get(), -1, -1)); }
BUILTIN(F_StringHeight) { NEED(1); Result_SetReal(result, GR_Text_GetHeight(CTextArgument(args, 0).Get(), -1, -1)); }
BUILTIN(F_StringWidthExt) {
  NEED(3);
  Result_SetReal(result, GR_Text_GetWidth(CTextArgument(args, 0).Get(), IntF(args, 1), IntF(args, 2)));
}
BUILTIN(F_StringHeightExt) {
  NEED(3);
  Result_SetReal(result, GR_Text_GetHeight(CTextArgument(args, 0).Get(), IntF(args, 1), IntF(args, 2)));
}
// The text is argument 2, after the position. The two -1 arguments stand where draw_text_ext
// passes its arguments 3 and 4.
BUILTIN(F_DrawText) {
  NEED(3);
  GR_Text_Draw(Argument_GetNumberFloat(args, 0), Argument_GetNumberFloat(args, 1), CTextArgument(args, 2).Get(), -1,
               -1);
}
BUILTIN(F_DrawTextExt) {
  NEED(5);
  GR_Text_Draw(Argument_GetNumberFloat(args, 0), Argument_GetNumberFloat(args, 1), CTextArgument(args, 2).Get(),
               IntF(args, 3), IntF(args, 4));
}
// The array covers all six arguments, the text at index 2 included; its number form is ignored and
// the text is taken through CTextArgument. The numbers after the text therefore start at num[3].
BUILTIN(F_DrawTextTransformed) {
  NEED(6);
  const auto num = Argument_GetNumberFloats<6>(args);
  GR_Text_DrawTransformed(num[0], num[1], CTextArgument(args, 2).Get(), -1, -1, num[3], num[4], num[5]);
}
BUILTIN(F_DrawTextExtTransformed) {
  NEED(8);
  const auto num = Argument_GetNumberFloats<8>(args);
  GR_Text_DrawTransformed(num[0], num[1], CTextArgument(args, 2).Get(), IntF(args, 3), IntF(args, 4), num[5], num[6],
                          num[7]);
}
BUILTIN(F_DrawTextColour) {
  NEED(8);
  const auto num = Argument_GetNumberFloats<8>(args);
  GR_Text_DrawColour(num[0], num[1], CTextArgument(args, 2).Get(), -1, -1, Col(args, 3), Col(args, 4), Col(args, 5),
                     Col(args, 6), num[7]);
}
BUILTIN(F_DrawTextExtColour) {
  NEED(10);
  const auto num = Argument_GetNumberFloats<10>(args);
  GR_Text_DrawColour(num[0], num[1], CTextArgument(args, 2).Get(), IntF(args, 3), IntF(args, 4), Col(args, 5),
                     Col(args, 6), Col(args, 7), Col(args, 8), num[9]);
}
BUILTIN(F_DrawTextTransformedColour) {
  NEED(11);
  const auto num = Argument_GetNumberFloats<11>(args);
  GR_Text_DrawTransformedColour(num[0], num[1], CTextArgument(args, 2).Get(), -1, -1, num[3], num[4], num[5],
                                Col(args, 6), Col(args, 7), Col(args, 8), Col(args, 9), num[10]);
}
// The longest of the text calls: position, text, two whole numbers, three transform numbers, four
// colours and the alpha. The shorter ones pass -1 or leave out the parts they do not offer.
BUILTIN(F_DrawTextExtTransformedColour) {
  NEED(13);
  const auto num = Argument_GetNumberFloats<13>(args);
  GR_Text_DrawTransformedColour(num[0], num[1], CTextArgument(args, 2).Get(), IntF(args, 3), IntF(args, 4), num[5],
                                num[6], num[7], Col(args, 8), Col(args, 9), Col(args, 10), Col(args, 11), num[12]);
}

// --- Texture handles and UVs

void SetPointer(ScriptValue* r, int64_t handle) {
  // Whatever the result held is released before the fields are overwritten, since its old pointer
  // would be lost afterwards. The value becomes a pointer kind that carries the handle's bits, and
  // Graphic_ArgumentHandle reads them back when a script passes it to another built-in.
  Value_Free(r);
  r->ptr = reinterpret_cast<void*>(intptr_t(handle));
  r->flags = 0;
  r->kind = VALUE_PTR;
}

// A frame number, rounded down.
int32_t FrameNumber(double f, const CSprite* s) { return s->FrameNumber(std::floor(f)); }
// The instance's current frame for a negative subimage (NaN included).
int32_t InstanceFrame(const CInstance* self, const CSprite* s) {
  // Without an instance the frame is 0. Otherwise image_index is rounded down, so 3.9 shows frame
  // 3.
  return self ? FrameNumber(double(self->image_index), s) : 0;
}
// A subimage of 2.7 gives frame 2, and -1 gives the instance's current frame. NaN fails the
// comparison and so takes the instance's frame too. A number past the last frame is left to
// CSprite::FrameNumber.
int32_t SubimageFrame(double subimage, const CInstance* self, const CSprite* s) {
  return subimage >= 0 ? FrameNumber(subimage, s) : InstanceFrame(self, s);
}

// A sprite for its texture: null (with the message) when there is none to
// give. The UVs have one message for every sprite without frame bitmaps.
CSprite* TextureSprite(ScriptValue* result, const ScriptValue* args, CInstance* self, bool uvs, int32_t* frame) {
  // Index and subimage are both rounded to the nearest whole number here, unlike in DrawnSprite. A
  // subimage of 1.7 gives frame 2, and -0.4 rounds to zero and gives frame 0, whereas drawing
  // would round it down to -1 and use the instance's frame.
  int32_t index = IntF(args, 0);
  if (!Sprite_Exists(index)) {
    Error_Report("Trying to get texture from non-existing sprite.", false);
    return nullptr;
  }
  CSprite* s = Sprite_Get(index);
  // This test must stay ahead of the one below, which would otherwise catch the same sprites and
  // show the sprite_get_texture messages. On this path the result is left unwritten.
  if (uvs && s->kind != SPRITE_KIND_BITMAP) {
    Error_Report("sprite_get_uvs: not supported for vector sprites", false);
    return nullptr;
  }
  if (s->kind != SPRITE_KIND_BITMAP) {
    // For sprite_get_texture a sprite of the wrong kind also sets the result to -1, which a later
    // texture argument would read as no texture.
    Result_SetReal(result, -1);
    Error_Report(s->kind == SPRITE_KIND_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                               : "sprite_get_texture: not supported for skeleton based sprites",
                 false);
    return nullptr;
  }
  *frame = SubimageFrame(std::nearbyint(double(Argument_GetNumberFloat(args, 1))), self, s);
  return s;
}
BUILTIN(F_SpriteGetTexture) {
  NEED(2);
  int32_t frame = 0;
  if (CSprite* s = TextureSprite(result, args, self, false, &frame)) SetPointer(result, s->GetTexture(frame));
}
// The script gets an array of four numbers: left, top, right and bottom, as GR_Handle_GetUVs fills
// them.
void SetUVs(ScriptValue* result, int64_t handle) {
  float uvs[4];
  GR_Handle_GetUVs(handle, uvs);
  Result_SetRealArray(result, uvs, 4);
}
BUILTIN(F_SpriteGetUVs) {
  NEED(2);
  int32_t frame = 0;
  if (CSprite* s = TextureSprite(result, args, self, true, &frame)) SetUVs(result, s->GetTexture(frame));
}
// Shared by background_get_texture and background_get_uvs, so both show the same message. On null
// they return without writing a result.
CBackground* TextureBackground(const ScriptValue* args) {
  int32_t index = Argument_GetNumberRound(args, 0);
  if (!Background_Exists(index)) {
    Error_Report("Trying to get texture from non-existing background.", false);
    return nullptr;
  }
  return Background_Get(index);
}
BUILTIN(F_BackgroundGetTexture) {
  NEED(1);
  if (CBackground* b = TextureBackground(args)) SetPointer(result, b->GetTexture());
}
BUILTIN(F_BackgroundGetUVs) {
  NEED(1);
  if (CBackground* b = TextureBackground(args)) SetUVs(result, b->GetTexture());
}
// Does for fonts what TextureBackground does for backgrounds: it reports a missing font and gives
// null, and the two font routines then stop.
CFontLC* TextureFont(const ScriptValue* args) {
  int32_t index = Argument_GetNumberRound(args, 0);
  if (!Font_Exists(index)) {
    Error_Report("trying to get texture from non-existing font", false);
    return nullptr;
  }
  return Font_Get(index);
}
BUILTIN(F_FontGetTexture) {
  NEED(1);
  if (CFontLC* f = TextureFont(args)) SetPointer(result, f->GetTexture());
}
BUILTIN(F_FontGetUVs) {
  NEED(1);
  if (CFontLC* f = TextureFont(args)) SetUVs(result, f->GetTexture());
}

// --- Sprites

float RoomWidth() { return Run_CurrentRoom ? float(Run_CurrentRoom->width) : 0.0f; }
// With no current room both sizes are 0, so the tiled drawing calls get an empty area instead of
// reading through a null room.
float RoomHeight() { return Run_CurrentRoom ? float(Run_CurrentRoom->height) : 0.0f; }

// The sprite of a draw built-in: index truncated, subimage rounded down
// through a float, a negative one the instance's frame. Null, with the
// message, for a sprite that does not exist.
CSprite* DrawnSprite(const ScriptValue* args, CInstance* self, int32_t* frame) {
  // Truncation takes 3.9 to sprite 3, whereas TextureSprite rounds it to 4. A subimage of -0.4 is
  // rounded down to -1 and so means the instance's frame.
  int32_t index = Value_TruncInt32(Argument_GetNumber(args, 0));
  if (!Sprite_Exists(index)) {
    Error_Report("Trying to draw non-existing sprite.", false);
    return nullptr;
  }
  CSprite* s = Sprite_Get(index);
  *frame = SubimageFrame(std::floor(double(Argument_GetNumberFloat(args, 1))), self, s);
  return s;
}
// Part drawing works on frame bitmaps only.
bool PartsSupported(const CSprite* s, const char* what) {
  // The caller passes its script name as what, so the message names the call that failed. False
  // means the message has been shown and nothing should be drawn.
  if (s->kind == SPRITE_KIND_BITMAP) return true;
  char message[96];
  snprintf(message, sizeof message, "%s: not supported for %s", what,
           s->kind == SPRITE_KIND_VECTOR ? "vector sprites" : "skeleton based sprites");
  Error_Report(message, false);
  return false;
}

BUILTIN(F_DrawSelf) {
  NEED(0);
  // The instance is tested first, because a call may come without one; then its sprite must exist
  // before Sprite_Get is used.
  if (!self || !Sprite_Exists(self->sprite_index)) {
    Error_Report("Trying to draw non-existing sprite.", false);
    return;
  }
  // The scope object is made before the draw and lives to the end of the routine, so it covers the
  // Draw call below. It must not be turned into an unnamed temporary, which would end on this very
  // line.
  CSkeletonDrawScope skeletonScope(self);
  CSprite* s = Sprite_Get(self->sprite_index);
  // All of the placement comes from the instance's own fields, so a script changes the look by
  // setting those and not by passing arguments.
  s->Draw(InstanceFrame(self, s), self->x, self->y, self->image_xscale, self->image_yscale, self->image_angle,
          self->image_blend, self->image_alpha);
}
BUILTIN(F_DrawSprite) {
  NEED(4);
  int32_t f;
  // f is filled only when DrawnSprite returns a sprite, so it must not be read outside this test.
  // The sprite calls below rely on the same rule.
  if (CSprite* s = DrawnSprite(args, self, &f))
    s->DrawSimple(f, Argument_GetNumberFloat(args, 2), Argument_GetNumberFloat(args, 3));
}
BUILTIN(F_DrawSpriteExt) {
  NEED(9);
  const auto num = Argument_GetNumberFloats<9>(args);
  int32_t f;
  if (CSprite* s = DrawnSprite(args, self, &f))
    s->Draw(f, num[2], num[3], num[4], num[5], num[6], Col(args, 7), num[8]);
}
// Does not go through DrawnSprite. The subimage is truncated and passed on as it is, so -1 does
// not stand for the instance's frame here. Arguments 2 to 9 are eight coordinates, the colour is
// fixed to white and argument 10 is the alpha.
BUILTIN(F_DrawSpritePos) {
  NEED(11);
  const auto num = Argument_GetNumberFloats<11>(args);
  int32_t index = Value_TruncInt32(Argument_GetNumber(args, 0));
  if (!Sprite_Exists(index)) {
    Error_Report("Trying to draw non-existing sprite.", false);
    return;
  }
  CSprite* s = Sprite_Get(index);
  if (!PartsSupported(s, "draw_sprite_pos")) return;
  s->DrawPos(Value_TruncInt32(Argument_GetNumber(args, 1)), num[2], num[3], num[4], num[5], num[6], num[7], num[8],
             num[9], 0xFFFFFFFFu, num[10]);
}
// The plain part call uses scale 1, white and the current draw alpha; draw_sprite_part_ext takes
// all of these from the script. The sprite's existence is tested before its kind, since
// PartsSupported reads the sprite.
BUILTIN(F_DrawSpritePart) {
  NEED(8);
  const auto num = Argument_GetNumberFloats<8>(args);
  int32_t f;
  CSprite* s = DrawnSprite(args, self, &f);
  if (s && PartsSupported(s, "draw_sprite_part"))
    s->DrawPart(f, num[2], num[3], num[4], num[5], num[6], num[7], 1, 1, 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSpritePartExt) {
  NEED(12);
  const auto num = Argument_GetNumberFloats<12>(args);
  int32_t f;
  CSprite* s = DrawnSprite(args, self, &f);
  if (s && PartsSupported(s, "draw_sprite_part_ext"))
    s->DrawPart(f, num[2], num[3], num[4], num[5], num[6], num[7], num[8], num[9], Col(args, 10), num[11]);
}
// Takes four separate colours, arguments 11 to 14, between the geometry and the alpha. As in the
// other part calls, a vector or skeleton sprite gets the message and is not drawn.
BUILTIN(F_DrawSpriteGeneral) {
  NEED(16);
  const auto num = Argument_GetNumberFloats<16>(args);
  int32_t f;
  CSprite* s = DrawnSprite(args, self, &f);
  if (s && PartsSupported(s, "draw_sprite_general"))
    s->DrawGeneral(f, num[2], num[3], num[4], num[5], num[6], num[7], num[8], num[9], num[10], Col(args, 11),
                   Col(args, 12), Col(args, 13), Col(args, 14), num[15]);
}
// The plain stretched call uses white and the draw alpha in force. It needs no PartsSupported
// test, so other kinds of sprite reach DrawStretched too.
BUILTIN(F_DrawSpriteStretched) {
  NEED(6);
  const auto num = Argument_GetNumberFloats<6>(args);
  int32_t f;
  if (CSprite* s = DrawnSprite(args, self, &f))
    s->DrawStretched(f, num[2], num[3], num[4], num[5], 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSpriteStretchedExt) {
  NEED(8);
  const auto num = Argument_GetNumberFloats<8>(args);
  int32_t f;
  if (CSprite* s = DrawnSprite(args, self, &f))
    s->DrawStretched(f, num[2], num[3], num[4], num[5], Col(args, 6), num[7]);
}
// Tiling repeats in both directions over the area from 0, 0 to the room's size, so the given
// position shifts the pattern and does not limit it. The ext call adds the two scales, a colour
// and an alpha.
BUILTIN(F_DrawSpriteTiled) {
  NEED(4);
  int32_t f;
  if (CSprite* s = DrawnSprite(args, self, &f))
    s->DrawTiled(f, Argument_GetNumberFloat(args, 2), Argument_GetNumberFloat(args, 3), 1, 1, true, true, 0, 0,
                 RoomWidth(), RoomHeight(), 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSpriteTiledExt) {
  NEED(8);
  const auto num = Argument_GetNumberFloats<8>(args);
  int32_t f;
  if (CSprite* s = DrawnSprite(args, self, &f))
    s->DrawTiled(f, num[2], num[3], num[4], num[5], true, true, 0, 0, RoomWidth(), RoomHeight(), Col(args, 6), num[7]);
}

// --- Backgrounds

CBackground* DrawnBackground(const ScriptValue* args) {
  // The index is rounded here, whereas DrawnSprite truncates: 2.6 names background 3 but sprite 2.
  int32_t index = Argument_GetNumberRound(args, 0);
  if (!Background_Exists(index)) {
    Error_Report("Trying to draw non-existing background.", false);
    return nullptr;
  }
  return Background_Get(index);
}
BUILTIN(F_DrawBackground) {
  NEED(3);
  if (CBackground* b = DrawnBackground(args))
    b->Draw(Argument_GetNumberFloat(args, 1), Argument_GetNumberFloat(args, 2));
}
BUILTIN(F_DrawBackgroundExt) {
  NEED(8);
  const auto num = Argument_GetNumberFloats<8>(args);
  if (CBackground* b = DrawnBackground(args)) b->DrawExt(num[1], num[2], num[3], num[4], num[5], Col(args, 6), num[7]);
}
// Uses scale 1, white and the current draw alpha in the places that draw_background_part_ext fills
// from arguments 7 to 10.
BUILTIN(F_DrawBackgroundPart) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<7>(args);
  if (CBackground* b = DrawnBackground(args))
    b->DrawPart(num[1], num[2], num[3], num[4], num[5], num[6], 1, 1, 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawBackgroundPartExt) {
  NEED(11);
  const auto num = Argument_GetNumberFloats<11>(args);
  if (CBackground* b = DrawnBackground(args))
    b->DrawPart(num[1], num[2], num[3], num[4], num[5], num[6], num[7], num[8], Col(args, 9), num[10]);
}
BUILTIN(F_DrawBackgroundGeneral) {
  NEED(15);
  const auto num = Argument_GetNumberFloats<15>(args);
  if (CBackground* b = DrawnBackground(args))
    b->DrawGeneral(num[1], num[2], num[3], num[4], num[5], num[6], num[7], num[8], num[9], Col(args, 10), Col(args, 11),
                   Col(args, 12), Col(args, 13), num[14]);
}
BUILTIN(F_DrawBackgroundStretched) {
  NEED(5);
  const auto num = Argument_GetNumberFloats<5>(args);
  if (CBackground* b = DrawnBackground(args)) b->DrawStretched(num[1], num[2], num[3], num[4], 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawBackgroundStretchedExt) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<7>(args);
  if (CBackground* b = DrawnBackground(args)) b->DrawStretched(num[1], num[2], num[3], num[4], Col(args, 5), num[6]);
}
// The two flags ask for tiling across and down, and the area is the whole room, as for tiled
// sprites. Without a room the area is empty.
BUILTIN(F_DrawBackgroundTiled) {
  NEED(3);
  if (CBackground* b = DrawnBackground(args))
    b->DrawTiled(Argument_GetNumberFloat(args, 1), Argument_GetNumberFloat(args, 2), 1, 1, true, true, 0, 0,
                 RoomWidth(), RoomHeight(), 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawBackgroundTiledExt) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<7>(args);
  if (CBackground* b = DrawnBackground(args))
    b->DrawTiled(num[1], num[2], num[3], num[4], true, true, 0, 0, RoomWidth(), RoomHeight(), Col(args, 5), num[6]);
}

// --- Surfaces

// The surface id of a built-in; -1 (with the message) for one that does not exist.
int32_t UsedSurface(const ScriptValue* args, int i) {
  // -1 is kept free as the failure mark, so the callers compare with it and need no second
  // existence test.
  int32_t id = Argument_GetNumberRound(args, i);
  if (GR_Surface_Exists(id)) return id;
  Error_Report("Trying to use non-existing surface.", false);
  return -1;
}
BUILTIN(F_DrawSurface) {
  NEED(3);
  int32_t id = UsedSurface(args, 0);
  if (id != -1) GR_Surface_Draw(id, Argument_GetNumberFloat(args, 1), Argument_GetNumberFloat(args, 2));
}
BUILTIN(F_DrawSurfaceExt) {
  NEED(8);
  const auto num = Argument_GetNumberFloats<8>(args);
  int32_t id = UsedSurface(args, 0);
  if (id != -1) GR_Surface_DrawExt(id, num[1], num[2], num[3], num[4], num[5], Col(args, 6), num[7]);
}
// The surface calls follow the sprite and background ones: the short form passes scale 1, white
// and the current alpha, and the ext form takes them from the script.
BUILTIN(F_DrawSurfacePart) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<7>(args);
  int32_t id = UsedSurface(args, 0);
  if (id != -1) GR_Surface_DrawPart(id, num[1], num[2], num[3], num[4], num[5], num[6], 1, 1, 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSurfacePartExt) {
  NEED(11);
  const auto num = Argument_GetNumberFloats<11>(args);
  int32_t id = UsedSurface(args, 0);
  if (id != -1)
    GR_Surface_DrawPart(id, num[1], num[2], num[3], num[4], num[5], num[6], num[7], num[8], Col(args, 9), num[10]);
}
BUILTIN(F_DrawSurfaceGeneral) {
  NEED(15);
  const auto num = Argument_GetNumberFloats<15>(args);
  int32_t id = UsedSurface(args, 0);
  if (id != -1)
    GR_Surface_DrawGeneral(id, num[1], num[2], num[3], num[4], num[5], num[6], num[7], num[8], num[9], Col(args, 10),
                           Col(args, 11), Col(args, 12), Col(args, 13), num[14]);
}
BUILTIN(F_DrawSurfaceStretched) {
  NEED(5);
  const auto num = Argument_GetNumberFloats<5>(args);
  int32_t id = UsedSurface(args, 0);
  if (id != -1) GR_Surface_DrawStretched(id, num[1], num[2], num[3], num[4], 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSurfaceStretchedExt) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<7>(args);
  int32_t id = UsedSurface(args, 0);
  if (id != -1) GR_Surface_DrawStretched(id, num[1], num[2], num[3], num[4], Col(args, 5), num[6]);
}
// The tiled area is the room's size even when another surface is the current target.
BUILTIN(F_DrawSurfaceTiled) {
  NEED(3);
  int32_t id = UsedSurface(args, 0);
  if (id != -1)
    GR_Surface_DrawTiled(id, Argument_GetNumberFloat(args, 1), Argument_GetNumberFloat(args, 2), 1, 1, true, true, 0, 0,
                         RoomWidth(), RoomHeight(), 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSurfaceTiledExt) {
  NEED(7);
  const auto num = Argument_GetNumberFloats<7>(args);
  int32_t id = UsedSurface(args, 0);
  if (id != -1)
    GR_Surface_DrawTiled(id, num[1], num[2], num[3], num[4], true, true, 0, 0, RoomWidth(), RoomHeight(), Col(args, 5),
                         num[6]);
}

BUILTIN(F_SurfaceCreate) {
  NEED(2);
  // A failed create answers -1: 0 is an id surfaces are given. The size is
  // tested as given, then rounded; under one pixel makes no surface either.
  Result_SetReal(result, -1);
  double gw = Argument_GetNumber(args, 0), gh = Argument_GetNumber(args, 1);
  int32_t w = Value_RoundInt32(gw), h = Value_RoundInt32(gh);
  // Both forms of the size must pass. 0.4 is above zero but rounds to 0 and is refused, and NaN
  // fails the first test because that is written as a negation. When it fails the result stays at
  // the -1 set above.
  if (!(gw > 0 && gh > 0) || w <= 0 || h <= 0) {
    Error_Report("Invalid surface dimensions", false);
    return;
  }
  Result_SetReal(result, GR_Surface_Create(w, h, -1));
}
// The name stays registered so that a call gives a message and -1 and does not fail as an unknown
// function.
BUILTIN(F_SurfaceCreateExt) {
  NEED(0);
  Error_Report("surface_create_ext() not supported", false);
  Result_SetReal(result, -1);
}
BUILTIN(F_SurfaceResize) {
  NEED(0);
  if (argc != 3) Error_Report("Invalid argument count", false);
  // The count is tested before the kinds, so no argument beyond the count is read. Only real
  // values are accepted, since the code below reads the real field directly.
  if (argc < 3 || args[0].Kind() != VALUE_REAL || args[1].Kind() != VALUE_REAL || args[2].Kind() != VALUE_REAL) {
    Error_Report("Invalid arguments", false);
    return;
  }
  double w = args[1].real, h = args[2].real;
  // Written so that NaN fails too.
  if (!(w > 0 && h > 0 && w <= 8192 && h <= 8192)) {
    Error_Report("Invalid surface dimensions", false);
    return;
  }
  // The sizes passed the range test as doubles, so the casts cannot overflow. A width of 0.5 got
  // through that test but becomes 0 here, which the next test catches.
  int32_t id = Value_TruncInt32(args[0].real), iw = int32_t(w), ih = int32_t(h);
  // Under one pixel once truncated: refused, the surface stays as it is.
  if (iw < 1 || ih < 1) {
    Error_Report("Invalid surface dimensions", false);
    return;
  }
  // The application surface is not resized on the spot. The wanted size is noted and the flag
  // raised last, and the script gets 1 at once, so until the request is carried out the surface
  // still has its old size.
  if (id == g_AppSurface.surfaceId) {
    g_AppSurface.pendingWidth = iw;
    g_AppSurface.pendingHeight = ih;
    g_AppSurface.pendingResize = 1;
    Result_SetReal(result, 1);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    Error_Report("Surface does not exist", false);
    return;
  }
  // Other surfaces change right away. When the resize fails the result is not written here.
  if (GR_Surface_Resize(id, iw, ih)) Result_SetReal(result, 1);
}
BUILTIN(F_SurfaceExists) {
  NEED(1);
  Result_SetReal(result, GR_Surface_Exists(Argument_GetNumberRound(args, 0)) ? 1 : 0);
}
BUILTIN(F_SurfaceFree) { NEED(1); GR_Surface_Free(Argument_GetNumberRound(args, 0), false); }
BUILTIN(F_SurfaceGetWidth) { NEED(1); Result_SetReal(result, GR_Surface_GetWidth(Argument_GetNumberRound(args, 0))); }
BUILTIN(F_SurfaceGetHeight) { NEED(1); Result_SetReal(result, GR_Surface_GetHeight(Argument_GetNumberRound(args, 0))); }
BUILTIN(F_SurfaceGetTexture) { NEED(1); SetPointer(result, GR_Surface_GetTexture(Argument_GetNumberRound(args, 0))); }
// Target 0 is the one used when the script names none; surface_set_target_ext takes the target
// number first and the surface second.
BUILTIN(F_SurfaceSetTarget) {
  NEED(1);
  Result_SetReal(result, GR_Surface_SetTarget(0, Argument_GetNumberRound(args, 0)) ? 1 : 0);
}
BUILTIN(F_SurfaceSetTargetExt) {
  NEED(2);
  Result_SetReal(result,
                 GR_Surface_SetTarget(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1)) ? 1 : 0);
}
BUILTIN(F_SurfaceResetTarget) { NEED(0); Result_SetReal(result, GR_Surface_ResetTarget() ? 1 : 0); }

// Goes from a surface id to its texture slot and from there to the texture. An id without a
// surface gives null, and the callers below have checked the id before they ask.
STexture* SurfaceTexture(int32_t id) {
  SSurface* s = GR_Surface_Find(id);
  return s ? GR_Texture_Get(s->textureSlot) : nullptr;
}
// Cuts (x, y, w, h) to the surface; false when nothing of it lies inside.
bool ClipToSurface(int32_t id, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  // The sums are done in 64 bits, so a corner near the 32-bit limit plus a large size does not
  // overflow. On a surface of 100 by 80, the rectangle (-10, 70, 30, 20) has the edges 0, 70, 20
  // and 80 and comes back as (0, 70, 20, 10).
  int64_t sw = GR_Surface_GetWidth(id), sh = GR_Surface_GetHeight(id);
  int64_t l = std::max<int64_t>(*x, 0), t = std::max<int64_t>(*y, 0);
  int64_t r = std::min<int64_t>(int64_t(*x) + *w, sw), b = std::min<int64_t>(int64_t(*y) + *h, sh);
  // A zero or negative size ends here as well, since the right edge is then not past the left one.
  // The caller's four values are left unchanged when the answer is false.
  if (r <= l || b <= t) return false;
  *x = int32_t(l), *y = int32_t(t), *w = int32_t(r - l), *h = int32_t(b - t);
  return true;
}
// Serves both save calls; part says whether arguments 2 to 5 hold a rectangle, and without it they
// must not be read, since surface_save asks for just two. The order is checks, clip, read back,
// channel swap, write and free.
void SaveSurface(const ScriptValue* args, bool part) {
  int32_t id = Argument_GetNumberRound(args, 0);
  if (!GR_Surface_Exists(id)) {
    Error_Report("Trying to use non-existing surface.", false);
    return;
  }
  const char* name = Argument_GetStringOrNull(args, 1);
  if (!name || !*name) {
    Error_Report("Trying to save surface to empty image file name.", false);
    return;
  }
  // The whole surface is the default rectangle, so a plain save passes through the same clipping
  // and is dropped if the surface has no area.
  int32_t x = 0, y = 0, w = GR_Surface_GetWidth(id), h = GR_Surface_GetHeight(id);
  if (part)
    x = Argument_GetNumberRound(args, 2), y = Argument_GetNumberRound(args, 3), w = Argument_GetNumberRound(args, 4),
    h = Argument_GetNumberRound(args, 5);
  // A rectangle reaching outside the surface saves the part inside it.
  if (!ClipToSurface(id, &x, &y, &w, &h)) return;
  // The rectangle is already cut to the surface, so the buffer holds exactly w by h pixels. It
  // belongs to this routine and is freed after the file is written.
  uint32_t* pixels = GR_D3D_ReadTexturePixels(SurfaceTexture(id), x, y, w, h);
  if (!pixels) return;
  Image_SwapRedBlue(pixels, w, h);
  write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), w, h);
  MEM_FREE(pixels);
}
BUILTIN(F_SurfaceSave) { NEED(2); SaveSurface(args, false); }
BUILTIN(F_SurfaceSavePart) { NEED(6); SaveSurface(args, true); }
// The result is 0 first, so a missing surface, a point outside it or a failed read all answer 0,
// the same as a black pixel with zero alpha. The mask decides whether the top byte is kept.
void SurfacePixel(ScriptValue* result, const ScriptValue* args, uint32_t mask) {
  Result_SetReal(result, 0);
  int32_t id = UsedSurface(args, 0);
  if (id == -1) return;
  int32_t x = IntF(args, 1), y = IntF(args, 2), w = 1, h = 1;
  // Outside the surface there is no pixel to read.
  if (!ClipToSurface(id, &x, &y, &w, &h)) return;
  uint32_t* p = GR_D3D_ReadTexturePixels(SurfaceTexture(id), x, y, 1, 1);
  if (!p) return;
  // The pixel is copied out before the buffer is freed, because the steps after that still need
  // it.
  uint32_t c = p[0];
  MEM_FREE(p);
  // Swaps the lowest and the third byte, which puts red where script colours have it, and leaves
  // green and the top byte in place: 0xFF112233 becomes 0xFF332211.
  c = (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
  Result_SetReal(result, double(c & mask));
}
BUILTIN(F_SurfaceGetPixelExt) { NEED(3); SurfacePixel(result, args, 0xFFFFFFFFu); }
BUILTIN(F_SurfaceGetPixel) { NEED(3); SurfacePixel(result, args, 0xFFFFFFu); }
// The arguments are the target, the target point and the source, and for a part copy a source
// rectangle after them. Both surfaces must exist before any size is asked for. Nothing is reported
// when the areas do not meet.
void CopySurface(const ScriptValue* args, bool part) {
  int32_t to = Argument_GetNumberRound(args, 0), from = Argument_GetNumberRound(args, 3);
  if (!GR_Surface_Exists(to) || !GR_Surface_Exists(from)) {
    Error_Report("Trying to use non-existing surface.", false);
    return;
  }
  int32_t sx = 0, sy = 0, sw = GR_Surface_GetWidth(from), sh = GR_Surface_GetHeight(from);
  if (part)
    sx = Argument_GetNumberRound(args, 4), sy = Argument_GetNumberRound(args, 5), sw = Argument_GetNumberRound(args, 6),
    sh = Argument_GetNumberRound(args, 7);
  // Cut to the source first, keeping the destination point in step, so the
  // copy below works on sizes that cannot overflow.
  int64_t dx = Argument_GetNumberRound(args, 1), dy = Argument_GetNumberRound(args, 2);
  // The clip works on copies, because the wanted corner in sx and sy is still needed to see how
  // far it moved.
  int32_t cx = sx, cy = sy, cw = sw, ch = sh;
  if (!ClipToSurface(from, &cx, &cy, &cw, &ch)) return;
  // Cutting the left or top of the source moves the target point by the same amount. With a source
  // 64 wide, sx -8, sw 32 and a target x of 100, the cut gives cx 0 and cw 24, and the target x
  // becomes 108.
  dx += int64_t(cx) - sx;
  dy += int64_t(cy) - sy;
  int64_t dw = GR_Surface_GetWidth(to), dh = GR_Surface_GetHeight(to);
  // Ends the call when the piece lies wholly outside the target. After this the target point is
  // known to lie between minus the piece's size and the target's size, so it fits the 32-bit casts
  // below. A piece that only partly overlaps is passed on uncut.
  if (dx >= dw || dy >= dh || dx + cw <= 0 || dy + ch <= 0) return;
  GR_D3D_CopySurfaceRegion(SurfaceTexture(to), int32_t(dx), int32_t(dy), SurfaceTexture(from), cx, cy, cw, ch);
}
BUILTIN(F_SurfaceCopy) { NEED(4); CopySurface(args, false); }
BUILTIN(F_SurfaceCopyPart) { NEED(8); CopySurface(args, true); }

// --- Tiles

// The first argument as a tile id: read whole, for every tile built-in (a
// float would round an odd id past 2^24 onto its neighbour).
int32_t TileIdArg(const ScriptValue* args) { return Argument_GetNumberRound(args, 0); }

// The current room's tile named by the first argument, null (with the message) when none has it.
STile* FoundTile(const ScriptValue* args) {
  // With no current room the lookup is skipped and the same message appears as for an unknown id.
  // A pointer from here also proves that Run_CurrentRoom is set, which tile_delete depends on.
  STile* t = Run_CurrentRoom ? Run_CurrentRoom->FindTile(TileIdArg(args)) : nullptr;
  if (t) return t;
  Error_Report("Tile does not exist.", false);
  return nullptr;
}
// The shared body of the tile queries: a tile that is not found gives the message and 0, otherwise
// get picks the value. A 0 can therefore be a real value too, and tile_exists is the call that
// tells them apart.
template <typename Get>
void TileGetter(ScriptValue* result, const ScriptValue* args, Get get) {
  STile* t = FoundTile(args);
  Result_SetReal(result, t ? get(*t) : 0.0);
}
// Makes one built-in from a name and an expression over the tile t. The expression sits in a
// lambda and is turned into a double, the form in which scripts get numbers. The macro is
// undefined after its last use.
#define TILE_GETTER(name, expr) \
  BUILTIN(name) {               \
    NEED(1);                    \
    TileGetter(result, args, [](const STile& t) { return double(expr); }); \
  }
// The blend colour is read as unsigned so that a value with the top bit set does not come back
// negative, and the visible flag becomes 1 or 0.
TILE_GETTER(F_TileGetX, t.x)
TILE_GETTER(F_TileGetY, t.y)
TILE_GETTER(F_TileGetLeft, t.left)
TILE_GETTER(F_TileGetTop, t.top)
TILE_GETTER(F_TileGetWidth, t.width)
TILE_GETTER(F_TileGetHeight, t.height)
TILE_GETTER(F_TileGetDepth, t.depth)
TILE_GETTER(F_TileGetVisible, t.visible ? 1 : 0)
TILE_GETTER(F_TileGetXScale, t.xscale)
TILE_GETTER(F_TileGetYScale, t.yscale)
TILE_GETTER(F_TileGetBlend, uint32_t(t.blend))
TILE_GETTER(F_TileGetAlpha, t.alpha)
TILE_GETTER(F_TileGetBackground, t.index)
#undef TILE_GETTER

BUILTIN(F_TileSetPosition) {
  NEED(3);
  // The pointer leads to the room's own tile, so the setters change it in place and need no call
  // to store it back.
  if (STile* t = FoundTile(args))
    t->x = Argument_GetNumberFloat(args, 1), t->y = Argument_GetNumberFloat(args, 2);
}
BUILTIN(F_TileSetVisible) {
  NEED(2);
  if (STile* t = FoundTile(args)) t->visible = FlagF(args, 1);
}
BUILTIN(F_TileSetBackground) {
  NEED(2);
  if (STile* t = FoundTile(args)) t->index = IntF(args, 1);
}
BUILTIN(F_TileSetRegion) {
  NEED(5);
  // The region is read with IntF, so its numbers are rounded through a 32-bit float, while
  // tile_add reads the same four with Argument_GetNumberRound.
  if (STile* t = FoundTile(args))
    t->left = IntF(args, 1), t->top = IntF(args, 2), t->width = IntF(args, 3), t->height = IntF(args, 4);
}
BUILTIN(F_TileSetDepth) {
  NEED(2);
  if (STile* t = FoundTile(args)) t->depth = Argument_GetNumberFloat(args, 1);
}
BUILTIN(F_TileSetScale) {
  NEED(3);
  if (STile* t = FoundTile(args))
    t->xscale = Argument_GetNumberFloat(args, 1), t->yscale = Argument_GetNumberFloat(args, 2);
}
BUILTIN(F_TileSetBlend) {
  NEED(2);
  // The colour is kept in a signed field; tile_get_blend turns it back to unsigned when it reads
  // it.
  if (STile* t = FoundTile(args)) t->blend = int32_t(Col(args, 1));
}
BUILTIN(F_TileSetAlpha) {
  NEED(2);
  if (STile* t = FoundTile(args)) t->alpha = Argument_GetNumberFloat(args, 1);
}
BUILTIN(F_TileDelete) {
  NEED(1);
  // A tile can only have been found in an existing room, so the room needs no second test. The
  // pointer must not be used after this call.
  if (STile* t = FoundTile(args)) Run_CurrentRoom->DeleteTile(t);
}
BUILTIN(F_TileExists) {
  NEED(1);
  // Looks the tile up itself and not through FoundTile, because asking about a missing tile is no
  // error and must not show a message.
  Result_SetReal(result, Run_CurrentRoom && Run_CurrentRoom->FindTile(TileIdArg(args)) ? 1 : 0);
}
BUILTIN(F_TileGetCount) { NEED(0); Result_SetReal(result, Run_CurrentRoom ? Run_CurrentRoom->TileCount() : 0); }
BUILTIN(F_TileAdd) {
  NEED(8);
  Result_SetReal(result, -1);
  int32_t background = Argument_GetNumberRound(args, 0);
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.", false);
    return;
  }
  // Without a room there is nowhere to put the tile; the script gets the -1 set above and no
  // message.
  if (!Run_CurrentRoom) return;
  // The tile starts with its fields zeroed and is then filled from the arguments in the order
  // background, left, top, width, height, x, y and depth. Scale 1, white, full alpha and visible
  // are the starting look, which the setters above can change later.
  STile t{};
  t.index = background;
  t.left = Argument_GetNumberRound(args, 1), t.top = Argument_GetNumberRound(args, 2),
  t.width = Argument_GetNumberRound(args, 3), t.height = Argument_GetNumberRound(args, 4);
  t.x = Argument_GetNumberFloat(args, 5), t.y = Argument_GetNumberFloat(args, 6),
  t.depth = Argument_GetNumberFloat(args, 7);
  t.xscale = t.yscale = 1;
  t.blend = 0xFFFFFF;
  t.alpha = 1;
  t.visible = true;
  Run_CurrentRoom->AddTile(t);
  Result_SetReal(result, Room_LastTileId);  // the new tile took the next id
}
// A layer is named by its depth alone, given as a 32-bit float. Like the other layer calls it does
// nothing and shows no message when there is no room.
BUILTIN(F_TileLayerHide) {
  NEED(1);
  if (Run_CurrentRoom) Run_CurrentRoom->HideTileLayer(Argument_GetNumberFloat(args, 0));
}
BUILTIN(F_TileLayerShow) {
  NEED(1);
  if (Run_CurrentRoom) Run_CurrentRoom->ShowTileLayer(Argument_GetNumberFloat(args, 0));
}
BUILTIN(F_TileLayerDelete) {
  NEED(1);
  if (Run_CurrentRoom) Run_CurrentRoom->DeleteTileLayer(Argument_GetNumberFloat(args, 0));
}
// Argument 0 is the depth of the layer, and the other two are passed on in the script's order.
BUILTIN(F_TileLayerShift) {
  NEED(3);
  const auto num = Argument_GetNumberFloats<3>(args);
  if (Run_CurrentRoom) Run_CurrentRoom->ShiftTileLayer(num[0], num[1], num[2]);
}
BUILTIN(F_TileLayerDeleteAt) {
  NEED(3);
  const auto num = Argument_GetNumberFloats<3>(args);
  if (Run_CurrentRoom) Run_CurrentRoom->DeleteTilesAt(num[0], num[1], num[2]);
}
BUILTIN(F_TileLayerDepth) {
  NEED(2);
  if (Run_CurrentRoom)
    Run_CurrentRoom->SetTileLayerDepth(Argument_GetNumberFloat(args, 0), Argument_GetNumberFloat(args, 1));
}
BUILTIN(F_TileLayerFind) {
  NEED(3);
  // The answer is -1 for no room and for no tile at that spot. FindTileAt gives a position in the
  // room's tile array, which is turned into the tile's id below.
  Result_SetReal(result, -1);
  int32_t i = Run_CurrentRoom
                  ? Run_CurrentRoom->FindTileAt(Argument_GetNumberFloat(args, 0), Argument_GetNumberFloat(args, 1),
                                                Argument_GetNumberFloat(args, 2))
                  : -1;
  // A position of 0 or more implies that the room exists, since the other branch gave -1, so the
  // room can be used here without a test.
  if (i >= 0) Result_SetReal(result, Run_CurrentRoom->Tiles()[i].id);
}
// Turns a position in the tile array into a tile id. With three tiles the positions 0, 1 and 2
// have ids, and anything else answers -1, as does a call without a room. A wrong count or kind
// shows the message and leaves the result unwritten.
BUILTIN(F_TileGetId) {
  NEED(0);
  if (argc != 1 || args[0].Kind() != VALUE_REAL) {
    Error_Report("Incorrect argument type", false);
    return;
  }
  int32_t i = Value_TruncInt32(args[0].real);
  CRoom* room = Run_CurrentRoom;
  Result_SetReal(result, room && i >= 0 && i < room->TileCount() ? room->Tiles()[i].id : -1);
}
// The result as a one-row array of the ids of the tiles that pass.
template <typename Pass>
void TileIdArray(ScriptValue* result, Pass pass) {
  // The room is used without a test, so callers must check it first, as both of them do.
  const CRoom* room = Run_CurrentRoom;
  // The result starts as a plain 0 and gets a first element of 0, so that a script can index it
  // even when no tile passes. The first match then overwrites that element: if tiles 7, 9 and 12
  // are there and 7 and 12 pass, the array is 7, 12; if none pass it is a single 0.
  Result_SetReal(result, 0);
  ScriptValue zero;
  Value_SetReal(&zero, 0);
  Value_SetElement(result, &zero, 0);
  int32_t n = 0;
  const STile* tiles = room->Tiles();
  for (int32_t i = 0; i < room->TileCount(); ++i) {
    if (!pass(tiles[i])) continue;
    ScriptValue v;
    Value_SetReal(&v, tiles[i].id);
    // n moves on only for tiles that pass, so the ids lie next to each other without gaps, in the
    // order of the room's tile array.
    Value_SetElement(result, &v, n++);
  }
}
BUILTIN(F_TileGetIds) {
  NEED(0);
  // The test for a room with tiles comes before the count check, so in an empty room even a wrong
  // call returns without a message, and the result is not written.
  if (!Run_CurrentRoom || Run_CurrentRoom->TileCount() == 0) return;
  if (argc != 0) {
    Error_Report("Incorrect argument count", false);
    return;
  }
  TileIdArray(result, [](const STile&) { return true; });
}
BUILTIN(F_TileGetIdsAtDepth) {
  NEED(0);
  if (!Run_CurrentRoom || Run_CurrentRoom->TileCount() == 0) return;
  if (argc != 1 || args[0].Kind() != VALUE_REAL) {
    Error_Report("Incorrect arguments", false);
    return;
  }
  // The depth is narrowed to a 32-bit float because tile_add and tile_set_depth store it that way.
  // A tile set to 0.1 would not equal the double 0.1, but it does equal the narrowed one.
  float depth = float(args[0].real);
  TileIdArray(result, [depth](const STile& t) { return t.depth == depth; });
}

// The fixed order of the graphics ids. Null routines belong to the skeleton
// module.
const SBuiltinEntry kEntries[] = {
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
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
    {"color_get_red", F_ColourGetChannel<1>, 1},
    {"colour_get_red", F_ColourGetChannel<1>, 1},
    {"color_get_green", F_ColourGetChannel<256>, 1},
    {"colour_get_green", F_ColourGetChannel<256>, 1},
    {"color_get_blue", F_ColourGetChannel<65536>, 1},
    {"colour_get_blue", F_ColourGetChannel<65536>, 1},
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
    {"draw_point", Builtin_ForwardFloats<GR_DrawPoint>, 2},
    {"draw_line", Builtin_ForwardFloats<GR_DrawLine>, 4},
    {"draw_line_width", Builtin_ForwardFloats<GR_DrawLineWidth>, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", Builtin_ForwardFloats<GR_DrawArrow>, 5},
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
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"font_get_texture", F_FontGetTexture, 1},
    {"sprite_get_uvs", F_SpriteGetUVs, 2},
    {"background_get_uvs", F_BackgroundGetUVs, 1},
    {"font_get_uvs", F_FontGetUVs, 1},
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
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
    {"tile_get_x", F_TileGetX, 1},
    {"tile_get_y", F_TileGetY, 1},
    {"tile_get_left", F_TileGetLeft, 1},
    {"tile_get_top", F_TileGetTop, 1},
    {"tile_get_width", F_TileGetWidth, 1},
    {"tile_get_height", F_TileGetHeight, 1},
    {"tile_get_depth", F_TileGetDepth, 1},
    {"tile_get_visible", F_TileGetVisible, 1},
    {"tile_get_xscale", F_TileGetXScale, 1},
    {"tile_get_yscale", F_TileGetYScale, 1},
    {"tile_get_blend", F_TileGetBlend, 1},
    {"tile_get_alpha", F_TileGetAlpha, 1},
    {"tile_get_background", F_TileGetBackground, 1},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    {"tile_delete", F_TileDelete, 1},
    {"tile_exists", F_TileExists, 1},
    {"tile_get_count", F_TileGetCount, 0},
    {"tile_add", F_TileAdd, 8},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_get_id", F_TileGetId, 1},
    {"tile_get_ids", F_TileGetIds, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1},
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

}  // namespace GraphicsBuiltin

using namespace GraphicsBuiltin;

// The table is added as a whole and in its written order, so an entry put in the middle would move
// the ids of those after it.
STARTUP_CODE void InitGraphicFunctions() { Builtin_AddAll(kEntries); }

// Worked out from the table itself, so it follows when entries are added or removed.
int32_t Graphic_FunctionCount() { return int32_t(sizeof kEntries / sizeof kEntries[0]); }


// Turns a texture handle into the part of its texture that it covers, as fractions from 0 to 1. On
// a texture of 1024 by 512, an entry at 256, 128 with a crop size of 128 by 64 gives 0.25, 0.25,
// 0.375 and 0.375.
void GR_Handle_GetUVs(int64_t handle, float uvs[4]) {
  // The full texture is the answer for a handle that does not resolve to a page entry, so it is
  // filled in first and the early return below leaves the array complete.
  uvs[0] = uvs[1] = 0;
  uvs[2] = uvs[3] = 1;
  STextureHandle h = GR_TextureHandle_Resolve(handle);
  if (h.kind != TEXHANDLE_ENTRY) return;
  const TPAGE_ENTRY* e = h.entry;
  const STexture* t = h.texture;
  // The reciprocals come from the size of the texture that holds the entry and not from the
  // entry's own size, since the entry's position is counted in that texture's pixels.
  float rw = 1.0f / float(t->Width()), rh = 1.0f / float(t->Height());
  int32_t x = e->Get(TPAGE_ENTRY::X), y = e->Get(TPAGE_ENTRY::Y);
  uvs[0] = float(x) * rw;
  uvs[1] = float(y) * rh;
  // The right and bottom edges are the position plus the crop size, added as whole numbers before
  // scaling, so they are edges and not a width and height.
  uvs[2] = float(x + e->Get(TPAGE_ENTRY::CROPW)) * rw;
  uvs[3] = float(y + e->Get(TPAGE_ENTRY::CROPH)) * rh;
}

// Reads a texture argument in either form that scripts can hold. A pointer value gives its bits
// back unchanged, which undoes what SetPointer did; a number is rounded to the nearest whole one;
// any other kind, such as a string, gives -1 for no texture.
int64_t Graphic_ArgumentHandle(const ScriptValue* args, int32_t index) {
  const ScriptValue& v = args[index];
  if (v.Kind() == VALUE_PTR) return int64_t(reinterpret_cast<intptr_t>(v.ptr));
  // The three number kinds are listed because only they carry a payload that can be read as a
  // number. The result stays 64 bits wide, as a handle may need more than 32.
  if (v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT32 || v.Kind() == VALUE_INT64)
    return Value_TruncInt64(std::nearbyint(Argument_GetNumber(args, index)));
  return -1;
}
