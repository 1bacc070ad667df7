// What the files of the virtual machine share and nobody else includes: the
// machine's state in one struct, and the helpers both loops use.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
#include "Files/Variable/Variable_List.h"

// The value stacks of the runs in progress, one block per nesting level
// (a run inside a built-in or an event of another takes the next level);
// each stays for the next run at its level instead of being made afresh.
struct VMStackBlock {
  uint8_t* base;
  int32_t size;
};

constexpr int32_t VM_ERROR_FRAME_MAX = 64;

// The whole state of the machine; the fields the calls touch come first.
struct SVMState {
  // The local-variable lists, one per running script, and the argument
  // values of the script frame at each pool depth: 16 values, all zero
  // bytes while unused (a frame leaves its block zeroed). Made on first use;
  // blocks never move, so argument values keep their addresses.
  CVariableList** localsPool = nullptr;
  ScriptValue** argumentBlocks = nullptr;
  int32_t localsPoolLength = 0;
  int32_t localsPoolDepth = 0;
  int32_t argumentCount = 0;   // argument_count of the running script (VM_ArgumentCount)
  bool traceCalls = false;     // VM_TraceCalls
  uint32_t branchCount = 0;    // branches counted towards the message pump
  VMMessagePump messagePump = nullptr;
  VMContext* currentContext = nullptr;  // VM_CurrentContext
  int32_t maxStackUse = 0;              // VM_MaxStackUse
  int32_t stackLimit = VM_STACK_LIMIT_DEFAULT;
  VMScriptResolver scriptResolver = nullptr;  // null: the script table
  VMExtensionCaller extensionCaller = nullptr;
  VMAssetStringLookup assetStrings = nullptr;
  const char* const* watchStrings = nullptr;
  int32_t watchStringCount = 0;
  // One stack block per nesting level of runs.
  VMStackBlock* stackPool = nullptr;
  int32_t stackPoolLength = 0;
  int32_t runDepth = 0;
  bool initialised = false;
  // The error report's view of the running machine, filled when it asks.
  ErrorVMContext errorContext = {};
  ErrorCallFrame errorFrames[VM_ERROR_FRAME_MAX] = {};
  CVariableListDump localsDump;
  CVariableListDump selfDump;
  char lastError[1024] = {};
};

extern SVMState g_VM;
