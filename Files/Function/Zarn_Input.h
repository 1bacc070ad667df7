// Platform-service built-ins over the engine's pointer devices, virtual keys,
// GUI layer and application surface, and the release-mode switch of the
// checked built-ins. The state they read and set belongs to input and
// rendering; nothing is kept here.
#pragma once
#include <cstdint>

struct ScriptValue;
class CInstance;

#define ZARN_INPUT_BUILTIN(name) \
  void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
ZARN_INPUT_BUILTIN(F_DeviceMouseCheckButton);
ZARN_INPUT_BUILTIN(F_DeviceMouseCheckButtonPressed);
ZARN_INPUT_BUILTIN(F_DeviceMouseCheckButtonReleased);
ZARN_INPUT_BUILTIN(F_DeviceMouseX);
ZARN_INPUT_BUILTIN(F_DeviceMouseY);
ZARN_INPUT_BUILTIN(F_DeviceMouseRawX);
ZARN_INPUT_BUILTIN(F_DeviceMouseRawY);
ZARN_INPUT_BUILTIN(F_DeviceMouseXToGUI);
ZARN_INPUT_BUILTIN(F_DeviceMouseYToGUI);
ZARN_INPUT_BUILTIN(F_VirtualKeyAdd);
ZARN_INPUT_BUILTIN(F_VirtualKeyDelete);
ZARN_INPUT_BUILTIN(F_VirtualKeyShow);
ZARN_INPUT_BUILTIN(F_VirtualKeyHide);
ZARN_INPUT_BUILTIN(F_DisplaySetGUISize);
ZARN_INPUT_BUILTIN(F_DisplaySetGUIMaximise);
ZARN_INPUT_BUILTIN(F_DisplayGetGUIWidth);
ZARN_INPUT_BUILTIN(F_DisplayGetGUIHeight);
ZARN_INPUT_BUILTIN(F_ApplicationGetPosition);
ZARN_INPUT_BUILTIN(F_ApplicationSurfaceEnable);
ZARN_INPUT_BUILTIN(F_ApplicationSurfaceIsEnabled);
ZARN_INPUT_BUILTIN(F_ApplicationSurfaceDrawEnable);
ZARN_INPUT_BUILTIN(F_LclReleaseMode);
#undef ZARN_INPUT_BUILTIN
