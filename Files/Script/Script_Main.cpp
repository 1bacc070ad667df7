/*
 * Holds the game's scripts in a table indexed by script number. Script_Load fills it from the
 * script chunk and Script_Prepare then compiles each entry; before that a script has no code to
 * run. Depending on the game, a script is a native routine or bytecode found by index, or source
 * text. Script_Execute copies its arguments for Script_ExecuteTaking, which swaps the shared
 * argument pointer and count for the length of the call.
 */
#include "Files/Script/Script_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Runner/Runner_FormCheck.h"

int32_t g_ScriptCount = 0;
CScript** g_Scripts = nullptr;

namespace {
char** g_ScriptNames = nullptr;

// Native code and bytecode name their code by index; otherwise scripts are text.
bool CodeByIndex() { return Code_CompiledMode() || Code_EntryCount() > 0; }

void SetErrorText(const char* format, const char* name, const char* detail) {
  // Formatted into a local buffer first, because detail may be the current error text that
  // Error_SetText is about to replace.
  char text[1024];
  snprintf(text, sizeof(text), format, name ? name : "", detail ? detail : "");
  Error_SetText(text);
}
}  // namespace

// Only code and text are owned here; the name and the compiled routine are not freed.
CScript::~CScript() {
  delete code;
  MemoryManager::Free(text);
}

// Reads two 32-bit words, the name's offset and then a code index or a text offset, so the caller
// must have checked that 8 bytes are there. What an earlier load or compile left is released.
STARTUP_CODE bool CScript::LoadFromChunk(const uint8_t* entry, const uint8_t* base, uint32_t size) {
  name = FormCheck_TextAt(base, size, Form_ReadU32(entry));
  delete code;
  code = nullptr;
  compiled = nullptr;
  MemoryManager::Free(text);
  text = nullptr;
  uint32_t word = Form_ReadU32(entry + 4);
  if (CodeByIndex()) {
    codeIndex = int32_t(word);
  } else {
    codeIndex = -1;
    text = String_Dup(FormCheck_TextAt(base, size, word));
  }
  return true;
}

const char* CScript::GetText() const { return text ? text : ""; }

// Native code goes before bytecode, and text is compiled when there is neither. At most one of
// compiled and code ends up set, and Script_ExecuteTaking picks the way to run from that.
bool CScript::Compile() {
  if (Code_CompiledMode()) {
    compiled = Code_GetCompiledFunction(codeIndex);
    return true;
  }
  if (Code_EntryCount() > 0) {
    code = CCode::FromIndex(codeIndex, false);
    return true;
  }
  code = CCode::FromText(GetText(), false);
  char codeName[300];
  snprintf(codeName, sizeof(codeName), "Script.%.255s", name ? name : "");
  return code->Compile(codeName);
}

STARTUP_CODE bool Script_Load(const uint8_t* payload, uint32_t payloadLength, const uint8_t* base, uint32_t size) {
  Script_FreeAll();
  if (payload == nullptr || payloadLength < 4) return true;
  uint32_t count = Form_ReadU32(payload);
  // Dividing the payload instead of multiplying the count avoids overflow: 20 bytes leave room for
  // (20 - 4) / 4 = 4 offsets, so a count of 5 is refused.
  if (count > (payloadLength - 4) / 4 || count > uint32_t(INT32_MAX / int32_t(sizeof(void*)))) {
    OutputConsole->Output("Script chunk: %u entries do not fit in %u bytes\n", count, payloadLength);
    return false;
  }
  if (count == 0) return true;
  g_Scripts = static_cast<CScript**>(MEM_ALLOC(sizeof(CScript*) * count));
  g_ScriptNames = static_cast<char**>(MEM_ALLOC(sizeof(char*) * count));
  g_ScriptCount = int32_t(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = Form_ReadU32(payload + 4 + 4 * i);
    // A zero offset leaves the slot without a script, but later scripts keep their numbers.
    if (offset == 0) continue;
    // The offset is compared with size before the subtraction, which could wrap otherwise. With
    // size 100, offset 92 leaves exactly the 8 bytes needed and 93 is refused.
    if (base == nullptr || offset > size || size - offset < 8) {
      OutputConsole->Output("Script chunk: entry %u lies outside the game file\n", i);
      Script_FreeAll();
      return false;
    }
    CScript* script = new CScript();
    script->LoadFromChunk(base + offset, base, size);
    g_Scripts[i] = script;
    g_ScriptNames[i] = String_Dup(script->name);
  }
  return true;
}

STARTUP_CODE bool Script_Prepare() {
  ++g_ScriptGeneration;
  for (int32_t i = 0; i < g_ScriptCount; ++i) {
    CScript* script = g_Scripts[i];
    if (script == nullptr) continue;
    if (!script->Compile()) {
      SetErrorText("COMPILATION ERROR in Script: %s\n%s", script->name, Error_GetText());
      char message[1024];
      snprintf(message, sizeof(message), "%s", Error_GetText());
      Error_Show(message, true);
      return false;
    }
  }
  return true;
}

bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                    const ScriptValue* args) {
  // Bad arguments go on as null with the count unchanged, so Script_ExecuteTaking refuses them and
  // sets the error text in one place.
  if (argc < 0 || argc > SCRIPT_ARG_COUNT || (argc > 0 && args == nullptr)) {
    return Script_ExecuteTaking(index, self, other, argc, result, nullptr);
  }
  // The call's arguments are copied before the caller's are put aside: they may be the same values.
  ScriptValue incoming[SCRIPT_ARG_COUNT];
  memset(incoming, 0, sizeof(incoming));
  for (int32_t i = 0; i < argc; ++i) Value_Copy(&incoming[i], &args[i]);
  return Script_ExecuteTaking(index, self, other, argc, result, incoming);
}

// Takes over the values in args on every path, refusal included, and frees all 16 slots whatever
// argc is. The caller must therefore pass a full array whose unused slots can be freed, as the
// zeroed one in Script_Execute.
bool Script_ExecuteTaking(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                          ScriptValue* args) {
  CScript* script = Script_Get(index);
  // Only 16 argument values exist; a longer call is refused before anything changes.
  bool refused = argc < 0 || argc > SCRIPT_ARG_COUNT || (argc > 0 && args == nullptr);
  if (script == nullptr || refused) {
    if (args != nullptr)
      for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) Value_Free(&args[i]);
    if (script != nullptr)
      SetErrorText("In script %s:\n%s", script->name, "Wrong number of arguments to function or script.");
    return false;
  }

  // The script's argument values are the array it took: the caller's stay
  // where they are and come back by pointing at them again.
  ScriptValue none[SCRIPT_ARG_COUNT];
  if (args == nullptr) {
    memset(static_cast<void*>(none), 0, sizeof(none));
    args = none;
  }
  // The old pointer and count stay on this call's stack, so a script that calls another finds its
  // own arguments again when the inner call returns.
  ScriptValue* saved = g_ScriptArguments;
  g_ScriptArguments = args;
  // Both executors and argument_count share the machine's count.
  int32_t savedCount = VM_ArgumentCount;
  VM_ArgumentCount = argc;

  bool ok = true;
  if (script->code != nullptr) {
    ok = Code_ExecuteQuiet(self, other, script->code, result);
    if (!ok) Error_NameScript(script->name);
  } else if (script->compiled != nullptr) {
    if (script->compiled->script) {
      ScriptValue* pointers[SCRIPT_ARG_COUNT];
      for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) pointers[i] = &g_ScriptArguments[i];
      script->compiled->script(self, other, result, argc, pointers);
    } else if (script->compiled->event) {
      script->compiled->event(self, other);
    }
  }

  for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) Value_Free(&args[i]);
  g_ScriptArguments = saved;
  VM_ArgumentCount = savedCount;
  return ok;
}

bool Script_Exists(int32_t index) { return Script_Get(index) != nullptr; }

const char* Script_GetName(int32_t index) {
  if (Script_Get(index) == nullptr || g_ScriptNames[index] == nullptr) return "<undefined>";
  return g_ScriptNames[index];
}

// Exact, case-sensitive search from the start: with duplicate names the lowest index wins.
int32_t Script_FindIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_ScriptCount; ++i) {
    if (g_Scripts[i] && g_ScriptNames[i] && strcmp(g_ScriptNames[i], name) == 0) return i;
  }
  return -1;
}

int32_t Script_Count() { return g_ScriptCount; }

// The values are freed before the zeroing, which would otherwise wipe what they hold.
void Script_ResetArguments() {
  Arguments_FreeAll();
  memset(static_cast<void*>(g_ScriptArguments), 0, sizeof(ScriptValue) * SCRIPT_ARG_COUNT);
  VM_ArgumentCount = 0;
}

STARTUP_CODE void Script_Init() {
  Script_FreeAll();
}

STARTUP_CODE void Script_FreeAll() {
  // Moves on whenever the table is freed or prepared, so a generation number remembered from
  // before no longer matches.
  ++g_ScriptGeneration;
  for (int32_t i = 0; i < g_ScriptCount; ++i) {
    delete g_Scripts[i];
    MemoryManager::Free(g_ScriptNames[i]);
  }
  MemoryManager::Free(g_Scripts);
  MemoryManager::Free(g_ScriptNames);
  g_Scripts = nullptr;
  g_ScriptNames = nullptr;
  g_ScriptCount = 0;
}

STARTUP_CODE void Script_End() { Script_FreeAll(); }

void Script_Delete(CScript* script) { delete script; }
