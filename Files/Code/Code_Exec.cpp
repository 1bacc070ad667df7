/*
 * Runs a code object for an instance pair and answers whether it succeeded. Code_Execute clears
 * the pending error, brackets the run for the profiler and leaves the choice of route to
 * ExecuteCode: constant, native routine or bytecode with the machine on, constant or tree runner
 * with it off. Code_ExecuteReport and Code_ExecuteQuiet differ in what they make of a failure.
 * CCodeBatch chooses its route once, when built, so the runners must be set before then.
 */
#include "Files/Code/Code_Exec.h"

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Services.h"

bool g_Code_UseVM = true;
thread_local const char* g_CodeStackBase = nullptr;

namespace {
BytecodeRunner g_BytecodeRunner = nullptr;
TreeRunner g_TreeRunner = nullptr;

// An event routine has no result parameter, so result keeps what it held.
void CallNative(const SCompiledFunction* entry, CInstance* self, CInstance* other, ScriptValue* result) {
  if (entry->event) {
    entry->event(self, other);
  } else if (entry->script) {
    // A script routine bound as plain code reads the current arguments.
    ScriptValue* args[SCRIPT_ARG_COUNT];
    // These point at the globals themselves, so a store by the routine changes the current
    // arguments.
    for (int i = 0; i < SCRIPT_ARG_COUNT; ++i) args[i] = &g_ScriptArguments[i];
    // It may store into any of them.
    ++g_ScriptArgumentStores;
    entry->script(self, other, result, 0, args);
  }
}
}  // namespace

STARTUP_CODE void Code_SetBytecodeRunner(BytecodeRunner run) { g_BytecodeRunner = run; }
STARTUP_CODE void Code_SetTreeRunner(TreeRunner run) { g_TreeRunner = run; }

namespace {
bool ExecuteCode(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
}

// Null code counts as success and leaves result untouched, but still clears the pending error.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  g_ErrorPending = false;
  if (code == nullptr) return true;
  if (Profiler_Active) Code_ProfilerPush(PROFILE_CODE, uint32_t(Code_Id(code)));
  bool ok = ExecuteCode(self, other, code, result);
  if (Profiler_Active) Code_ProfilerPop();
  return ok;
}

namespace {
bool ExecuteCode(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  if (g_Code_UseVM) {
    if (code->kind == CODE_CONSTANT) {
      Value_Copy(result, &code->constant);
    } else if (code->kind == CODE_PROGRAM || code->kind == CODE_EXPRESSION) {
      // A native routine wins over bytecode. Code with neither runs nothing and still succeeds.
      if (code->compiledFunction) {
        CallNative(code->compiledFunction, self, other, result);
      } else if (code->bytecode && g_BytecodeRunner) {
        // Run-time errors inside the machine take its own path; this still succeeds.
        g_BytecodeRunner(code, self, other, result);
      }
    }
    return true;
  }
  if (!code->compiled) {
    Error_Compile(code->sourceText, code->kind, 0, "Internal Error: Executing non-compiled code->");
    return false;
  }
  // A constant needs no instance, so it is answered before the null test below.
  if (code->kind == CODE_CONSTANT) {
    Value_Copy(result, &code->constant);
    return true;
  }
  if (self == nullptr || other == nullptr) {
    Error_Compile(code->sourceText, code->kind, 0, "Internal Error: Executing code for nil instance.");
    return false;
  }
  if (g_TreeRunner) return g_TreeRunner(code, self, other, result);
  // Without the interpreter no tree can be walked: code arriving as bytecode or
  // as a native routine has none either.
  Error_Compile(code->sourceText, code->kind, 0,
                code->kind == CODE_EXPRESSION ? "(Sub-)expression expected." : "This is not a program.");
  return false;
}
}  // namespace

bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  bool ok = Code_Execute(self, other, code, result);
  if (!ok) {
    Error_Report(Error_GetText(), false);
    g_ErrorPending = false;
  }
  return ok;
}

namespace {
// Code that Code_Execute would hand to the bytecode runner.
bool RunsOnVM(const CCode* code) {
  // Must mirror the choices in ExecuteCode; otherwise a batch would run code differently from a
  // single call.
  return g_Code_UseVM && code != nullptr && (code->kind == CODE_PROGRAM || code->kind == CODE_EXPRESSION) &&
         code->compiledFunction == nullptr && code->bytecode != nullptr && g_BytecodeRunner != nullptr;
}
}  // namespace

// Later changes to g_Code_UseVM or to the code's bytecode do not alter this choice.
CCodeBatch::CCodeBatch(CCode* code) : m_code(code), m_onVM(RunsOnVM(code)) {
  if (m_onVM) VM_BatchBeginCode(&m_vm, code);
}

CCodeBatch::~CCodeBatch() {
  // Members outlive the destructor body, so the stack base is still marked here.
  if (m_onVM) VM_BatchEnd(&m_vm);
}

bool CCodeBatch::RunOther(CInstance* self, CInstance* other, ScriptValue* result) {
  if (!m_onVM) return Code_ExecuteReport(self, other, m_code, result);
  g_ErrorPending = false;
  if (Profiler_Active) Code_ProfilerPush(PROFILE_CODE, uint32_t(Code_Id(m_code)));
  VM_BatchRun(&m_vm, self, other, result);
  if (Profiler_Active) Code_ProfilerPop();
  return true;
}

bool Code_ExecuteQuiet(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  bool ok = Code_Execute(self, other, code, result);
  if (!ok) {
    // Releases the old value before it is overwritten, so result must already be initialised.
    // Unlike Code_ExecuteReport, this leaves g_ErrorPending as it is.
    Value_Free(result);
    Value_SetString(result, "ERROR");
  }
  return ok;
}
