// The platform half of the miscellaneous built-ins: process priority, the raw
// window title, the text clipboard and the native window and device handles.
#include <sys/resource.h>

#include "Files/Code/Code_Builtin.h"
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>

#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Host/Host_Window.h"
#include "Platform/MemoryManager.h"

namespace {
void SetPointer(ScriptValue* r, void* p) {
  Value_Free(r);
  r->ptr = p;
  r->flags = 0;
  r->kind = VALUE_PTR;
}

// Niceness for the priority levels -3 .. 3 (idle .. real time); anything else is normal.
int NiceFor(int32_t priority) {
  static const int kNice[7] = {19, 10, 5, 0, -5, -10, -20};
  return priority >= -3 && priority <= 3 ? kNice[priority + 3] : 0;
}
}  // namespace

void F_SetProgramPriority(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0);
  if (argc < 1 || args[0].Kind() != VALUE_REAL) return;
  int nice = NiceFor(Value_TruncInt32(std::nearbyint(args[0].real)));
  // Raising the priority needs a right the process may lack; that is ignored.
  (void)setpriority(PRIO_PROCESS, 0, nice);
  (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
}

void F_SetApplicationTitle(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0);
  if (argc >= 1 && args[0].Kind() == VALUE_STRING && args[0].str) HostWindow_SetTitle(args[0].str);
}

void F_ClipboardHasText(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Result_SetReal(result, HostClipboard_HasText() ? 1 : 0);
}

void F_ClipboardGetText(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Value_Free(result);
  char* text = HostClipboard_GetText();
  Result_SetString(result, text ? text : "");
  MEM_FREE(text);
}

void F_ClipboardSetText(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0);
  const char* text = argc >= 1 && args[0].Kind() == VALUE_STRING ? args[0].str : nullptr;
  HostClipboard_SetText(text ? text : "");
}

void F_WindowHandle(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetPointer(result, HostWindow_Native());
}

void F_WindowDevice(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetPointer(result, GR_D3D_Device());
}
