// The bytecode virtual machine: runs one code object for a self and an other
// instance over a value stack of its own. The instruction word is documented
// in Code_Instruction.h.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_LineInfo.h"

class CInstance;
class CVariableList;
class CCode;
struct VMPrepared;
struct ErrorVMContext;

// What the machine needs of a code object to run it.
// Pointers first, counts after: 64 bytes without padding, copied on every
// script call and return.
struct VMCodeView {
  const char* name;
  const uint8_t* bytecode;
  const VMPrepared* prepared;      // decoded form of the bytecode, or null (general loop only)
  const VM_LINE_ENTRY* lines;      // null without debug information
  const char* source;              // null without source text
  const char* const* strings;      // the code's interned strings (push.s operands)
  int32_t length;                  // bytes
  int32_t lineCount;
  int32_t stringCount;
  int32_t codeIndex;               // -1 for code made from text
  int32_t id;                      // Code_Id: the profiler's number for the code
};

// One run. The value stack is a heap block that grows downwards; "top" is
// the lowest address in use.
struct VMContext {
  uint8_t* stackBase;   // lowest address of the block
  uint8_t* stackTop;    // one past the highest usable byte
  uint8_t* sp;
  uint8_t* frameMark;   // counts as empty for the running code
  CVariableList* locals;
  CInstance* self;
  CInstance* other;
  VMCodeView code;
  const VMPrepared* viewOwner;  // the prepared form whose own view `code` is, or null
  int32_t stackSize;
  int32_t operandSize;
  int32_t pc;
  int32_t callDepth;
  bool stopped;         // an error or the closing game ended the run
};

constexpr int32_t VM_STACK_STEP = 16384;
constexpr int32_t VM_STACK_LOW_WATER = 1024;
constexpr int32_t VM_STACK_LIMIT_DEFAULT = 64 * 1024 * 1024;
constexpr int32_t VM_BUILTIN_LIMIT = 100000;

// One call frame of a context as the debugger reads it: the caller's saved
// state kept in place of the call's arguments.
struct VMFrameInfo {
  const uint8_t* bytecode;
  int32_t pc;
  int32_t argumentCount;
  CInstance* self;
  CInstance* other;
  const CVariableList* locals;
  const ScriptValue* arguments;  // argumentCount values (at most 16)
};
// Calls fn for each frame from the innermost outwards, at most the context's
// call depth, stopping at a frame without code; answers the frames visited.
int32_t VM_WalkFrames(const VMContext* ctx, void (*fn)(void* user, const VMFrameInfo& frame), void* user);

// Runs the code; the value left on top (when there is one) goes to result.
// False when an error or a stack overflow ended the run (only possible while
// errors are captured: otherwise the error ends the process).
bool VM_Exec_Run(const VMCodeView* code, CInstance* self, CInstance* other, ScriptValue* result);
// A context kept for many runs of one code in a row at one nesting level (an
// event pass runs one handler for each instance): the stack block, the view
// and the locals list are taken once; each run sets only the instances and
// starts at the top. Begin, the runs and End nest like one run; the caller
// holds a CCodeStackScope around them.
struct VMBatch {
  VMContext ctx;
  const char* name;
  int32_t level;
  bool refused;  // the native stack budget was spent: each run is an overflow
};
// False when the batch is refused (its runs then report the overflow).
bool VM_BatchBegin(VMBatch* batch, const VMCodeView* code);
// VM_BatchBegin on the code object's view.
bool VM_BatchBeginCode(VMBatch* batch, CCode* code);
// As VM_Exec_Run for one self and other.
bool VM_BatchRun(VMBatch* batch, CInstance* self, CInstance* other, ScriptValue* result);
void VM_BatchEnd(VMBatch* batch);
// The loop itself, over a prepared context (also for watch evaluation).
void VM_ExecuteLoop(VMContext* ctx, ScriptValue* result);

// Reports an instruction error. With error capture on it only records the
// text, sets the pending flag and stops the run; otherwise it reports the
// error as fatal and ends the process with a failure status.
void VM_Error(VMContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text of the last error VM_Error met (empty when none).
const char* VM_GetLastError();
void VM_ClearLastError();

// --- Machine state read by others
// (Names for fields of the machine's one state struct.)
extern VMContext*& VM_CurrentContext;
extern int32_t& VM_ArgumentCount;  // argument_count of the running script
extern int32_t& VM_MaxStackUse;    // deepest stack use seen, bytes
extern bool& VM_TraceCalls;        // "script = %s" / "func call = %s" / "script call = %s"

// Stack bytes a run may grow to before it is stopped as an overflow.
void VM_SetStackLimit(int32_t bytes);
int32_t VM_GetStackLimit();

// The pool of local-variable lists, one per running script.
CVariableList* VM_GetLocalsList();
void VM_ReleaseLocalsList();
int32_t VM_LocalsPoolDepth();
void VM_FreeLocalsPool();  // teardown, with the value stacks kept between runs

// --- What the machine asks of other modules. Services come from the
// services table (Code_Services.h); the setters below hand over data at load,
// and a test's script table.
// Fills the view of script n; false when there is no such script (null: the
// script table, Script_Get). A script
// without bytecode answers true with a null bytecode pointer.
typedef bool (*VMScriptResolver)(int32_t scriptIndex, VMCodeView* out);
void VM_SetScriptResolver(VMScriptResolver fn);
// Extension functions run through the services table's ExtensionCall. Its
// MessagePump is called once every 4,096 branches so the window keeps
// answering during a long loop; false (the game is closing) stops the running
// code: its script frames are left and the run ends.
// The branches counted so far towards the pump (tests compare the counts).
uint32_t VM_BranchCount();
// The same check for the interpreter: each pass of its loops and each script
// call counts as a branch; false (the game is closing) gives up the running code.
bool VM_LoopPass();
// A stop under way: a pass found the game closing. Every run it is nested in
// (a script, script_execute, an event a built-in runs, a with) is given up on
// both executors, down to the outermost, whose end clears it; no run starts
// meanwhile. The executors check it after every call of a built-in.
extern bool& VM_StopUnderWay;
// Around each run of code on either executor: false (nothing is to run) while
// a stop is under way.
bool VM_RunEnter();
void VM_RunLeave();
// A loop's pass found the game closing: the code running, if any, is given
// up with its callers (sets VM_StopUnderWay).
void VM_GiveUpRunningCode();
// The debugger's watch string table (push type 7).
void VM_SetWatchStrings(const char* const* strings, int32_t count);
// Strings of bytecode loaded from the asset file: push.s indexes the file's
// string table. Code made from text carries its own table instead.
typedef const char* (*VMAssetStringLookup)(uint32_t index);
void VM_SetAssetStrings(VMAssetStringLookup lookup);

// Calls built-in `index` with copies of the arguments (compiled game code).
ScriptValue* Builtin_CallByIndex(int32_t index, CInstance* self, CInstance* other, ScriptValue* result,
                                 int32_t argc, ScriptValue** args);

// The decoded form of a code object's bytecode, built on its first run and
// owned by the code object (freed with it).
const VMPrepared* VM_PrepareCode(CCode* code);
void VM_FreePrepared(VMPrepared* prepared);

// Installs the bytecode runner; called at "VM Init" and by the first run.
void VM_Init();
// The running machine as the error report reads it, null when none runs.
const ErrorVMContext* VM_ErrorContext();
