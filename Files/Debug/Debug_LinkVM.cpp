// The link's hooks in the virtual machine: breakpoints, stepping and the
// instruction count that keeps the link served while scripts run.
#include <cstring>
#include <initializer_list>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Instruction.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Code/Code_LineInfo.h"

namespace {

constexpr int32_t TICK_INSTRUCTIONS = 20000;

}  // namespace

int32_t DebugLink_LineOf(const VMContext* ctx) {
  const VM_LINE_ENTRY* e = VM_FindDebugLine(ctx->code.lines, ctx->code.lineCount, ctx->pc);
  return VM_ResolveLineDirective(e, ctx->code.source, nullptr);
}

int32_t Debug_SetStep(int32_t mode) {
  const VMContext* ctx = VM_CurrentContext;
  if (ctx && ctx->code.bytecode) {
    g_DebugLink.stepLine = DebugLink_LineOf(ctx);
    g_DebugLink.stepSource = ctx->code.source;
    g_DebugLink.stepDepth = ctx->callDepth;
  } else {
    g_DebugLink.stepSource = nullptr;
    g_DebugLink.stepDepth = 0;
    g_DebugLink.stepLine = -1;
  }
  Debug_Paused = 0;
  Debug_StepMode = mode;
  return mode;
}

void Debug_ClearBreakpoints() { VM_ClearAllBreakpoints(); }

namespace {

// The instruction that starts at the address in a code object's bytecode;
// null when it lies elsewhere (*inside false) or inside an operand.
uint8_t* InstructionAt(const CCode* c, uint64_t address, bool* inside) {
  *inside = false;
  if (!c->bytecode || !c->bytecode->data || c->bytecode->size <= 0) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(c->bytecode->data);
  if (address < start || address >= start + uint64_t(c->bytecode->size)) return nullptr;
  *inside = true;
  int32_t offset = int32_t(address - start);
  int32_t pc = 0;
  while (pc < offset) {
    uint32_t w;
    std::memcpy(&w, c->bytecode->data + pc, 4);
    // An armed word stands for the instruction it replaced.
    for (const VM_BREAKPOINT& e : g_VMBreakpoints)
      if (e.address == c->bytecode->data + pc) w = e.savedWord;
    pc += 4 + (Instr_HasOperand(w) ? VM_ExtraOperandSize(Instr_T1(w)) : 0);
  }
  return pc == offset && offset + 4 <= c->bytecode->size ? c->bytecode->data + offset : nullptr;
}

// Only the start of an instruction in the bytecode of a code object the
// game-structure packet can name: made from an index, or compiled from text.
uint8_t* FindInstruction(uint64_t address) {
  for (CCode* head : {Code_LiveHead(), Code_TextHead()}) {
    for (CCode* c = head; c; c = c->next) {
      bool inside = false;
      uint8_t* at = InstructionAt(c, address, &inside);
      if (inside) return at;
    }
  }
  return nullptr;
}

}  // namespace

bool DebugLink_SetBreakpoints(DebugReader& r) {
  uint32_t n = r.U32();
  if (r.failed || n > r.Remaining() / 12) return false;
  for (uint32_t k = 0; k < n; ++k) {
    uint64_t address = r.U64();
    uint32_t set = r.U32();
    uint8_t* at = FindInstruction(address);
    if (!at) continue;
    if (set) VM_SetBreakpoint(at);
    else VM_ClearBreakpoint(at);
  }
  return true;
}

bool Debug_StepCheck(const VMContext* ctx) {
  int32_t line = DebugLink_LineOf(ctx);
  if (ctx->code.source == g_DebugLink.stepSource && line == g_DebugLink.stepLine) return false;
  switch (Debug_StepMode) {
    case 0: break;
    case 1: if (ctx->callDepth > g_DebugLink.stepDepth) return false; break;
    case 2:
      if (ctx->callDepth > g_DebugLink.stepDepth || ctx->code.source == g_DebugLink.stepSource) return false;
      break;
    default: return false;
  }
  g_DebugLink.stepReached = 1;
  return true;
}

void Debug_OnBreak() {
  g_Profiler.SetSuspended(true);
  VM_DisarmBreakpoints();
  // A break met while serving a command (a watch) does not pause again.
  if (g_DebugLink.server && !g_DebugLink.polling) Debug_PauseLoop();
}

void Debug_CountInstruction() {
  if (g_DebugLink.watchRunning && --g_DebugLink.watchLeft < 0) {
    g_DebugLink.watchRunning = false;
    VM_Error(VM_CurrentContext, "Watch evaluation took too long");
    return;
  }
  if (++VM_DebugInstructionCount < TICK_INSTRUCTIONS) return;
  VM_DebugInstructionCount = 0;
  if (DebugLink_Now() - Debug_LastPumpTime > DEBUG_TICK_INTERVAL_US) Debug_Tick();
}
