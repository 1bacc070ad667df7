// The syntax-tree interpreter: runs code objects by walking the tree the
// compiler built, used when "-oldexec" switches the virtual machine off.
#pragma once
#include <cstdint>

class CCode;
struct InterpretPrepared;
class CInstance;
struct ErrorVMContext;
struct ScriptValue;

// Status of a statement or expression.
enum InterpretStatus : int32_t {
  INTERPRET_OK = 0,
  INTERPRET_ERROR = -1,
  INTERPRET_EXIT = -2,
  INTERPRET_BREAK = -3,
  INTERPRET_CONTINUE = -4,
  // The game is closing (VM_LoopPass said so): every level is left, no error.
  INTERPRET_STOP = -5,
};

// Runs the code's tree (program or expression) for self and other; false
// with the error text recorded.
bool Interpret_Run(CCode* code, CInstance* self, CInstance* other, ScriptValue* result);
// Frees a code object's prepared form (null does nothing).
void Interpret_FreePrepared(InterpretPrepared* prepared);
// Plugs the interpreter into the executor.
void Interpret_Init();
// The running code and the position of its running statement, as the error
// report reads the machine's; null while no code is interpreted.
const ErrorVMContext* Interpret_ErrorContext();

// Extension functions (id 500000 + n) run through the services table's
// ExtensionCallFor; unset, every such call fails with "Unknown extension function.".
