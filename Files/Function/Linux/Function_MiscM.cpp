// The platform half of the miscellaneous built-ins: process priority, the raw
// window title, the text clipboard and the native window and device handles.
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Builtin.h"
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

// Niceness steps from the start-up value for the priority levels -3 .. 3
// (idle .. real time); anything else is the start-up value.
int NiceStep(int32_t priority) {
  static const int kStep[7] = {19, 10, 5, 0, -5, -10, -20};
  return priority >= -3 && priority <= 3 ? kStep[priority + 3] : 0;
}

bool HasNiceRight() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

// Whether the thread could lower its niceness back to `nice` later.
bool CanComeBackTo(int nice) {
  rlimit limit = {};
  if (getrlimit(RLIMIT_NICE, &limit) == 0 &&
      (limit.rlim_cur == RLIM_INFINITY || rlim_t(20 - nice) <= limit.rlim_cur))
    return true;
  return HasNiceRight();
}

bool g_startKnown = false;
int g_startNice = 0;
}  // namespace

// Linux keeps niceness per thread and only a privileged thread may lower it,
// so the calling thread is only ever made nicer where it can come back to its
// start-up value; otherwise batch scheduling, which it can always leave, lowers it.
void F_SetProgramPriority(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0);
  if (argc < 1 || args[0].Kind() != VALUE_REAL) return;
  if (!g_startKnown) {
    errno = 0;
    int now = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) {
      DebugConsole->Output("set_program_priority: cannot read the niceness (%s)\n", std::strerror(errno));
      return;
    }
    g_startNice = now;
    g_startKnown = true;
  }
  int target = g_startNice + NiceStep(Value_TruncInt32(std::nearbyint(args[0].real)));
  target = target < -20 ? -20 : target > 19 ? 19 : target;
  int policy = SCHED_OTHER;
  if (target > g_startNice && !CanComeBackTo(g_startNice)) {
    DebugConsole->Output("set_program_priority: lowered by batch scheduling only (the niceness could not be "
                         "restored without privilege)\n");
    target = g_startNice;
    policy = SCHED_BATCH;
  }
  int current = sched_getscheduler(0);
  if ((current == SCHED_OTHER || current == SCHED_BATCH) && current != policy) {
    sched_param param = {};
    if (sched_setscheduler(0, policy, &param) != 0)
      DebugConsole->Output("set_program_priority: cannot change the scheduling policy (%s)\n", std::strerror(errno));
  }
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  if ((nice != target || errno != 0) && setpriority(PRIO_PROCESS, 0, target) != 0)
    DebugConsole->Output("set_program_priority: cannot set the niceness to %d (%s)\n", target, std::strerror(errno));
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
