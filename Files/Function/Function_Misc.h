// The misc area: event, external-call, window, debug-message, variable,
// clipboard and date built-ins.
#pragma once
#include <cstdint>

// Adds the whole misc area to the built-in table in one call, and since ids follow from the order
// of adding, that order must stay fixed. The F_ routines below share the signature the table
// expects: the platform half supplies their bodies, while the registration list refers to them by
// name.
void InitMiscFunctions();

// The platform half (Linux/Function_MiscM.cpp).
struct ScriptValue;
class CInstance;
void F_SetProgramPriority(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_SetApplicationTitle(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ClipboardHasText(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ClipboardGetText(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ClipboardSetText(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_WindowHandle(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_WindowDevice(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
