/*
 * Flattens a code object into the view the virtual machine runs, and installs the two callbacks
 * that join the sides: the executor hands bytecode to the machine through one, and the machine
 * turns a script index into a view through the other.
 */
#include "Files/Code/Code_VMLink.h"

#include <cstring>

#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Script/Script_Main.h"

namespace {

void RunBytecode(CCode* code, CInstance* self, CInstance* other, ScriptValue* result) {
  VMCodeView view;
  Code_MakeVMView(code, &view);
  VM_Exec_Run(&view, self, other, result);
}

bool ResolveScript(int32_t index, VMCodeView* out) {
  CScript* script = Script_Get(index);
  if (script == nullptr) return false;
  std::memset(out, 0, sizeof(*out));
  // A script without code still resolves, to a zeroed view with codeIndex -1; just an unknown
  // index answers false.
  out->codeIndex = -1;
  if (script->code) Code_MakeVMView(script->code, out);
  return true;
}

}  // namespace

void Code_MakeVMView(const CCode* code, VMCodeView* out) {
  std::memset(out, 0, sizeof(*out));
  out->name = code->name;
  out->bytecode = code->bytecode ? code->bytecode->data : nullptr;
  out->length = code->bytecode ? code->bytecode->size : 0;
  // A table shorter than one entry leaves lines null and lineCount 0, and the division drops a
  // partial last entry.
  if (code->lineTable && code->lineTable->size >= int32_t(sizeof(VM_LINE_ENTRY))) {
    out->lines = reinterpret_cast<const VM_LINE_ENTRY*>(code->lineTable->data);
    out->lineCount = code->lineTable->size / int32_t(sizeof(VM_LINE_ENTRY));
  }
  out->source = code->vmText ? code->vmText : code->sourceText;
  out->strings = code->strings;
  out->stringCount = code->stringCount;
  out->codeIndex = code->codeIndex;
}

void Code_VMLink_Init() {
  Code_SetBytecodeRunner(RunBytecode);
  VM_SetScriptResolver(ResolveScript);
}
