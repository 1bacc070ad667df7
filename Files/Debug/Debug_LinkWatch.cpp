// Watches: bytecode from the debugger, patched with this game's variable
// and function ids and run with errors captured on a bounded budget.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Dump.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

namespace {

// Applied through VM_SetStackLimit for the length of one watch; the previous limit is put back
// after it.
constexpr int32_t WATCH_STACK_LIMIT = 64 * 1024;

}  // namespace

// Command 9: each watch's bytecode is patched with variable and function
// ids, run with errors captured, and its value written.
bool DebugLink_Watches(DebugReader& r, IBuffer* b) {
  // Ties the budget to the scope of the request, so each return path clears watchRequest. While
  // that flag is set Debug_EvaluateWatch does not refill watchLeft, and the watches of one request
  // share a single allowance.
  struct SBudget {
    SBudget() {
      g_DebugLink.watchRequest = true;
      g_DebugLink.watchLeft = WATCH_MAX_INSTRUCTIONS;
    }
    ~SBudget() { g_DebugLink.watchRequest = false; }
  } budget;
  uint32_t n = r.U32();
  if (r.failed) return false;
  Debug_WriteU32(b, n);
  for (uint32_t k = 0; k < n; ++k) {
    if (DebugLink_ReplyFull(b)) return false;
    uint32_t id = r.U32();
    char* name = r.String();
    uint32_t size = r.U32();
    const uint8_t* bytes = r.Bytes(size);
    if (r.failed) {
      MEM_FREE(name);
      return false;
    }
    // Patching writes into the code, so it works on a copy of the packet's bytes. An empty watch
    // still gets a one-byte block and yields "Unable to evaluate".
    uint8_t* code = static_cast<uint8_t*>(MEM_ALLOC(size ? size : 1));
    if (size) std::memcpy(code, bytes, size);
    char** strings = nullptr;
    uint32_t stringCount = 0;
    bool ok = true;
    // Replaces the word after the one at offset, keeping the old bits under keepMask. With mask
    // 0xE0000000, old word 0xA0000005 and id 0x12 give 0xA0000012. The 64-bit sum stops an offset
    // such as 0xFFFFFFFC from wrapping to 4 and passing the test.
    auto patch = [&](uint32_t offset, uint32_t word, uint32_t keepMask) {
      if (uint64_t(offset) + 8 > size) return;  // the word at offset + 4 must lie inside
      uint32_t old;
      std::memcpy(&old, code + offset + 4, 4);
      word = (old & keepMask) | (word & ~keepMask);
      std::memcpy(code + offset + 4, &word, 4);
    };
    for (int pass = 0; pass < 2 && ok; ++pass) {  // variables, then functions
      uint32_t count = r.U32();
      for (uint32_t v = 0; v < count && !r.failed; ++v) {
        char* text = r.String();
        uint32_t refs = r.U32();
        // A null name leaves all ones; a function that is not found gets the same pattern through
        // -1.
        uint32_t idValue = 0xFFFFFFFFu;
        if (text) {
          if (pass == 0) {
            idValue = uint32_t(Variable_Lookup(text)) & 0x1FFFFFFFu;
          } else {
            int32_t fn = -1;
            if (!Function_Find(text, &fn)) fn = -1;
            idValue = uint32_t(fn);
          }
        }
        for (uint32_t o = 0; o < refs && !r.failed; ++o) {
          uint32_t offset = r.U32();
          if (!r.failed) patch(offset, idValue, pass == 0 ? 0xE0000000u : 0);
        }
        MEM_FREE(text);
      }
      if (r.failed) ok = false;
    }
    if (ok) {
      stringCount = r.U32();
      // Bounds the allocation by what the packet can still hold: with 40 bytes left, a count above
      // 10 is refused.
      if (!r.failed && stringCount <= r.Remaining() / 4) {
        strings = static_cast<char**>(MEM_ALLOC(sizeof(char*) * (stringCount ? stringCount : 1)));
        for (uint32_t t = 0; t < stringCount && !r.failed; ++t) strings[t] = r.String();
      } else {
        r.failed = true;
      }
      uint32_t breaks = r.U32();
      for (uint32_t o = 0; o < breaks && !r.failed; ++o) {
        uint32_t offset = r.U32();
        // The offset points just past the word to replace: 4 rewrites the first word, and an
        // offset equal to size rewrites the last.
        if (!r.failed && offset >= 4 && uint64_t(offset) <= size) {
          uint32_t word = 0xC0070000u;
          std::memcpy(code + offset - 4, &word, 4);
        }
      }
      ok = !r.failed;
    }
    if (ok) {
      ScriptValue value;
      Value_SetReal(&value, 0.0);
      VM_SetWatchStrings(strings, int32_t(stringCount));
      Debug_EvaluateWatch(code, int32_t(size), &value);
      VM_SetWatchStrings(nullptr, 0);
      Debug_WriteU32(b, id);
      Debug_WriteValue(b, &value);
      Value_Free(&value);
    }
    for (uint32_t t = 0; strings && t < stringCount; ++t) MEM_FREE(strings[t]);
    MEM_FREE(strings);
    MEM_FREE(code);
    MEM_FREE(name);
    // After a failed read the start of the next watch is unknown, so the rest of the request is
    // dropped.
    if (!ok) return false;
  }
  return true;
}

// The result must hold a valid value on entry, because it is freed before anything is stored.
// Global error, stack and link settings are saved, changed for the run and restored, so the
// interrupted game carries on with its own.
void Debug_EvaluateWatch(uint8_t* bytecode, int32_t length, ScriptValue* result) {
  Value_Free(result);
  Value_SetReal(result, 0.0);
  if (!g_DebugLink.watchRequest) g_DebugLink.watchLeft = WATCH_MAX_INSTRUCTIONS;
  // Instructions are whole words: a cut last word would be read past the code.
  if (!bytecode || length <= 0 || length % 4 != 0 || g_DebugLink.watchLeft <= 0) {
    Value_SetString(result, "Unable to evaluate");
    return;
  }
  // Made on first need and kept, it stands in for self or other when no running context supplies
  // one.
  if (!g_DebugLink.watchInstance) g_DebugLink.watchInstance = new CInstance(0.0f, 0.0f, 0, 0, false);
  bool savedCapture = g_ErrorCapture;
  bool savedDisplay = Error_GetDisplay();
  uint8_t savedQuiet = Debug_ErrorsCaptured;
  g_ErrorCapture = true;
  Error_SetDisplay(false);
  Debug_ErrorsCaptured = 1;
  g_ErrorPending = false;
  const VMContext* running = VM_CurrentContext;
  CInstance* self = running && running->self ? running->self : g_DebugLink.watchInstance;
  CInstance* other = running && running->other ? running->other : g_DebugLink.watchInstance;
  VMCodeView view;
  std::memset(&view, 0, sizeof(view));
  view.name = "watch";
  view.bytecode = bytecode;
  view.length = length;
  view.codeIndex = -1;
  view.id = -1;
  bool savedOpen = Debug_LinkOpen;
  int32_t savedLimit = VM_GetStackLimit();
  Debug_LinkOpen = true;  // the machine counts every instruction while the link is open
  VM_SetStackLimit(WATCH_STACK_LIMIT);
  // Makes Debug_CountInstruction charge watchLeft. When that drops below zero it raises an error,
  // captured here, and later watches of the same request are refused by the test above.
  g_DebugLink.watchRunning = true;
  VM_Exec_Run(&view, self, other, result);
  g_DebugLink.watchRunning = false;
  VM_SetStackLimit(savedLimit);
  Debug_LinkOpen = savedOpen;
  if (g_ErrorPending) {
    Value_Free(result);
    Value_SetString(result, "Unable to evaluate");
  }
  // Cleared before capture is restored, so a watch's error is not left pending for the game.
  g_ErrorPending = false;
  g_ErrorCapture = savedCapture;
  Error_SetDisplay(savedDisplay);
  Debug_ErrorsCaptured = savedQuiet;
}
