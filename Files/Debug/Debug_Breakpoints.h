// The virtual machine's breakpoint table: up to 255 addresses in bytecode
// whose instruction words are swapped for the break word while armed. The
// last of the 256 entries stays free but is swept like the others.
#pragma once
#include <cstdint>

constexpr int32_t VM_BREAKPOINT_ENTRIES = 256;
constexpr int32_t VM_BREAKPOINT_USABLE = 255;

struct VM_BREAKPOINT {
  uint32_t savedWord;
  uint8_t* address;  // null: free
};

extern VM_BREAKPOINT g_VMBreakpoints[VM_BREAKPOINT_ENTRIES];
// Instructions run since the debugger last looked at the clock.
extern int32_t VM_DebugInstructionCount;

// Adds an address (its current word is kept); nothing when it is already set
// or the table is full. The caller has checked that it starts an instruction.
void VM_SetBreakpoint(uint8_t* address);
// Puts the saved word back and frees the entry holding the address.
void VM_ClearBreakpoint(uint8_t* address);
// Puts every saved word back, then frees all entries.
void VM_ClearAllBreakpoints();
// Frees the entries inside a block of code that is going, writing nothing.
void VM_ForgetBreakpoints(const uint8_t* begin, int32_t size);
// Frees every entry without touching code (start-up) and zeroes the counter.
void VM_ResetBreakpoints();
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();
// Entries in use (kept by the functions above; the table is written only through them).
int32_t VM_BreakpointCount();
