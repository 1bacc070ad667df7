/*
 * Turns script calls into reads and changes of the pointer devices, virtual keys, GUI layer and
 * application surface. A built-in checks its argument count and kinds, converts the numbers with
 * the shared helpers at the top, then calls the input, window or graphics module or writes its
 * global settings. Nothing is kept here, so results depend on what those modules hold at the
 * moment of the call. Virtual keys travel to scripts as numeric handles that the later calls turn
 * back into records.
 */
#include "Files/Function/Zarn_Input.h"

#include <cmath>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_GUI.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Window/Window_Main.h"
#include "Platform/MemoryManager.h"

namespace {
// Buttons and devices through the readers every built-in shares: NaN and
// numbers past 32 bits give INT32_MIN, which names no button or device (-1
// alone means any button). Positions and sizes are held at the 32-bit limits.
int32_t Rounded(const ScriptValue* args, int32_t i) { return Argument_GetNumberRound(args, i); }
int32_t Truncated(const ScriptValue* args, int32_t i) { return Argument_GetNumberTrunc(args, i); }
int32_t Held(const ScriptValue* args, int32_t i) { return Value_TruncClampInt32(Argument_GetNumber(args, i)); }

// A missing or non-real argument counts as 0, so callers that compare against 0.5 read it as off.
double Arg(int32_t argc, const ScriptValue* args, int32_t i) {
  return i < argc && args[i].Kind() == VALUE_REAL ? args[i].real : 0.0;
}

// The kind is tested only once the count is known to be 1, so args[0] is never touched when there
// are no arguments.
bool OneReal(int32_t argc, const ScriptValue* args) { return argc == 1 && args[0].Kind() == VALUE_REAL; }

// The order here is button, then device, the reverse of the order in which scripts pass them.
typedef double (*MouseCheck)(int32_t button, int32_t device);
// Shared body of the three button checks, which differ only in the state query passed as check.
// Scripts give the device in args[0] and the button in args[1]; fewer than two arguments answer 0.
void CheckButton(ScriptValue* result, int32_t argc, ScriptValue* args, MouseCheck check) {
  Result_SetReal(result, 0.0);
  if (argc < 2) return;
  Result_SetReal(result, check(Rounded(args, 1), Rounded(args, 0)));
}

// Answers the position as the device reports it, with no room or GUI transform. The result is set
// to 0 first, so a missing argument or a failed device read leaves 0.
void RawPosition(ScriptValue* result, int32_t argc, ScriptValue* args, bool wantX) {
  Result_SetReal(result, 0.0);
  if (argc < 1) return;
  int32_t x = 0, y = 0;
  if (IO_GetDeviceMousePosition(Truncated(args, 0), &x, &y)) Result_SetReal(result, wantX ? x : y);
}

// Reads the same device position as RawPosition and then maps it into GUI coordinates. Both axes
// go through one transform call, and wantX picks the one to answer. The result is written only on
// success; after a report or a failed read it stays as the caller passed it.
void ToGUI(ScriptValue* result, int32_t argc, ScriptValue* args, bool wantX) {
  if (!OneReal(argc, args)) {
    Error_Show(wantX ? "Too few arguments to device_mouse_x_to_gui()" : "Too few arguments to device_mouse_y_to_gui()",
               false);
    return;
  }
  int32_t x = 0, y = 0;
  if (!IO_GetDeviceMousePosition(Truncated(args, 0), &x, &y)) return;
  // Through the transform the GUI layer is drawn with (and virtual keys are
  // hit with), keep-aspect bars and maximise settings included.
  int32_t gx = 0, gy = 0;
  GUI_WindowToGui(x, y, &gx, &gy);
  Result_SetReal(result, wantX ? gx : gy);
}

// The record of a script's handle (index + 1), after the checks every
// virtual-key built-in shares; null after a report.
SVirtualButton* CheckedKey(int32_t argc, ScriptValue* args) {
  if (argc != 1) {
    Error_Report("Illegal argument count", false);
    return nullptr;
  }
  if (args[0].Kind() != VALUE_REAL) {
    Error_Report("Illegal argument", false);
    return nullptr;
  }
  // Handles are one above the slot index: handle 1 gives index 0, and 1.9 also gives 0 because the
  // fraction is dropped after the subtraction. The value stays a double until the range test has
  // passed, so NaN and huge numbers fail the comparisons and are never cast to int32_t.
  double index = std::trunc(args[0].real - 1.0);
  SVirtualButton* b = index >= 0 && index < kIOVirtualButtons ? IO_GetVirtualButton(int32_t(index)) : nullptr;
  if (!b) Error_Report("Illegal virtual key handle", false);
  return b;
}

// The bounds are recomputed at once only while the GUI layer is being drawn; at other times just
// the stored settings change.
void GUIChanged() {
  if (g_GUIDrawing) GUI_UpdateBounds();
}

}  // namespace

// The pressed and released variants below follow the same path and differ only in the query they
// pass on.
void F_DeviceMouseCheckButton(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CheckButton(r, argc, args, IO_CheckMouseButton);
}
void F_DeviceMouseCheckButtonPressed(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CheckButton(r, argc, args, IO_CheckMouseButtonPressed);
}
void F_DeviceMouseCheckButtonReleased(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  CheckButton(r, argc, args, IO_CheckMouseButtonReleased);
}

// Room coordinates come from the window module, unlike the raw and GUI variants, which start from
// the device position. No argument answers 0.
void F_DeviceMouseX(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(r, argc > 0 ? Window_GetRoomMouseX(Rounded(args, 0)) : 0.0);
}
void F_DeviceMouseY(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(r, argc > 0 ? Window_GetRoomMouseY(Rounded(args, 0)) : 0.0);
}
void F_DeviceMouseRawX(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  RawPosition(r, argc, args, true);
}
void F_DeviceMouseRawY(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  RawPosition(r, argc, args, false);
}
void F_DeviceMouseXToGUI(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  ToGUI(r, argc, args, true);
}
void F_DeviceMouseYToGUI(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  ToGUI(r, argc, args, false);
}

// Takes four rectangle numbers and a key code, and answers a handle for the delete, show and hide
// calls. The answer 0 means no key was made, which cannot clash with a handle since those start at
// 1.
void F_VirtualKeyAdd(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  if (argc != 5) {
    Error_Report("Illegal argument count", false);
    return;
  }
  // All five kinds are checked before a slot is taken, so a bad argument leaves no half-filled key
  // behind.
  for (int32_t i = 0; i < 5; ++i)
    if (args[i].Kind() != VALUE_REAL) {
      Error_Report("Illegal argument type", false);
      return;
    }
  SVirtualButton* b = IO_AllocVirtualButton();
  if (!b) return;
  IO_SetVirtualButtonRect(b, Held(args, 0), Held(args, 1), Held(args, 2), Held(args, 3));
  b->key = Truncated(args, 4);
  b->u = b->v = 0;
  b->button = 0;
  // Only bit 1 is set, so a new key lacks bit 2 until virtual_key_show sets it.
  b->flags = 1;
  // The distance from slot 0 is the index, which relies on the records lying in one array. The
  // third slot, for example, has index 2 and gets handle 3.
  Result_SetReal(result, double(b - IO_GetVirtualButton(0)) + 1.0);
}

void F_VirtualKeyDelete(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  // A rejected handle has already been reported by CheckedKey, so nothing is left to do here. The
  // record's distance from slot 0 gives back the index that the free call takes.
  if (SVirtualButton* b = CheckedKey(argc, args)) IO_FreeVirtualButton(int32_t(b - IO_GetVirtualButton(0)));
}
void F_VirtualKeyShow(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  if (SVirtualButton* b = CheckedKey(argc, args)) b->flags |= 2;
}
void F_VirtualKeyHide(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  // Clears bit 2 alone; the cast cuts the mask to 0xFFFD, so the other flag bits survive.
  if (SVirtualButton* b = CheckedKey(argc, args)) b->flags &= uint16_t(~2u);
}

// A missing width or height is stored as 0. Offsets, scales and the maximise flag are reset too,
// so this call undoes an earlier maximise.
void F_DisplaySetGUISize(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  g_GUILayer.width = argc > 0 ? Held(args, 0) : 0;
  g_GUILayer.height = argc > 1 ? Held(args, 1) : 0;
  g_GUILayer.xOffset = g_GUILayer.yOffset = GUI_NO_OFFSET;
  g_GUILayer.xScale = g_GUILayer.yScale = 1.0f;
  g_GUILayer.maximise = false;
  GUIChanged();
}

// Every setting gets its default first, then each argument present replaces one of them, in the
// order x scale, y scale, x offset, y offset. A single argument of 2 thus gives x scale 2, y scale
// 1 and no offsets.
void F_DisplaySetGUIMaximise(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  g_GUILayer.width = g_GUILayer.height = -1;
  g_GUILayer.xOffset = g_GUILayer.yOffset = GUI_NO_OFFSET;
  g_GUILayer.xScale = g_GUILayer.yScale = 1.0f;
  g_GUILayer.maximise = true;
  if (argc >= 1) g_GUILayer.xScale = float(Arg(argc, args, 0));
  if (argc >= 2) g_GUILayer.yScale = float(Arg(argc, args, 1));
  if (argc >= 3) g_GUILayer.xOffset = float(Arg(argc, args, 2));
  if (argc >= 4) g_GUILayer.yOffset = float(Arg(argc, args, 3));
  GUIChanged();
}

void F_DisplayGetGUIWidth(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  int32_t w = 0, h = 0;
  GUI_GetSize(&w, &h);
  Result_SetReal(result, w);
}
void F_DisplayGetGUIHeight(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  int32_t w = 0, h = 0;
  GUI_GetSize(&w, &h);
  Result_SetReal(result, h);
}

// Answers a four-element array, in the order the letterbox call fills its outputs.
void F_ApplicationGetPosition(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  int32_t l, t, r, b;
  Window_GetLetterbox(&l, &t, &r, &b);
  const double box[4] = {double(l), double(t), double(r), double(b)};
  Result_SetRealArray(result, box, 4);
}

void F_ApplicationSurfaceEnable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  // The size is saved before the flag changes, and only if the surface was on. Disabling twice
  // therefore keeps the size remembered the first time.
  if (g_AppSurface.enabled) {
    g_AppSurface.rememberedWidth = g_AppSurface.width;
    g_AppSurface.rememberedHeight = g_AppSurface.height;
  }
  g_AppSurface.enabled = Arg(argc, args, 0) > 0.5;
}

void F_ApplicationSurfaceIsEnabled(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Result_SetReal(result, g_AppSurface.enabled ? 1.0 : 0.0);
}

// Sets only the drawing flag; whether the surface itself is enabled stays as it was. Values above
// 0.5 count as on, so exactly 0.5 is off.
void F_ApplicationSurfaceDrawEnable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  if (!OneReal(argc, args)) {
    Error_Show("Too few arguments to application_surface_draw_enable()", false);
    return;
  }
  g_AppSurface.drawEnabled = args[0].real > 0.5;
}

void F_LclReleaseMode(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0.0);
  if (!OneReal(argc, args)) {
    Error_Show("Too few arguments to lcl_release_mode()", false);
    return;
  }
  // The argument is inverted: 1 passes false to the runner and 0 passes true.
  Runner_SetReleaseMode(!(args[0].real > 0.5));
}
