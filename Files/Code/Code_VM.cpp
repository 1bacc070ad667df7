// The machine's state, its service setters, the locals pool, the error
// report's view of a run, and instruction errors.
#include "Files/Code/Code_VMInternal.h"

SVMState g_VM;
// Other modules read these by their old names.
VMContext*& VM_CurrentContext = g_VM.currentContext;
int32_t& VM_ArgumentCount = g_VM.argumentCount;
int32_t& VM_MaxStackUse = g_VM.maxStackUse;
bool& VM_TraceCalls = g_VM.traceCalls;
bool& VM_StopUnderWay = g_VM.stopping;

// --- Services

void VM_SetStackLimit(int32_t bytes) { g_VM.stackLimit = bytes < VM_STACK_STEP ? VM_STACK_STEP : bytes; }
int32_t VM_GetStackLimit() { return g_VM.stackLimit; }
void VM_SetScriptResolver(VMScriptResolver fn) { g_VM.scriptResolver = fn; }

uint32_t VM_BranchCount() { return g_VM.branchCount; }
bool VM_LoopPass() {
  if (VM_CountBranch()) return true;
  VM_GiveUpRunningCode();
  return false;
}

bool VM_RunEnter() { return RunEnter(); }
void VM_RunLeave() { RunLeave(); }
void VM_GiveUpRunningCode() { g_VM.stopping = g_VM.runsActive > 0; }
STARTUP_CODE void VM_SetAssetStrings(VMAssetStringLookup lookup) { g_VM.assetStrings = lookup; }

void VM_SetWatchStrings(const char* const* strings, int32_t count) {
  g_VM.watchStrings = strings;
  g_VM.watchStringCount = strings ? count : 0;
}
const char* VM_GetLastError() { return g_VM.lastError; }
void VM_ClearLastError() { g_VM.lastError[0] = 0; }

// --- Locals pool

CVariableList* VM_GetLocalsList() {
  if (g_VM.localsPoolDepth >= g_VM.localsPoolLength) {
    int32_t n = g_VM.localsPoolLength + g_VM.localsPoolLength / 2 + 4;
    g_VM.localsPool = static_cast<CVariableList**>(MEM_REALLOC(g_VM.localsPool, sizeof(CVariableList*) * size_t(n)));
    g_VM.argumentBlocks = static_cast<ScriptValue**>(MEM_REALLOC(g_VM.argumentBlocks, sizeof(ScriptValue*) * size_t(n)));
    for (int32_t k = g_VM.localsPoolLength; k < n; ++k) g_VM.localsPool[k] = nullptr, g_VM.argumentBlocks[k] = nullptr;
    g_VM.localsPoolLength = n;
  }
  CVariableList*& slot = g_VM.localsPool[g_VM.localsPoolDepth];
  if (!slot) slot = new CVariableList();
  else if (slot->Count() > 0) slot->Clear();
  ++g_VM.localsPoolDepth;
  return slot;
}

void VM_ReleaseLocalsList() { ReleaseLocals(); }

int32_t VM_LocalsPoolDepth() { return g_VM.localsPoolDepth; }

STARTUP_CODE void VM_FreeLocalsPool() {
  for (int32_t k = 0; k < g_VM.localsPoolLength; ++k) {
    delete g_VM.localsPool[k];
    if (ScriptValue* block = g_VM.argumentBlocks[k]) {
      for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) Value_Free(&block[i]);
      MEM_FREE(block);
    }
  }
  MEM_FREE(g_VM.localsPool);
  MEM_FREE(g_VM.argumentBlocks);
  ReleaseWithLists(nullptr, 0, -1);
  MEM_FREE(g_VM.withLists);
  g_VM.withLists = nullptr;
  g_VM.withListLength = 0;
  for (int32_t k = 0; k < g_VM.stackPoolLength; ++k) MEM_FREE(g_VM.stackPool[k].base);
  MEM_FREE(g_VM.stackPool);
  g_VM.stackPool = nullptr;
  g_VM.stackPoolLength = 0;
  g_VM.localsPool = nullptr;
  g_VM.argumentBlocks = nullptr;
  g_VM.localsPoolLength = 0;
  g_VM.localsPoolDepth = 0;
}

namespace {

// --- Error report view of the running machine

// The code a frame record's caller ran.
inline const VMCodeView& CodeOfFrame(const VMFrame& f) { return f.codeOwner ? f.codeOwner->view : f.code; }

// A reported pc has passed the instruction that failed (a frame's, its call):
// the byte before it lies in that instruction, so a statement's last
// instruction (a store) names its own line, not the next statement's.
inline int32_t InstructionBefore(int32_t pc) { return pc > 0 ? pc - 1 : 0; }

}  // namespace

const ErrorVMContext* VM_ErrorContext() {
  VMContext* ctx = g_VM.currentContext;
  if (!ctx) return nullptr;
  ErrorVMContext& e = g_VM.errorContext;
  e.codeName = ctx->code.name;
  e.lineTable = ctx->code.lines;
  e.lineCount = ctx->code.lineCount;
  e.offset = InstructionBefore(ctx->pc);
  e.source = ctx->code.source;
  e.callDepth = ctx->callDepth;
  int32_t n = 0;
  const uint8_t* mark = ctx->frameMark;
  for (int32_t depth = ctx->callDepth; depth > 0 && n < VM_ERROR_FRAME_MAX; --depth) {
    VMFrame f;
    std::memcpy(&f, mark, sizeof(VMFrame));
    ErrorCallFrame& c = g_VM.errorFrames[n++];
    const VMCodeView& code = CodeOfFrame(f);
    c.codeName = code.name;
    c.lineTable = code.lines;
    c.lineCount = code.lineCount;
    c.returnOffset = InstructionBefore(f.pc);
    c.source = code.source;
    mark = ctx->stackTop - f.markDistance;
  }
  e.frames = g_VM.errorFrames;
  e.frameCount = n;
  g_VM.localsDump.list = ctx->locals;
  e.locals = &g_VM.localsDump;
  g_VM.selfDump.list = Variable_ListOf(ctx->self);
  e.selfVariables = &g_VM.selfDump;
  return &e;
}

int32_t VM_WalkFrames(const VMContext* ctx, void (*fn)(void* user, const VMFrameInfo& frame), void* user) {
  if (!ctx) return 0;
  int32_t n = 0;
  const uint8_t* mark = ctx->frameMark;
  for (int32_t depth = ctx->callDepth; depth > 0; --depth) {
    if (mark < ctx->stackBase || mark + sizeof(VMFrame) > ctx->stackTop) break;
    // Frames sit at any byte of the stack: read a copy, pointing the
    // arguments at the values in place.
    VMFrame copy;
    std::memcpy(&copy, mark, sizeof(VMFrame));
    const VMFrame* f = &copy;
    const VMCodeView& code = CodeOfFrame(*f);
    if (!code.bytecode) break;
    VMFrameInfo info;
    info.bytecode = code.bytecode;
    info.pc = f->pc;
    info.argumentCount = f->argumentCount < 0 ? 0 : f->argumentCount > SCRIPT_ARG_COUNT ? SCRIPT_ARG_COUNT : f->argumentCount;
    info.self = f->self;
    info.other = f->other;
    info.locals = f->locals;
    info.arguments = f->arguments;
    fn(user, info);
    ++n;
    mark = ctx->stackTop - f->markDistance;
  }
  return n;
}

namespace {

void RunBytecode(CCode* code, CInstance* self, CInstance* other, ScriptValue* result) {
  if (!code) return;
  CCodeStackScope stackScope;
  VMBatch batch;
  VM_BatchBeginCode(&batch, code);
  VM_BatchRun(&batch, self, other, result);
  VM_BatchEnd(&batch);
}

}  // namespace

STARTUP_CODE void VM_Init() {
  Code_SetBytecodeRunner(RunBytecode);
  // Each game counts its passes from 0, as in a fresh process: where the
  // message pump falls (and so where a posted quit is heard) must not
  // depend on code run before this game in the same process.
  g_VM.branchCount = 0;
  g_VM.initialised = true;
}

// --- Errors

void VM_Error(VMContext* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  std::vsnprintf(g_VM.lastError, sizeof(g_VM.lastError), format, args);
  va_end(args);
  if (g_ErrorCapture) {
    va_end(again);
    g_ErrorPending = true;
    if (ctx) {
      UnwindFrames(ctx);
      ctx->stopped = true;
      ctx->pc = ctx->code.length;
      ctx->callDepth = 0;
    }
    return;
  }
  // The report gets the whole text, sized to what it formats.
  va_list measure;
  va_copy(measure, again);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  char* text = static_cast<char*>(MEM_ALLOC(size_t(n > 0 ? n : 0) + 1));
  std::vsnprintf(text, size_t(n > 0 ? n : 0) + 1, format, again);
  va_end(again);
  Error_Report(text, true);
  MEM_FREE(text);
  std::fflush(nullptr);
  std::_Exit(-1);
}

// --- Calls

ScriptValue* Builtin_CallByIndex(int32_t index, CInstance* self, CInstance* other, ScriptValue* result,
                                 int32_t argc, ScriptValue** args) {
  if (index < 0 || index >= g_BuiltinFunctionCount || !g_BuiltinFunctions[index].routine) {
    char text[160];
    std::snprintf(text, sizeof(text), "Built-in function %d is not available in this engine", index);
    Error_Report(text, false);
    return result;
  }
  ScriptValue local[16];
  ScriptValue* copies = argc <= 16 ? local : static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * size_t(argc)));
  for (int32_t k = 0; k < argc; ++k) {
    copies[k].kind = VALUE_REAL;
    copies[k].flags = 0;
    copies[k].real = 0;
    Value_Copy(&copies[k], args[k]);
  }
  g_BuiltinFunctions[index].routine(result, self, other, argc, copies);
  for (int32_t k = 0; k < argc; ++k) Value_Free(&copies[k]);
  if (copies != local) MEM_FREE(copies);
  return result;
}

