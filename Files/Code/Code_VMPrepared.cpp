// The prepared loop over the decoded entries, with the script calls it makes
// and the frames they leave on the stack; kept with the loop so the calls
// stay in its translation unit.
#include "Files/Code/Code_VMInternal.h"

// --- Frames

namespace {


// Leaves the running script: its locals go back to the pool, the caller's
// code, instances and arguments return, and `value` (size bytes, up to 16)
// becomes the top of the caller's stack.
// Inline in the prepared entries' return; LeaveScript elsewhere.
__attribute__((always_inline)) inline void LeaveScriptInline(VMContext* ctx, const uint8_t* value, int32_t size) {
  // Always 16 bytes (the block has slack above its top): a copy of a fixed
  // size needs no library call; the bytes past the value's size are unused.
  // Read in two halves, as values are written: one 16-byte read of two
  // fresh 8-byte stores would wait for them to reach the cache.
  uint64_t saved[2] = {0, 0};
  if (size > 0) saved[0] = Rd<uint64_t>(value), saved[1] = Rd<uint64_t>(value + 8);
  uint8_t* frameAt = ctx->frameMark;
  // Withs left by `exit`, `return` or an unwinding end with the script.
  ReleaseFrameWithLists(ctx, frameAt);
  --ctx->callDepth;
  if (Profiler_Active) Code_ProfilerPop();
  if (ctx->locals->Count() > 0) ctx->locals->Clear();
  ReleaseLocals();
  ctx->locals = Rd<CVariableList*>(frameAt + offsetof(VMFrame, locals));
  ctx->self = Rd<CInstance*>(frameAt + offsetof(VMFrame, self));
  ctx->other = Rd<CInstance*>(frameAt + offsetof(VMFrame, other));
  ctx->pc = Rd<int32_t>(frameAt + offsetof(VMFrame, pc));
  // A caller on the same prepared form (a recursion) has its view in place already.
  const VMPrepared* owner = Rd<const VMPrepared*>(frameAt + offsetof(VMFrame, codeOwner));
  if (!owner) std::memcpy(&ctx->code, frameAt + offsetof(VMFrame, code), sizeof(VMCodeView));
  else if (owner != ctx->viewOwner) ctx->code = owner->view;
  ctx->viewOwner = owner;
  ctx->frameMark = ctx->stackTop - Rd<int64_t>(frameAt + offsetof(VMFrame, markDistance));
  // The script's argument block goes back to the pool zeroed: the values
  // the call brought, and the rest only when the script stored into them.
  // The first four are looked at always (calls rarely pass more; unused
  // values are zero bytes, a real): one test tells whether any owns memory.
  ScriptValue* block = g_ScriptArguments;
  // Reals (kind word 0) are met most: their kind words or'd together are 0;
  // any other value, more than four, or a store past them sends the loop to
  // look closer.
  const uint32_t kinds = block[0].kind | block[1].kind | block[2].kind | block[3].kind;
  const bool stored = Rd<uint32_t>(frameAt + offsetof(VMFrame, argumentStores)) != g_ScriptArgumentStores;
  int32_t used = 4;
  if (kinds != VALUE_REAL || stored || g_VM.argumentCount > 4) {
    if (stored) used = SCRIPT_ARG_COUNT;
    else if (g_VM.argumentCount > 4) used = std::min(g_VM.argumentCount, SCRIPT_ARG_COUNT);
    for (int32_t k = 0; k < used; ++k) {
      const uint32_t kind = block[k].Kind();
      if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_Free(&block[k]);
    }
  }
  ZeroValues(block, 4);
  if (used > 4) ZeroValues(block + 4, used - 4);
  g_VM.argumentCount = Rd<int32_t>(frameAt + offsetof(VMFrame, argumentCount));
  g_ScriptArguments = Rd<ScriptValue*>(frameAt + offsetof(VMFrame, arguments));
  ctx->sp = frameAt + sizeof(VMFrame) - 16;
  if (size > 0) Wr(ctx->sp, saved[0]), Wr(ctx->sp + 8, saved[1]);
}

}  // namespace

VM_NO_BLOCK_CALLS void LeaveScript(VMContext* ctx, const uint8_t* value, int32_t size) {
  LeaveScriptInline(ctx, value, size);
}

void LeaveScriptWithZero(VMContext* ctx) {
  ScriptValue zero;
  zero.flags = 0;
  zero.kind = VALUE_REAL;
  zero.real = 0.0;
  uint8_t bytes[16];
  std::memcpy(bytes, &zero, 16);
  LeaveScript(ctx, bytes, 16);
}

// After an error while errors are captured: every script frame is left so
// the arguments and the locals pool are as they were before the run.
void UnwindFrames(VMContext* ctx) {
  while (ctx->callDepth > 0) {
    uint8_t none[16] = {};
    LeaveScript(ctx, none, 0);
  }
}

// Grows the block so that at least `need` bytes plus the low-water mark are
// free below the stack pointer. False (after the overflow report) at the limit.
bool GrowStack(VMContext* ctx, int64_t need) {
  int64_t used = ctx->stackTop - ctx->sp;
  int64_t size = ctx->stackSize;
  // Geometric growth in whole steps: a deep recursion copies the stack a
  // logarithmic number of times.
  while (size - used < need + VM_STACK_LOW_WATER) size += size / 2 / VM_STACK_STEP * VM_STACK_STEP + VM_STACK_STEP;
  // The last growth stops at the limit rather than past it.
  const int64_t cap = int64_t(g_VM.stackLimit) / VM_STACK_STEP * VM_STACK_STEP;
  if (size > g_VM.stackLimit && cap - used >= need + VM_STACK_LOW_WATER) size = cap;
  if (size > g_VM.stackLimit) {
    VM_Error(ctx, "Stack overflow... %s", ctx->code.name ? ctx->code.name : "<unknown>");
    return false;
  }
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(size) + STACK_GUARD));
  uint8_t* top = block + size;
  std::memcpy(top - used, ctx->sp, size_t(used) + STACK_GUARD);
  int64_t markDistance = ctx->stackTop - ctx->frameMark;
  MEM_FREE(ctx->stackBase);
  ctx->stackBase = block;
  ctx->stackTop = top;
  ctx->stackSize = int32_t(size);
  ctx->sp = top - used;
  ctx->frameMark = top - markDistance;
  return true;
}

// The view of a code object's bytecode, line table and text.
void ViewOfCode(CCode* code, VMCodeView* out) {
  std::memset(out, 0, sizeof(*out));
  out->prepared = VM_PrepareCode(code);
  out->name = code->name;
  out->codeIndex = code->codeIndex;
  out->id = Code_Id(code);
  if (code->bytecode && code->bytecode->data && code->bytecode->size > 0) {
    out->bytecode = code->bytecode->data;
    out->length = code->bytecode->size;
  }
  if (code->lineTable && code->lineTable->data && code->lineTable->size >= int32_t(sizeof(VM_LINE_ENTRY))) {
    out->lines = reinterpret_cast<const VM_LINE_ENTRY*>(code->lineTable->data);
    out->lineCount = code->lineTable->size / int32_t(sizeof(VM_LINE_ENTRY));
  }
  // Code from the asset file has its text from the debug-information file, when there is one.
  out->source = code->vmText ? code->vmText : code->sourceText && code->sourceText[0] ? code->sourceText : nullptr;
  out->strings = code->strings;
  out->stringCount = code->stringCount;
  if (code->prepared) KeepView(code->prepared, *out);
}

namespace {
bool ResolveScriptByIndex(int32_t index, VMCodeView* out) {
  CCode* code = nullptr;
  if (!Code_ScriptFind(index, &code, nullptr)) return false;
  if (code) ViewOfCode(code, out);
  else std::memset(out, 0, sizeof(*out));
  return true;
}

}  // namespace

// Whether the view a prepared form keeps is still the one ViewOfCode would make.
bool KeptViewCurrent(const CCode* code, const VMPrepared* p) {
  const VMBuffer* b = code->bytecode;
  const VMCodeView& v = p->view;
  if (!b || p->buffer != b || p->bytecode != b->data || p->length != b->size || v.prepared != p ||
      v.bytecode != b->data || v.name != code->name || v.codeIndex != code->codeIndex || v.id != Code_Id(code) || v.strings != code->strings ||
      v.stringCount != code->stringCount)
    return false;
  const VMBuffer* lines = code->lineTable;
  const bool hasLines = lines && lines->data && lines->size >= int32_t(sizeof(VM_LINE_ENTRY));
  if (v.lines != (hasLines ? reinterpret_cast<const VM_LINE_ENTRY*>(lines->data) : nullptr)) return false;
  if (hasLines && v.lineCount != lines->size / int32_t(sizeof(VM_LINE_ENTRY))) return false;
  return v.source == (code->vmText ? code->vmText : code->sourceText && code->sourceText[0] ? code->sourceText : nullptr);
}

namespace {

// Moves the n arguments off the stack into an aligned array (ownership moves too).
__attribute__((always_inline)) inline ScriptValue* TakeArguments(uint8_t* sp, int32_t n, ScriptValue* local) {
  ScriptValue* args = n <= 16 ? local : static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * size_t(n)));
  CopyValues(args, sp, n);
  return args;
}
__attribute__((always_inline)) inline void DropArguments(ScriptValue* args, int32_t n, ScriptValue* local) {
  for (int32_t k = 0; k < n; ++k) Value_Free(&args[k]);
  if (args != local) MEM_FREE(args);
}

// The caller's state into the frame record, then the callee's in place.
// Field by field: the record may sit at any byte.
__attribute__((always_inline)) inline void SwitchToCallee(VMContext* ctx, uint8_t* frameAt, const VMCodeView& view,
                                                          const VMPrepared* owner, int32_t n, CVariableList* locals,
                                                          ScriptValue* block) {
  Wr(frameAt + offsetof(VMFrame, pc), ctx->pc);
  Wr(frameAt + offsetof(VMFrame, argumentCount), g_VM.argumentCount);
  Wr(frameAt + offsetof(VMFrame, markDistance), int64_t(ctx->stackTop - ctx->frameMark));
  Wr(frameAt + offsetof(VMFrame, self), ctx->self);
  Wr(frameAt + offsetof(VMFrame, other), ctx->other);
  const VMPrepared* callerOwner = ctx->viewOwner;
  Wr(frameAt + offsetof(VMFrame, codeOwner), callerOwner);
  if (!callerOwner) std::memcpy(frameAt + offsetof(VMFrame, code), &ctx->code, sizeof(VMCodeView));
  Wr(frameAt + offsetof(VMFrame, locals), ctx->locals);
  Wr(frameAt + offsetof(VMFrame, arguments), g_ScriptArguments);
  Wr(frameAt + offsetof(VMFrame, argumentStores), g_ScriptArgumentStores);
  ctx->frameMark = frameAt;
  // A recursion keeps the view in place.
  if (!owner || owner != callerOwner) ctx->code = view;
  ctx->viewOwner = owner;
  ctx->pc = 0;
  g_VM.argumentCount = n;
  g_ScriptArguments = block;
  ctx->locals = locals;
  ++ctx->callDepth;
}

// Enters script code with its n arguments on top of the stack at sp: the
// caller's state goes into a frame record in place of the arguments. The new
// stack pointer (the frame position), or the old one after an overflow.
}  // namespace

VM_NO_BLOCK_CALLS uint8_t* EnterScript(VMContext* ctx, const VMCodeView& view, int32_t n, uint8_t* sp) {
  if (g_VM.traceCalls) Code_Console(CODE_CONSOLE_OUTPUT)->Output("script call = %s\n", view.name ? view.name : "");
  uint8_t* argEnd = sp + int64_t(n) * 16;
  uint8_t* frameAt = argEnd - sizeof(VMFrame);
  if (frameAt - ctx->stackBase < VM_STACK_LOW_WATER) {
    // Grow first, while the arguments are still on the stack; the frame
    // position moves with the block.
    int64_t fromTop = ctx->stackTop - argEnd;
    ctx->sp = sp;
    if (!GrowStack(ctx, int64_t(sizeof(VMFrame)))) return ctx->sp;
    sp = ctx->sp;
    argEnd = ctx->stackTop - fromTop;
    frameAt = argEnd - sizeof(VMFrame);
  }
  const int32_t depth = g_VM.localsPoolDepth;
  CVariableList* locals = TakeLocals();
  ScriptValue*& slot = g_VM.argumentBlocks[depth];
  if (!slot) {
    slot = static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * SCRIPT_ARG_COUNT));
    ZeroValues(slot, SCRIPT_ARG_COUNT);
  }
  ScriptValue* block = slot;
  // The call's arguments move into the block (the rest of it is zero bytes)
  // before the record is written over them.
  const int32_t named = n < SCRIPT_ARG_COUNT ? n : SCRIPT_ARG_COUNT;
  CopyValues(block, sp, named);
  // Arguments beyond the sixteen named ones have nowhere to go.
  for (int32_t k = SCRIPT_ARG_COUNT; k < n; ++k) {
    ScriptValue extra = Rd<ScriptValue>(sp + k * 16);
    Value_Free(&extra);
  }
  // The view is its prepared form's own when it was made as that one was.
  const VMPrepared* owner =
      view.prepared && std::memcmp(&view, &view.prepared->view, sizeof(VMCodeView)) == 0 ? view.prepared : nullptr;
  SwitchToCallee(ctx, frameAt, view, owner, n, locals, block);
  if (Profiler_Active) Code_ProfilerPush(PROFILE_CODE, uint32_t(view.id));
  return frameAt;
}

namespace {

// EnterScript inline for the common call of the prepared entries: no trace,
// no profiler, room on the stack and a pooled frame ready. Null when any of
// that is missing: EnterScript then does the call.
__attribute__((always_inline)) inline uint8_t* EnterScriptQuick(VMContext* ctx, const VMPrepared* callee, int32_t n,
                                                                uint8_t* sp) {
  uint8_t* frameAt = sp + int64_t(n) * 16 - sizeof(VMFrame);
  const int32_t depth = g_VM.localsPoolDepth;
  if (g_VM.traceCalls || Profiler_Active || n > SCRIPT_ARG_COUNT || frameAt - ctx->stackBase < VM_STACK_LOW_WATER ||
      depth >= g_VM.localsPoolLength)
    return nullptr;
  CVariableList* locals = g_VM.localsPool[depth];
  ScriptValue* block = g_VM.argumentBlocks[depth];
  if (!locals || !block || locals->Count() != 0) return nullptr;
  g_VM.localsPoolDepth = depth + 1;
  CopyValues(block, sp, n);
  SwitchToCallee(ctx, frameAt, callee->view, callee, n, locals, block);
  return frameAt;
}

// The call ran code that a stop gave up: so is this run, whole.
__attribute__((noinline, cold)) uint8_t* StopAfterCall(VMContext* ctx, uint8_t* sp, ScriptValue* result) {
  Value_Free(result);
  ctx->sp = sp;
  UnwindFrames(ctx);
  ctx->stopped = true;
  ctx->pc = ctx->code.length;
  return ctx->sp;
}

}  // namespace

VM_NO_BLOCK_CALLS uint8_t* DoCall(VMContext* ctx, uint32_t w, uint8_t* sp, const uint8_t* operand) {
  if (Instr_T1(w) != VT_INT || !operand) {
    VM_Error(ctx, "DoCall :: Execution Engine type error");
    return sp;
  }
  int32_t n = int32_t(Instr_Low16(w));
  int32_t id = Rd<int32_t>(operand);
  if (sp + int64_t(n) * 16 > ctx->frameMark) {
    VM_Error(ctx, "DoCall :: Execution Error - %d arguments are not on the stack", n);
    return sp;
  }
  ScriptValue local[16];
  if (id >= FUNCTION_SCRIPT_BASE && id < FUNCTION_EXTENSION_BASE) {
    VMCodeView view;
    std::memset(&view, 0, sizeof(view));
    VMScriptResolver resolve = g_VM.scriptResolver ? g_VM.scriptResolver : ResolveScriptByIndex;
    if (!resolve(id - FUNCTION_SCRIPT_BASE, &view)) {
      DropArguments(TakeArguments(sp, n, local), n, local);
      sp += int64_t(n) * 16;
      ctx->sp = sp;
      VM_Error(ctx, "call to non-existent script\n");
      return sp;
    }
    if (!view.bytecode || view.length <= 0) {
      DropArguments(TakeArguments(sp, n, local), n, local);
      sp += int64_t(n) * 16;
      ScriptValue zero;
      Value_SetReal(&zero, 0.0);
      sp -= 16;
      Wr(sp, zero);
      return sp;
    }
    return EnterScript(ctx, view, n, sp);
  }
  ScriptValue* args = TakeArguments(sp, n, local);
  ScriptValue result;
  Value_SetReal(&result, 0.0);
  result.flags = 0;
  if (id >= FUNCTION_EXTENSION_BASE) {
    if (g_CodeServices.ExtensionCall) g_CodeServices.ExtensionCall(id - FUNCTION_EXTENSION_BASE, n, args, &result);
  } else {
    if (id < 0 || id >= g_BuiltinFunctionCount || !g_BuiltinFunctions[id].routine) {
      DropArguments(args, n, local);
      sp += int64_t(n) * 16;
      VM_Error(ctx, "DoCall :: Execution Error - function id %d out of range", id);
      return sp;
    }
    const SBuiltinFunction& fn = g_BuiltinFunctions[id];
    if (g_VM.traceCalls) Code_Console(CODE_CONSOLE_OUTPUT)->Output("func call = %s\n", fn.name);
    const char* before = g_CurrentBuiltinName;
    g_CurrentBuiltinName = fn.name;
    ctx->sp = sp;
    if (Profiler_Active) Code_ProfilerPush(PROFILE_BUILTIN, uint32_t(id));
    fn.routine(&result, ctx->self, ctx->other, n, args);
    if (Profiler_Active) Code_ProfilerPop();
    g_CurrentBuiltinName = before;
  }
  DropArguments(args, n, local);
  sp += int64_t(n) * 16;
  if (__builtin_expect(g_VM.stopping, 0)) return StopAfterCall(ctx, sp, &result);
  sp -= 16;
  // Field by field, in general registers: the routine has just written them,
  // and one 16-byte read of fresh smaller stores waits for them to reach the cache.
  uint64_t payload = uint64_t(result.i64);
  uint32_t flags = result.flags, kind = result.kind;
  asm("" : "+r"(payload), "+r"(flags), "+r"(kind));
  Wr(sp, payload);
  Wr(sp + 8, uint64_t(flags) | uint64_t(kind) << 32);
  return sp;
}

namespace {

// The node of a PrepVar user variable looked up. Locals are looked up in
// place (found again after every call); the others out of the entries' way.
// Add makes a local by its first store, as the general path would.
__attribute__((noinline)) SVariableNode* FindOtherNode(const VMContext* ctx, uint8_t var, int32_t id) {
  return PlainNode(ctx, var, id);
}
template <bool Add>
__attribute__((always_inline)) inline SVariableNode* FindNode(const VMContext* ctx, uint8_t var, int32_t id) {
  if (var == PV_LOCAL) return Add ? ctx->locals->FindOrAdd(id) : ctx->locals->Find(id);
  return FindOtherNode(ctx, var, id);
}

// The node of a PrepVar user variable by its slot: found once per run of the
// code, and looked up each time without a slot.
template <bool Add = false>
__attribute__((always_inline)) inline SVariableNode* SlotNode(const VMContext* ctx, SVariableNode** nodes, uint8_t var,
                                                              uint8_t slot, int32_t id) {
  SVariableNode* n = nodes[slot];
  if (__builtin_expect(!n, 0)) {
    n = FindNode<Add>(ctx, var, id);
    if (slot != kNoSlot) nodes[slot] = n;
  }
  return n;
}

__attribute__((always_inline)) inline SVariableNode* PlainNode(const VMContext* ctx, SVariableNode** nodes,
                                                               const VMPrepIns* ip) {
  return SlotNode(ctx, nodes, ip->var, ip->slot, ip->id);
}
// The node a store into the entry's variable writes; a local is made by its first store.
__attribute__((always_inline)) inline SVariableNode* StoreNode(const VMContext* ctx, SVariableNode** nodes,
                                                               const VMPrepIns* ip) {
  return ip->var == PV_LOCAL ? SlotNode<true>(ctx, nodes, ip->var, ip->slot, ip->id)
                             : SlotNode(ctx, nodes, ip->var, ip->slot, ip->id);
}
// The node of an element entry's array.
__attribute__((always_inline)) inline SVariableNode* ArrayNode(const VMContext* ctx, SVariableNode** nodes,
                                                               const VMPrepIns* ip) {
  return SlotNode(ctx, nodes, ip->arrayVar, ip->arraySlot, ip->target);
}

// The real on top of the stack, stored as the given kind, and the bytes it
// takes; false when the top holds anything but a real.
__attribute__((always_inline)) inline bool TopReal(const uint8_t* sp, int32_t kind, double* out, int32_t* size) {
  switch (kind) {
    case VT_DOUBLE: *out = Rd<double>(sp); *size = 8; return true;
    case VT_INT: *out = Rd<int32_t>(sp); *size = 4; return true;
    default:
      if (Rd<uint32_t>(sp + 12) != VALUE_REAL) return false;
      *out = Rd<double>(sp);
      *size = 16;
      return true;
  }
}

// Argument values as the prepared entries read them: the running script's
// block, or, without a self instance (where the general path reads them
// through their getters), a block of values that are never plain reals.
const ScriptValue kNoArguments[SCRIPT_ARG_COUNT] = {
    {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED},
    {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED},
    {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED},
    {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}};
inline const ScriptValue* ArgumentsOf(const VMContext* ctx) { return ctx->self ? g_ScriptArguments : kNoArguments; }

// The real a PrepVar holds; false when it holds anything else (or is missing).
// args: ArgumentsOf(ctx), kept by the caller.
__attribute__((always_inline)) inline bool PlainReal(const VMContext* ctx, SVariableNode** nodes,
                                                     const ScriptValue* args, const VMPrepIns* ip, double* out) {
  const SVariableNode* n;
  // Arguments, then the user variables with a slot (one test for all of them), then the rest.
  if (ip->var == PV_ARGUMENT) {
    const ScriptValue& v = args[ip->id];
    if (v.kind != VALUE_REAL) return false;
    *out = v.real;
    return true;
  } else if (__builtin_expect(ip->slot != kNoSlot, 1)) {
    n = SlotNode(ctx, nodes, ip->var, ip->slot, ip->id);
  } else if (ip->var == PV_FIELD) {
    // The member as its getter gives it, without the call.
    const int32_t at = g_BuiltinVariables[ip->id].floatField;
    if (!ctx->self || at < 0) return false;
    float f;
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(ctx->self) + at, sizeof(f));
    *out = double(f);
    return true;
  } else if (ip->var == PV_ARGUMENT_COUNT) {
    if (args == kNoArguments) return false;
    *out = double(g_VM.argumentCount);
    return true;
  } else {
    n = FindNode<false>(ctx, ip->var, ip->id);
  }
  if (!n || n->value.kind != VALUE_REAL) return false;
  *out = n->value.real;
  return true;
}

// Stores a real into a P_POP_PLAIN entry's variable as it stores: a user
// variable holding a real, or a built-in with a plain real store; false
// leaves everything untouched.
__attribute__((always_inline)) inline bool StoreReal(const VMContext* ctx, SVariableNode** nodes, const VMPrepIns* st,
                                                     double d) {
  if (st->var == PV_FIELD || st->var == PV_BUILTIN) {
    void (*const setReal)(CInstance*, double) = g_BuiltinVariables[st->id].setReal;
    if (!setReal || !ctx->self) return false;
    g_ArrayIndexError.flag = 0;
    setReal(ctx->self, d);
    return true;
  }
  SVariableNode* n = StoreNode(ctx, nodes, st);
  if (!n || n->value.kind != VALUE_REAL) return false;
  g_ArrayIndexError.flag = 0;
  n->value.real = d;
  return true;
}

// Runs prepared entries from ctx->pc until one needs the general loop (or
// the code ends at the outermost level, or a script without a prepared form
// is entered); ctx->pc and ctx->sp then say where.
}  // namespace

VM_PREPARED_LOOP void RunPrepared(VMContext* ctx) {
  const VMPrepIns* base = ctx->code.prepared->ins;
  const VMPrepIns* ip = base + (ctx->pc >> 2);
  uint8_t* sp = ctx->sp;
  uint8_t* frameTop = ctx->frameMark;
  // Below the guard the stack is short of room or deeper than ever: the
  // general loop grows it and records the depth.
  uint8_t* guard = std::max(ctx->stackBase + VM_STACK_LOW_WATER, ctx->stackTop - g_VM.maxStackUse);
  const double* eps = &g_ValueEpsilon;
  // Changes only with the running script: read again after calls and returns.
  const ScriptValue* args = ArgumentsOf(ctx);
  // The nodes of the running code's locals, by slot; forgotten whenever
  // another code or another call's locals take over, or anything else ran.
  // The value a return hands back, and its size.
  const uint8_t* retValue = nullptr;
  int32_t retSize = 0;
  // Two tables of nodes: the running code's, and the one kept for the
  // innermost caller that called through the quick path while none was kept
  // (keptDepth: its call depth, -1 while none is kept). A script that runs
  // nothing but prepared entries and calls the same way leaves its caller's
  // lists as they were, so the return takes the caller's table back.
  SVariableNode* tables[2][kLocalSlots + 1];
  SVariableNode** nodes = tables[0];
  SVariableNode** kept = tables[1];
  int32_t keptCount = 0;
  int32_t keptDepth = -1;
  int32_t nodeCount = ctx->code.prepared->localSlots;
  for (int32_t k = 0; k < nodeCount; ++k) nodes[k] = nullptr;
  tables[0][kNoSlot] = nullptr;
  tables[1][kNoSlot] = nullptr;
  static const void* const kLabels[P_OP_COUNT] = {
      &&l_general, &&l_end,   &&l_push_e, &&l_push_4, &&l_push_8,  &&l_push_v,  &&l_pop_v, &&l_push_plain, &&l_push_arg, &&l_push_local,
      &&l_pop_plain, &&l_var_op_store, &&l_var_op_store_b,
      &&l_var_op,  &&l_var_cmp_branch, &&l_var_cmp, &&l_arith, &&l_arith_pop, &&l_imm_op, &&l_var_var_op, &&l_var_var_op_imm, &&l_var_var_op_imm_pop, &&l_var_var_op_pop, &&l_argc_cmp_branch, &&l_store_b_popz, &&l_loop_step, &&l_var_var_cmp_branch, &&l_cmp, &&l_cmp_branch, &&l_b, &&l_bt, &&l_bf,
      &&l_conv_vi, &&l_conv_iv, &&l_push_int_real, &&l_case_branch, &&l_case_run, &&l_push_element, &&l_pop_element, &&l_element_op_store, &&l_accum_element, &&l_accum_vvoi, &&l_popz, &&l_call, &&l_ret, &&l_arg_ret, &&l_arith_ret, &&l_imm_op_ret, &&l_exit,
      &&l_array_check, &&l_logic, &&l_logic_branch, &&l_neg, &&l_arith_var, &&l_append_text, &&l_append_var};
#define P_DISPATCH() goto* kLabels[ip->op]
#define P_NEXT()      \
  do {                \
    ip += ip->words;  \
    P_DISPATCH();     \
  } while (0)
// A taken branch counts towards the message pump; the branch that is due to
// pump runs on the general loop.
#define P_BRANCH(taken, to)                                   \
  do {                                                        \
    ++g_VM.branchCount;                                          \
    if (taken) ip = base + (to);                              \
    else ip += ip->words;                                     \
    P_DISPATCH();                                             \
  } while (0)
#define P_PUMP_DUE() VM_PumpDue()
// Another code or another call's locals now run: their nodes are found afresh.
#define P_FORGET_OWN()                                         \
  do {                                                         \
    nodeCount = ctx->code.prepared->localSlots;                \
    for (int32_t k_ = 0; k_ < nodeCount; ++k_) nodes[k_] = nullptr; \
  } while (0)
// Anything may have run: the kept caller's nodes go too.
#define P_FORGET()     \
  do {                 \
    keptDepth = -1;    \
    P_FORGET_OWN();    \
  } while (0)
// A shared common case: its new top, or the general loop.
#define P_TOP(top)             \
  do {                         \
    uint8_t* top_ = (top);     \
    if (!top_) goto l_general; \
    sp = top_;                 \
    P_NEXT();                  \
  } while (0)
// After a script call or return: the new code's entries, or the general loop.
#define P_RELOAD()                                                                 \
  do {                                                                             \
    if (ctx->stopped || !ctx->code.prepared || !PreparedAllowed()) return;         \
    base = ctx->code.prepared->ins;                                                \
    ip = base + (ctx->pc >> 2);                                                    \
    sp = ctx->sp;                                                                  \
    frameTop = ctx->frameMark;                                                     \
    guard = std::max(ctx->stackBase + VM_STACK_LOW_WATER, ctx->stackTop - g_VM.maxStackUse); \
    args = ArgumentsOf(ctx);                                                       \
    P_FORGET();                                                                    \
    P_DISPATCH();                                                                  \
  } while (0)
  P_DISPATCH();

l_push_e:  // an immediate is pushed as its 32-bit value, like a 4-byte constant
l_push_4:
  if (sp < guard) goto l_general;
  sp -= 4;
  Wr(sp, ip->k.i);
  P_NEXT();
l_push_8:
  if (sp < guard) goto l_general;
  sp -= 8;
  Wr(sp, ip->k.l);
  P_NEXT();
l_push_v:
  if (sp < guard || !FastPushVariable(ctx, ip->operand, ip->w, sp)) goto l_general;
  P_NEXT();
l_pop_v:
  if (!FastPopVariable(ctx, ip->operand, ip->w, sp)) goto l_general;
  P_NEXT();
l_push_plain: {
  double d;
  if (sp < guard) goto l_general;
  if (ip->var == PV_BUILTIN) {
    // Through the getter, as the general path reads it (the id was checked
    // when the entry was made).
    const BuiltinGetter getter = g_BuiltinVariables[ip->id].getter;
    ScriptValue v;
    Value_SetReal(&v, 0.0);
    if (!ctx->self || !getter || !getter(ctx->self, ARRAY_NO_INDEX, &v)) {
      Value_Free(&v);
      goto l_general;
    }
    sp -= 16;
    Wr(sp, v);
    P_NEXT();
  }
  if (!PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, d, true);
  P_NEXT();
}
l_push_arg: {
  const ScriptValue& v = args[ip->id];
  if (sp < guard || v.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, v.real, true);
  P_NEXT();
}
l_push_local: {
  const SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (sp < guard || !n || n->value.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, n->value.real, true);
  P_NEXT();
}
l_pop_plain: {
  double d;
  int32_t size;
  if (!TopReal(sp, Instr_T2(ip->w), &d, &size) || sp + size > frameTop) goto l_general;
  if (StoreReal(ctx, nodes, ip, d)) {
    sp += size;
    P_NEXT();
  }
  if (ip->var == PV_BUILTIN || ip->var == PV_FIELD) {
    // A built-in without a plain real store: through the setter, as the
    // general path stores it; the id was checked when the entry was made.
    const SBuiltinVariable& b = g_BuiltinVariables[ip->id];
    ScriptValue v;
    Value_SetReal(&v, d);
    if (!ctx->self || !b.canSet) goto l_general;  // the general store reports it
    std::memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
    // A setter may report (room_speed = 0): past this instruction's word, as
    // the general loop stands when it reports, so the report names its line.
    ctx->pc = int32_t(ip - base) * 4 + 4;
    if (!b.setter(ctx->self, ARRAY_NO_INDEX, &v)) {
      // Refused, and the setter has reported why: the general store would
      // call it again (a second report), so the store ends here as that
      // one ends after a refusal, with the value popped.
      ctx->sp = sp + size;
      const char* name = Variable_GetName(ip->id);
      if (g_ArrayIndexError.flag)
        VM_Error(ctx, "Pop :: Execution Error - Variable index out of range %s", name ? name : "");
      else
        VM_Error(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", name ? name : "");
      return;
    }
    sp += size;
    // A setter may do anything: the nodes are found afresh.
    P_FORGET();
    P_NEXT();
  }
  goto l_general;
}
l_var_op_store: {
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  n->value.real = ArithImm(ip->sub, n->value.real, ip->k.d);
  P_NEXT();
}
l_var_op_store_b: {
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL || P_PUMP_DUE()) goto l_general;
  g_ArrayIndexError.flag = 0;
  n->value.real = ArithImm(ip->sub, n->value.real, ip->k.d);
  P_BRANCH(true, ip->target);
}
l_store_b_popz: {
  // A real popped needs nothing freed; anything else pops on its own entry.
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL || P_PUMP_DUE()) goto l_general;
  g_ArrayIndexError.flag = 0;
  n->value.real = ArithImm(ip->sub, n->value.real, ip->k.d);
  ++g_VM.branchCount;
  ip = base + ip->target;
  if (sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL) P_DISPATCH();
  sp += 16;
  P_NEXT();
}
l_var_op: {
  double d;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, ArithImm(ip->sub, d, ip->k.d), true);
  P_NEXT();
}
l_var_cmp: {
  double d;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp -= 4;
  Wr(sp, int32_t(CompareTruth(ip->sub, d - ip->k.d, *eps) ? 1 : 0));
  P_NEXT();
}
l_var_cmp_branch: {
  double d;
  if (sp < guard || P_PUMP_DUE() || !PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  g_ArrayIndexError.flag = 0;
  const bool truth = CompareTruth(ip->sub, d - ip->k.d, *eps);
  P_BRANCH(truth == bool(ip->jumpIf), ip->target);
}
l_arith:
  P_TOP(ArithOnTop(sp, frameTop, ip->w, ip->sub));
l_arith_pop: {
  const uint32_t op = ip->sub;
  double a, b;
  const int32_t size = NumPair(sp, frameTop, ip->w, &a, &b);
  if (!size || DivisorRefused(op, b)) goto l_general;
  // A local is made by its first store, as the general path would.
  SVariableNode* n = StoreNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  n->value.real = ArithReal(op, a, b);
  sp += size;
  P_NEXT();
}
l_append_text: {
  // x += "k": x holds a string of its own, so it grows where it is.
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_STRING) goto l_general;
  const char* text = PushedString(ctx, VT_STRING, ip->k.i);
  // Past the longest string, the general path reports it.
  if (!text || !Value_AppendString(&n->value, text)) goto l_general;
  g_ArrayIndexError.flag = 0;
  P_NEXT();
}
l_append_var: {
  // x += y with two strings; anything else as a P_VAR_VAR_OP_POP.
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  const VMPrepIns* y = ip + 2;
  if (!n || n->value.kind != VALUE_STRING) goto l_var_var_op_pop;
  const ScriptValue* right = nullptr;
  if (y->var == PV_ARGUMENT) {
    right = &args[y->id];
  } else if (y->var != PV_BUILTIN && y->var != PV_FIELD && y->var != PV_ARGUMENT_COUNT && y->var != PV_NONE) {
    const SVariableNode* m = PlainNode(ctx, nodes, y);
    right = m ? &m->value : nullptr;
  }
  if (!right || right->kind != VALUE_STRING || !Value_AppendString(&n->value, right->str)) goto l_var_var_op_pop;
  g_ArrayIndexError.flag = 0;
  P_NEXT();
}
l_arith_var: {
  double b;
  if (sp < guard || sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL || !PlainReal(ctx, nodes, args, ip, &b) ||
      DivisorRefused(ip->sub, b))
    goto l_general;
  g_ArrayIndexError.flag = 0;
  PushReal(sp + 16, ArithReal(ip->sub, Rd<double>(sp), b), true);
  P_NEXT();
}
l_imm_op: {
  if (sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL) goto l_general;
  Wr(sp, ArithImm(ip->sub, Rd<double>(sp), ip->k.d));
  P_NEXT();
}
l_var_var_op: {
  // The second variable's entry follows (push.v is two words).
  double a, b;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b) || DivisorRefused(ip->sub, b))
    goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, ArithReal(ip->sub, a, b), true);
  P_NEXT();
}
l_var_var_op_imm: {
  double a, b;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b) ||
      DivisorRefused(ip->sub, b))
    goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, ArithImm(ip->sub2, ArithReal(ip->sub, a, b), ip->k.d), true);
  P_NEXT();
}
l_var_var_op_imm_pop: {
  double a, b;
  if (!PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b) ||
      DivisorRefused(ip->sub, b) || !StoreReal(ctx, nodes, ip + 7, ArithImm(ip->sub2, ArithReal(ip->sub, a, b), ip->k.d)))
    goto l_general;
  P_NEXT();
}
l_var_var_op_pop: {
  double a, b;
  if (!PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b) ||
      DivisorRefused(ip->sub, b) || !StoreReal(ctx, nodes, ip + 5, ArithReal(ip->sub, a, b)))
    goto l_general;
  P_NEXT();
}
l_argc_cmp_branch: {
  if (sp < guard || P_PUMP_DUE() || args == kNoArguments) goto l_general;
  g_ArrayIndexError.flag = 0;
  const bool truth = CompareTruth(ip->sub, double(g_VM.argumentCount) - ip->k.d, *eps);
  P_BRANCH(truth == bool(ip->jumpIf), ip->target);
}
l_loop_step: {
  // Both branches count; when either is due to pump the general loop runs the step.
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL || sp < guard || (((g_VM.branchCount & 0xFFEu) == 0xFFEu || Attention_Due()) && g_CodeServices.MessagePump))
    goto l_general;
  g_ArrayIndexError.flag = 0;
  const double x = ip->sub == OP_ADD ? n->value.real + ip->k.d : ArithImm(ip->sub, n->value.real, ip->k.d);
  n->value.real = x;
  g_VM.branchCount += 2;
  // The test reads the variable just stored.
  const VMPrepIns* test = base + ip->target;
  // A branch, not a select: the next entry is then predicted, not waited for.
  const bool truth = test->sub == OP_SLT ? x - test->k.d < -*eps : CompareTruth(test->sub, x - test->k.d, *eps);
  if (__builtin_expect(truth == bool(test->jumpIf), 0)) {
    ip = base + test->target;
    P_DISPATCH();
  }
  ip = test + test->words;
  P_DISPATCH();
}
l_var_var_cmp_branch: {
  double a, b;
  if (P_PUMP_DUE() || !PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b)) goto l_general;
  g_ArrayIndexError.flag = 0;
  const bool truth = CompareTruth(ip->sub, a - b, *eps);
  P_BRANCH(truth == bool(ip->jumpIf), ip->target);
}
l_cmp:
  P_TOP(CompareOnTop(sp, frameTop, ip->w, ip->sub));
l_cmp_branch: {
  double a, b;
  const int32_t size = NumPair(sp, frameTop, ip->w, &a, &b);
  if (!size || P_PUMP_DUE()) goto l_general;
  sp += size;
  const bool truth = CompareTruth(ip->sub, a - b, *eps);
  P_BRANCH(truth == bool(ip->jumpIf), ip->target);
}
l_b:
  if (P_PUMP_DUE()) goto l_general;
  P_BRANCH(true, ip->target);
l_bt:
  if (sp + 4 > frameTop || P_PUMP_DUE()) goto l_general;
  sp += 4;
  P_BRANCH(Rd<int32_t>(sp - 4) != 0, ip->target);
l_bf:
  if (sp + 4 > frameTop || P_PUMP_DUE()) goto l_general;
  sp += 4;
  P_BRANCH(Rd<int32_t>(sp - 4) == 0, ip->target);
l_conv_vi:
  P_TOP(RealToIntOnTop(sp, frameTop));
l_conv_iv:
  P_TOP(sp < guard ? nullptr : IntToRealOnTop(sp, frameTop));
l_push_int_real:
  if (sp < guard) goto l_general;
  sp = PushReal(sp, ip->k.d, true);
  P_NEXT();
l_case_run: {
  // Every test counts its branch; when one may be due to pump they run one by one.
  constexpr uint32_t kRunMax = 64;
  if (sp + 16 > frameTop || sp < guard || Rd<uint32_t>(sp + 12) != VALUE_REAL ||
      (g_CodeServices.MessagePump && ((g_VM.branchCount & 0xFFFu) + kRunMax > 0xFFFu || Attention_Due())))
    goto l_case_branch;
  const double v = Rd<double>(sp);
  const double e = *eps;
  const VMPrepIns* c = ip;
  for (uint32_t n = 1; n <= kRunMax; ++n, c += 4) {
    if (CompareTruth(c->sub, v - c->k.d, e) == bool(c->jumpIf)) {
      g_VM.branchCount += n;
      ip = base + c->target;
      P_DISPATCH();
    }
    if (c[4].op != P_CASE_BRANCH) {
      g_VM.branchCount += n;
      ip = c + 4;
      P_DISPATCH();
    }
  }
  g_VM.branchCount += kRunMax;
  ip = c;
  P_DISPATCH();
}
l_case_branch:
  if (sp + 16 > frameTop || sp < guard || Rd<uint32_t>(sp + 12) != VALUE_REAL || P_PUMP_DUE()) goto l_general;
  {
    const bool truth = CompareTruth(ip->sub, Rd<double>(sp) - ip->k.d, *eps);
    P_BRANCH(truth == bool(ip->jumpIf), ip->target);
  }
l_push_element: {
  // The index is x truncated, as conv.v.i has it; the element a plain real.
  double d;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  SVariableNode* n = ArrayNode(ctx, nodes, ip);
  const ScriptValue* v = n ? FastElementOfRow0(&n->value, Value_TruncInt32(d)) : nullptr;
  if (!v || v->kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, v->real, true);
  P_NEXT();
}
l_pop_element: {
  double x, d;
  int32_t size;
  if (!TopReal(sp, ip->valueType, &d, &size) || sp + size > frameTop || !PlainReal(ctx, nodes, args, ip, &x)) goto l_general;
  const int32_t index = Value_TruncInt32(x);
  SVariableNode* n = ArrayNode(ctx, nodes, ip);
  if (!n || uint32_t(index) >= uint32_t(ARRAY_ROW_STRIDE)) goto l_general;
  ScriptValue* v = &n->value;
  // In place only for the array's owner; everything else may copy.
  if (v->kind != VALUE_ARRAY || !v->arr || v->arr->owner != v) goto l_general;
  ScriptValue* dst = FastElement(v, index);
  // Past the end: the row grows (zero-filled) to the index, as a store has it.
  if (!dst) dst = Value_ArraySlotForWrite(v, index);
  if (dst->kind != VALUE_REAL) Value_Free(dst);
  g_ArrayIndexError.flag = 0;
  dst->kind = VALUE_REAL;
  dst->real = d;
  sp += size;
  P_NEXT();
}
l_element_op_store: {
  // One element found for the read and the store; a store needs the array's owner.
  double x;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &x)) goto l_general;
  SVariableNode* n = ArrayNode(ctx, nodes, ip);
  ScriptValue* v = n ? FastElementOfRow0(&n->value, Value_TruncInt32(x)) : nullptr;
  if (!v || v->kind != VALUE_REAL || n->value.arr->owner != &n->value) goto l_general;
  g_ArrayIndexError.flag = 0;
  v->real = ArithImm(ip->sub, v->real, ip->k.d);
  P_NEXT();
}
l_accum_element: {
  // The element read is the next entry's; s is read before it, as pushed first.
  const VMPrepIns* el = ip + 2;
  SVariableNode* s = PlainNode(ctx, nodes, ip);
  double x;
  if (sp < guard || !s || s->value.kind != VALUE_REAL || !PlainReal(ctx, nodes, args, el, &x)) goto l_general;
  const double was = s->value.real;
  SVariableNode* n = ArrayNode(ctx, nodes, el);
  const ScriptValue* v = n ? FastElementOfRow0(&n->value, Value_TruncInt32(x)) : nullptr;
  if (!v || v->kind != VALUE_REAL || DivisorRefused(ip->sub, v->real)) goto l_general;
  g_ArrayIndexError.flag = 0;
  s->value.real = ArithReal(ip->sub, was, v->real);
  P_NEXT();
}
l_accum_vvoi: {
  const VMPrepIns* m = ip + 2;
  SVariableNode* s = PlainNode(ctx, nodes, ip);
  double a, b;
  if (sp < guard || !s || s->value.kind != VALUE_REAL || !PlainReal(ctx, nodes, args, m, &a) ||
      !PlainReal(ctx, nodes, args, m + 2, &b) || DivisorRefused(m->sub, b))
    goto l_general;
  const double r = ArithImm(m->sub2, ArithReal(m->sub, a, b), m->k.d);
  if (DivisorRefused(ip->sub, r)) goto l_general;
  g_ArrayIndexError.flag = 0;
  s->value.real = ArithReal(ip->sub, s->value.real, r);
  P_NEXT();
}
l_popz:
  if (sp + VM_SlotSize(Instr_T1(ip->w)) > frameTop) goto l_general;
  sp = DoPopz(ip->w, sp);
  P_NEXT();
l_call: {
  const int32_t n = int32_t(Instr_Low16(ip->w));
  const int32_t id = int32_t(ip->operand);
  if (sp + int64_t(n) * 16 > frameTop || sp < guard) goto l_general;
  ctx->pc = ip->id;
  if (id >= FUNCTION_SCRIPT_BASE && id < FUNCTION_EXTENSION_BASE) {
    if (g_VM.scriptResolver) goto l_general;
    if (ip->calleeGeneration == g_ScriptGeneration) {
      const VMPrepared* callee = ip->k.callee;
      uint8_t* frameAt = EnterScriptQuick(ctx, callee, n, sp);
      if (frameAt) {
        // Nothing the reload checks can have changed: straight to the callee's first entry.
        ctx->sp = frameAt;
        sp = frameAt;
        frameTop = frameAt;
        base = callee->ins;
        ip = base;
        args = ArgumentsOf(ctx);
        if (keptDepth < 0) {
          keptDepth = ctx->callDepth - 1;
          keptCount = nodeCount;
          std::swap(nodes, kept);
        }
        P_FORGET_OWN();
        P_DISPATCH();
      }
      ctx->sp = EnterScript(ctx, callee->view, n, sp);
      P_RELOAD();
    }
    CCode* callee = Code_ScriptCode(id - FUNCTION_SCRIPT_BASE);
    if (!callee || !callee->bytecode || !callee->bytecode->data || callee->bytecode->size <= 0) goto l_general;
    VMCodeView view;
    ViewOfCode(callee, &view);
    if (view.prepared) {
      // The callee stays the same until the scripts change.
      VMPrepIns* entry = const_cast<VMPrepIns*>(ip);
      entry->k.callee = view.prepared;
      entry->calleeGeneration = g_ScriptGeneration;
    }
    ctx->sp = EnterScript(ctx, view, n, sp);
    P_RELOAD();
  }
  if (id < 0 || id >= g_BuiltinFunctionCount) goto l_general;
  const uint32_t releases = g_VariableNodeReleases;
  const CVariableList* locals = ctx->locals;
  ctx->sp = DoCall(ctx, ip->w, sp, reinterpret_cast<const uint8_t*>(&ip->operand));
  // A built-in may have run other code, stopped the run or opened the debugger.
  if (ctx->stopped || !PreparedAllowed()) return;
  sp = ctx->sp;
  guard = std::max(ctx->stackBase + VM_STACK_LOW_WATER, ctx->stackTop - g_VM.maxStackUse);
  args = ArgumentsOf(ctx);
  // Nodes of the running code's own locals stay good unless some list gave
  // nodes back meanwhile (most built-ins run no code): finding them again
  // would cost more than the call. Other scopes' nodes are found afresh.
  if (releases != g_VariableNodeReleases || locals != ctx->locals || !ctx->code.prepared->localsOnly) P_FORGET();
  else keptDepth = -1;
  ip += ip->words;
  P_DISPATCH();
}
l_arg_ret: {
  const ScriptValue& v = args[ip->id];
  if (ctx->callDepth == 0 || sp < guard || v.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  retValue = reinterpret_cast<const uint8_t*>(&v);
  retSize = 16;
  goto l_ret_value;
}
l_arith_ret: {
  // One operand is a variable: the result is one too, as ret.v takes it.
  if (ctx->callDepth == 0) goto l_general;
  uint8_t* top = ArithOnTop(sp, frameTop, ip->w, ip->sub);
  if (!top) goto l_general;
  sp = top;
  retValue = sp;
  retSize = 16;
  goto l_ret_value;
}
l_imm_op_ret: {
  if (ctx->callDepth == 0 || sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL) goto l_general;
  Wr(sp, ArithImm(ip->sub, Rd<double>(sp), ip->k.d));
  retValue = sp;
  retSize = 16;
  goto l_ret_value;
}
l_ret: {
  if (ctx->callDepth == 0) goto l_general;
  const uint32_t t = Instr_T1(ip->w);
  retSize = t <= VT_STRING ? VM_SlotSize(t) : 0;
  if (sp + retSize > frameTop) goto l_general;
  retValue = sp;
  goto l_ret_value;
}
l_ret_value: {
  // The frame gives the caller's pc and stack; the callee's are not kept.
  LeaveScriptInline(ctx, retValue, retSize);
  // Nothing ran but the return: the stack did not move and the run goes on.
  if (!ctx->code.prepared) return;
  base = ctx->code.prepared->ins;
  ip = base + (ctx->pc >> 2);
  sp = ctx->sp;
  frameTop = ctx->frameMark;
  args = ArgumentsOf(ctx);
  if (ctx->callDepth == keptDepth) {
    keptDepth = -1;
    nodeCount = keptCount;
    std::swap(nodes, kept);
  } else {
    P_FORGET_OWN();
  }
  P_DISPATCH();
}
l_logic:
  P_TOP(LogicOnTop(sp, frameTop, ip->sub));
l_logic_branch: {
  if (sp + 8 > frameTop || P_PUMP_DUE()) goto l_general;
  sp += 8;
  P_BRANCH(LogicTruth(ip->sub, Rd<int32_t>(sp - 4), Rd<int32_t>(sp - 8)) == bool(ip->jumpIf), ip->target);
}
l_neg:
  P_TOP(NegOnTop(sp, frameTop, ip->w));
l_array_check:
  // An index out of range is reported by the general loop.
  if (sp + 4 > frameTop || uint32_t(Rd<int32_t>(sp)) > 31999u) goto l_general;
  P_NEXT();
l_exit:
l_end:
  if (ctx->callDepth == 0) goto l_general;
  ctx->pc = int32_t(ip - base) * 4;
  ctx->sp = sp;
  LeaveScriptWithZero(ctx);
  P_RELOAD();
l_general:
  ctx->pc = int32_t(ip - base) * 4;
  ctx->sp = sp;
#undef P_RELOAD
#undef P_FORGET
#undef P_FORGET_OWN
#undef P_TOP
#undef P_PUMP_DUE
#undef P_BRANCH
#undef P_NEXT
#undef P_DISPATCH
}
