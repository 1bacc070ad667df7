// The executor: the one entry through which the engine runs a code object for
// an instance, as its bound native routine, its bytecode or its syntax tree.
#pragma once
#include <cstdint>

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

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// On failure the recorded text goes to the run-time error report (not fatal).
bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// On failure the result becomes the string "ERROR"; the text stays recorded.
bool Code_ExecuteQuiet(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
