/*
 * Passes the runtime's calls on through one global table of function pointers and gives a fixed
 * fallback where a pointer is null. Each wrapper tests its pointer at every call, so services may
 * be filled or reset between calls. The file also defines the flags shared with the attached tools
 * and the growable list that receives the targets of a with statement.
 */
#include "Files/Code/Code_Services.h"

#include <cstdarg>
#include <cstdio>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

uint8_t Profiler_Active = 0;
bool Debug_LinkOpen = false;
int32_t Debug_StepMode = -1;
uint32_t g_ScriptGeneration = 1;

SCodeServices g_CodeServices = {};

namespace {

// Without a console the runtime's lines still reach someone.
class CStandardErrorConsole : public tagIConsole {
 public:
  // The hidden this pointer counts as argument 1, so the format is argument 2 and its values start
  // at 3.
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
  }
};
CStandardErrorConsole g_standardError;

}  // namespace

SCodeServices& Code_Services() { return g_CodeServices; }
void Code_ResetServices() { g_CodeServices = SCodeServices{}; }

// Needs a zeroed list at first: count equal to capacity then triggers the first block of 16. The
// 17th instance doubles it to 32.
void SWithTargets::Add(CInstance* inst) {
  if (count == capacity) {
    capacity = capacity ? capacity * 2 : 16;
    items = static_cast<CInstance**>(MEM_REALLOC(items, sizeof(CInstance*) * size_t(capacity)));
  }
  items[count++] = inst;
}

// Compares addresses only, so the instances themselves are not read.
bool SWithTargets::Contains(const CInstance* inst) const {
  for (int32_t k = 0; k < count; ++k)
    if (items[k] == inst) return true;
  return false;
}

void SWithTargets::Free() {
  MEM_FREE(items);
  items = nullptr;
  // With both at zero the next Add starts a new block, so the list can be used again.
  count = capacity = 0;
}

tagIConsole* Code_Console(int32_t channel) {
  // Falls back both when the service is missing and when it answers null, so callers always get a
  // console.
  tagIConsole* console = g_CodeServices.Console ? g_CodeServices.Console(channel) : nullptr;
  return console ? console : &g_standardError;
}

void Code_ProfilerPush(uint32_t category, uint32_t id) {
  if (g_CodeServices.ProfilerPush) g_CodeServices.ProfilerPush(category, id);
}
void Code_ProfilerPop() {
  if (g_CodeServices.ProfilerPop) g_CodeServices.ProfilerPop();
}
void Code_DebugCountInstruction() {
  if (g_CodeServices.DebugCountInstruction) g_CodeServices.DebugCountInstruction();
}
bool Code_DebugStepCheck(const VMContext* ctx) {
  return g_CodeServices.DebugStepCheck && g_CodeServices.DebugStepCheck(ctx);
}
void Code_DebugBreak() {
  if (g_CodeServices.DebugBreak) g_CodeServices.DebugBreak();
}
int32_t Code_BreakpointCount() { return g_CodeServices.BreakpointCount ? g_CodeServices.BreakpointCount() : 0; }
void Code_ArmBreakpoints() {
  if (g_CodeServices.ArmBreakpoints) g_CodeServices.ArmBreakpoints();
}
void Code_ForgetBreakpoints(const uint8_t* begin, int32_t size) {
  if (g_CodeServices.ForgetBreakpoints) g_CodeServices.ForgetBreakpoints(begin, size);
}
void Code_WithTargets(int32_t target, SWithTargets* out) {
  if (g_CodeServices.WithTargets) g_CodeServices.WithTargets(target, out);
}
// Unlike the other yes-or-no wrappers, a missing service means true here.
bool Code_WithVisits(const CInstance* inst) {
  return g_CodeServices.WithVisits == nullptr || g_CodeServices.WithVisits(inst);
}
bool Code_ScriptFind(int32_t index, CCode** code, const char** name) {
  *code = nullptr;
  // Cleared before the lookup, so a missing service leaves nulls; name may be null, code may not.
  if (name) *name = nullptr;
  return g_CodeServices.ScriptFind && g_CodeServices.ScriptFind(index, code, name);
}
CCode* Code_ScriptCode(int32_t index) {
  CCode* code = nullptr;
  Code_ScriptFind(index, &code, nullptr);
  return code;
}
bool Code_ScriptExecuteTaking(int32_t index, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                              ScriptValue* args) {
  // The argument values change owner here. Without the service all SCRIPT_ARG_COUNT slots are
  // freed, not just argc, so each must hold an initialized value; the result is left untouched.
  if (g_CodeServices.ScriptExecuteTaking) return g_CodeServices.ScriptExecuteTaking(index, self, other, argc, result, args);
  // Taken whatever the answer.
  for (int32_t i = 0; args && i < SCRIPT_ARG_COUNT; ++i) Value_Free(&args[i]);
  return false;
}
SCodeEvent Code_RunningEvent() { return g_CodeServices.RunningEvent ? g_CodeServices.RunningEvent() : SCodeEvent{0, 0, 0, 0}; }
