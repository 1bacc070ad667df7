// The executor: the one entry through which the engine runs a code object for
// an instance, as its bound native routine, its bytecode or its syntax tree.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Services.h"
#include "Files/Code/Code_VM.h"

class CCode;
class CInstance;
struct ScriptValue;

// On unless "-oldexec" switched the virtual machine off.
extern bool g_Code_UseVM;

// Runs bytecode on the virtual machine: (code, self, other, result).
typedef void (*BytecodeRunner)(CCode* code, CInstance* self, CInstance* other, ScriptValue* result);
// Runs code through its syntax tree; false on an error, whose text is recorded.
typedef bool (*TreeRunner)(CCode* code, CInstance* self, CInstance* other, ScriptValue* result);
// Set by the virtual machine and by the tree interpreter when they start.
void Code_SetBytecodeRunner(BytecodeRunner run);
void Code_SetTreeRunner(TreeRunner run);

// Runs nested in one another (script_execute, events, with, scripts on the
// interpreter) share the native stack: past this much below the outermost
// run, a further entry is refused with an error instead of overflowing it.
constexpr intptr_t CODE_NATIVE_STACK_BUDGET = 3 * 1024 * 1024;
// Where the outermost run of this thread started on its native stack; null
// outside runs. Each thread measures against its own stack (the debugger's
// thread evaluates watches while the main thread waits in a modal dialog).
extern thread_local const char* g_CodeStackBase;
inline bool Code_StackExhausted() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return g_CodeStackBase != nullptr && g_CodeStackBase - here > CODE_NATIVE_STACK_BUDGET;
}
// Held by each run: the outermost one of its thread marks the base, and clears it on leaving.
class CCodeStackScope {
 public:
  CCodeStackScope() : m_saved(g_CodeStackBase) {
    if (!g_CodeStackBase) g_CodeStackBase = static_cast<const char*>(__builtin_frame_address(0));
  }
  ~CCodeStackScope() { g_CodeStackBase = m_saved; }
  CCodeStackScope(const CCodeStackScope&) = delete;
  CCodeStackScope& operator=(const CCodeStackScope&) = delete;

 private:
  const char* m_saved;
};

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// On failure the recorded text goes to the run-time error report (not fatal).
bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// On failure the result becomes the string "ERROR"; the text stays recorded.
bool Code_ExecuteQuiet(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);

// One code object run for many instances in a row (an event pass): how it
// runs and, on the virtual machine, its view and run context are settled
// once. Batches nest like runs: one lives for the span of its runs.
class CCodeBatch {
 public:
  explicit CCodeBatch(CCode* code);
  ~CCodeBatch();
  CCodeBatch(const CCodeBatch&) = delete;
  CCodeBatch& operator=(const CCodeBatch&) = delete;
  // As Code_ExecuteReport for this code.
  bool RunReport(CInstance* self, CInstance* other, ScriptValue* result) {
    if (!m_onVM || Profiler_Active) return RunOther(self, other, result);
    g_ErrorPending = false;
    // Run-time errors inside the machine take its own path; this still succeeds.
    VM_BatchRun(&m_vm, self, other, result);
    return true;
  }

 private:
  // Off the machine or under the profiler.
  bool RunOther(CInstance* self, CInstance* other, ScriptValue* result);

  CCode* m_code;
  CCodeStackScope m_stackScope;
  bool m_onVM;  // the runs go through m_vm
  VMBatch m_vm;
};
