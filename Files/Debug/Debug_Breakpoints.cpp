/*
 * Keeps a table of code addresses with the instruction word each one held, and swaps the break
 * word in and out of the bytecode. Setting an address only records it; arming writes the break
 * word over the recorded addresses and disarming puts the saved words back. The running count
 * changes with the table, so asking for it needs no scan.
 */
#include "Files/Debug/Debug_Breakpoints.h"

#include <cstring>

#include "Files/Code/Code_Instruction.h"

VM_BREAKPOINT g_VMBreakpoints[VM_BREAKPOINT_ENTRIES];
int32_t VM_DebugInstructionCount = 0;

namespace {
// Entries in use, kept by the functions that set and free them: the machine
// asks on every run.
int32_t s_count = 0;
inline uint32_t ReadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void WriteWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
}  // namespace

void VM_SetBreakpoint(uint8_t* address) {
  if (!address) return;
  // The whole table is searched before a slot is taken: clearing leaves holes, so a free entry can
  // come before the one that already holds this address.
  for (int32_t k = 0; k < VM_BREAKPOINT_USABLE; ++k)
    if (g_VMBreakpoints[k].address == address) return;
  for (int32_t k = 0; k < VM_BREAKPOINT_USABLE; ++k) {
    VM_BREAKPOINT& e = g_VMBreakpoints[k];
    if (!e.address) {
      e.address = address;
      e.savedWord = ReadWord(address);
      ++s_count;
      return;
    }
  }
}

void VM_ClearBreakpoint(uint8_t* address) {
  if (!address) return;
  for (int32_t k = 0; k < VM_BREAKPOINT_USABLE; ++k) {
    VM_BREAKPOINT& e = g_VMBreakpoints[k];
    if (e.address == address) {
      WriteWord(e.address, e.savedWord);
      e.address = nullptr;
      e.savedWord = 0;
      --s_count;
      return;
    }
  }
}

void VM_ClearAllBreakpoints() {
  for (VM_BREAKPOINT& e : g_VMBreakpoints)
    if (e.address) WriteWord(e.address, e.savedWord);
  for (VM_BREAKPOINT& e : g_VMBreakpoints) {
    e.address = nullptr;
    e.savedWord = 0;
  }
  s_count = 0;
}

void VM_ForgetBreakpoints(const uint8_t* begin, int32_t size) {
  if (!begin || size <= 0) return;
  for (VM_BREAKPOINT& e : g_VMBreakpoints) {
    // The range is half open: an address equal to begin + size belongs to the next block and
    // stays.
    if (!e.address || e.address < begin || e.address >= begin + size) continue;
    e.address = nullptr;
    e.savedWord = 0;
    --s_count;
  }
}

void VM_ResetBreakpoints() {
  for (VM_BREAKPOINT& e : g_VMBreakpoints) {
    e.address = nullptr;
    e.savedWord = 0;
  }
  s_count = 0;
  VM_DebugInstructionCount = 0;
}

void VM_ArmBreakpoints() {
  for (VM_BREAKPOINT& e : g_VMBreakpoints)
    if (e.address) WriteWord(e.address, VM_BREAKPOINT_WORD);
}

void VM_DisarmBreakpoints() {
  for (int32_t k = VM_BREAKPOINT_ENTRIES - 1; k >= 0; --k)
    if (g_VMBreakpoints[k].address) WriteWord(g_VMBreakpoints[k].address, g_VMBreakpoints[k].savedWord);
}

int32_t VM_BreakpointCount() { return s_count; }
