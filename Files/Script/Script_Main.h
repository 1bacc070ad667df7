// The script table: the game's named scripts by index, each run on behalf of
// every caller with up to 16 arguments that are saved and restored around it.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Services.h"  // g_ScriptGeneration
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

class CCode;
class CInstance;
struct SCompiledFunction;

class CScript {
 public:
  CScript() {}
  virtual ~CScript();
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Fills the script from its SCPT entry (offsets from the start of the asset image).
  bool LoadFromChunk(const uint8_t* entry, const uint8_t* base, uint32_t size);
  bool Compile();
  const char* GetText() const;
  CCode* GetCode() const { return code; }

  CCode* code = nullptr;                         // owned
  const SCompiledFunction* compiled = nullptr;   // native game code
  char* text = nullptr;                          // owned source text (text mode)
  int32_t codeIndex = -1;                        // native or bytecode mode
  const char* name = nullptr;                    // points into the asset data
};

// Fills the table from the SCPT payload. Offsets are checked against the
// image; an entry that does not fit is refused and the table left empty.
bool Script_Load(const uint8_t* payload, uint32_t payloadLength, const uint8_t* base, uint32_t size);
bool Script_Prepare();
// Runs script `index`; false for an unknown index or a failed run.
bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                    const ScriptValue* args);
// As Script_Execute, but takes the caller's 16 argument values (those past argc
// real 0) instead of copying them, whatever the answer: the caller does not free them.
bool Script_ExecuteTaking(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                          ScriptValue* args);
// The table itself, read by Script_Get (inline: every script call of the
// virtual machine looks its callee up).
extern int32_t g_ScriptCount;
extern CScript** g_Scripts;
inline CScript* Script_Get(int32_t index) {
  if (index < 0 || index >= g_ScriptCount) return nullptr;
  return g_Scripts[index];
}
bool Script_Exists(int32_t index);
const char* Script_GetName(int32_t index);
int32_t Script_FindIndex(const char* name);
int32_t Script_Count();
// No script is running when a game starts: no arguments and an argument_count of 0.
void Script_ResetArguments();
void Script_Init();
void Script_FreeAll();
void Script_End();
void Script_Delete(CScript* script);
